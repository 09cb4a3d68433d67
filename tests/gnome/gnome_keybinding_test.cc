// GNOME's custom shortcut written through GSettings into a keyfile backend:
// from each starting state, exactly the expected keys are left, and the
// user's own shortcuts are kept.
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "platform/gtk/gnome_keybinding.h"
#include "tests/support/temp_dir.h"

namespace corvella::platform {
namespace {

using Keys = std::map<std::string, std::map<std::string, std::string>>;  // group → key → value

// Keyfile group names are settings paths without their outer slashes.
const std::string kMediaKeys = "org/gnome/settings-daemon/plugins/media-keys";
const std::string kOurs = "org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/corvella";
const std::string kTheirs = "org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0";
// Inside the custom-keybindings list a path stands in GVariant text form, with both outer slashes
// and single quotes, unlike the group name it is built from.
const std::string kOurPath = "'/" + kOurs + "/'";
const std::string kTheirPath = "'/" + kTheirs + "/'";

// Reads the file with GKeyFile instead of GSettings, so the cases compare what is on disk. A group
// enters the map with its first key, so a header with no keys under it leaves no trace.
Keys read_keys(const std::filesystem::path& file) {
  Keys keys;
  GKeyFile* keyfile = g_key_file_new();
  if (!g_key_file_load_from_file(keyfile, file.c_str(), G_KEY_FILE_NONE, nullptr)) {
    g_key_file_free(keyfile);
    return keys;  // no file: no keys
  }
  gchar** groups = g_key_file_get_groups(keyfile, nullptr);
  for (gchar** group = groups; *group; ++group) {
    gchar** names = g_key_file_get_keys(keyfile, *group, nullptr, nullptr);
    for (gchar** name = names; *name; ++name) {
      // The raw value is taken, without unescaping, so the GVariant quotes stay and can be
      // compared with text such as '<Super>t'. The map gets its own copy before the C string is
      // freed.
      gchar* value = g_key_file_get_value(keyfile, *group, *name, nullptr);
      keys[*group][*name] = value;
      g_free(value);
    }
    g_strfreev(names);
  }
  g_strfreev(groups);
  g_key_file_free(keyfile);
  return keys;
}

void write_keys(const std::filesystem::path& file, const Keys& keys) {
  // Opening truncates the file, so nothing of the previous case is left, and empty Keys give an
  // empty file. The stream closes on return, before a backend opens the file.
  std::ofstream out(file);
  for (const auto& [group, entries] : keys) {
    out << "[" << group << "]\n";
    for (const auto& [name, value] : entries) out << name << "=" << value << "\n";
  }
}

Shortcut key(bool super, bool alt, bool control, bool shift, char letter) {
  return Shortcut{.super = super, .alt = alt, .control = control, .shift = shift, .key = letter};
}

const Shortcut kDefault = key(true, true, false, false, 'p');

const std::map<std::string, std::string> kTheirEntry = {
    {"name", "'Terminal'"}, {"command", "'gnome-terminal'"}, {"binding", "'<Super>t'"}};

// Takes the bare accelerator and adds the quotes. The command must stay the same text that
// set_default and set_other_key pass.
std::map<std::string, std::string> our_entry(const std::string& binding) {
  return {{"name", "'Corvella quick search'"}, {"command", "'/usr/bin/corvella --toggle-panel'"},
          {"binding", "'" + binding + "'"}};
}

class GnomeKeybindingTest : public ::testing::Test {
 protected:
  // A fresh keyfile backend over the file, as GSETTINGS_BACKEND=keyfile makes one.
  GnomeKeybinding binding() {
    // With the root path "/" and no root group, the backend uses the rest of each path as the
    // group name, which the constants above rely on.
    backend_ = g_keyfile_settings_backend_new(file_.c_str(), "/", nullptr);
    return GnomeKeybinding(backend_);
  }
  // Also called by hand between cases, so it has to accept a null backend_.
  void TearDown() override {
    if (backend_) g_object_unref(backend_);
  }
  testing::TempDir dir_;
  // Initialised from dir_, so dir_ has to be declared first.
  std::filesystem::path file_ = dir_.path() / "keyfile";
  GSettingsBackend* backend_ = nullptr;
};

// act returns a bare Status so that set, which yields a value, and remove fit one table.
struct Case {
  const char* name;
  Keys before;
  std::function<Status(const GnomeKeybinding&)> act;
  Keys after;
};

Status set_default(const GnomeKeybinding& b) { return b.set(kDefault, "/usr/bin/corvella --toggle-panel").ok() ? Status{} : Error{"set failed"}; }
Status set_other_key(const GnomeKeybinding& b) {
  return b.set(key(false, false, true, true, 'k'), "/usr/bin/corvella --toggle-panel").ok() ? Status{} : Error{"set failed"};
}
Status remove(const GnomeKeybinding& b) { return b.remove(); }

TEST_F(GnomeKeybindingTest, LeavesExactlyTheExpectedKeysFromEachStartingState) {
  // In the set cases our path ends up last whatever its place before: [ours, theirs, ours] becomes
  // [theirs, ours]. Where removal takes the last path, the list key itself must go too, hence an
  // empty map rather than an empty list.
  const std::vector<Case> cases = {
      {"set with no shortcuts", {}, set_default,
       {{kMediaKeys, {{"custom-keybindings", "[" + kOurPath + "]"}}}, {kOurs, our_entry("<Super><Alt>p")}}},
      {"set beside the user's shortcut",
       {{kMediaKeys, {{"custom-keybindings", "[" + kTheirPath + "]"}}}, {kTheirs, kTheirEntry}}, set_default,
       {{kMediaKeys, {{"custom-keybindings", "[" + kTheirPath + ", " + kOurPath + "]"}}},
        {kTheirs, kTheirEntry},
        {kOurs, our_entry("<Super><Alt>p")}}},
      {"an entry set up before with another key is changed in place",
       {{kMediaKeys, {{"custom-keybindings", "[" + kOurPath + ", " + kTheirPath + "]"}}},
        {kTheirs, kTheirEntry},
        {kOurs, our_entry("<Super>k")}},
       set_other_key,
       {{kMediaKeys, {{"custom-keybindings", "[" + kTheirPath + ", " + kOurPath + "]"}}},
        {kTheirs, kTheirEntry},
        {kOurs, our_entry("<Control><Shift>k")}}},
      {"a stale list naming ours twice and without its keys",
       {{kMediaKeys, {{"custom-keybindings", "[" + kOurPath + ", " + kTheirPath + ", " + kOurPath + "]"}}},
        {kTheirs, kTheirEntry}},
       set_default,
       {{kMediaKeys, {{"custom-keybindings", "[" + kTheirPath + ", " + kOurPath + "]"}}},
        {kTheirs, kTheirEntry},
        {kOurs, our_entry("<Super><Alt>p")}}},
      {"remove keeps the user's shortcut",
       {{kMediaKeys, {{"custom-keybindings", "[" + kOurPath + ", " + kTheirPath + "]"}}},
        {kTheirs, kTheirEntry},
        {kOurs, our_entry("<Super><Alt>p")}},
       remove,
       {{kMediaKeys, {{"custom-keybindings", "[" + kTheirPath + "]"}}}, {kTheirs, kTheirEntry}}},
      {"remove of the only one leaves nothing",
       {{kMediaKeys, {{"custom-keybindings", "[" + kOurPath + "]"}}}, {kOurs, our_entry("<Super><Alt>p")}}, remove,
       {}},
      {"remove of a stale listing without keys",
       {{kMediaKeys, {{"custom-keybindings", "[" + kOurPath + ", " + kTheirPath + ", " + kOurPath + "]"}}},
        {kTheirs, kTheirEntry}},
       remove,
       {{kMediaKeys, {{"custom-keybindings", "[" + kTheirPath + "]"}}}, {kTheirs, kTheirEntry}}},
      {"remove with nothing set up changes nothing",
       {{kMediaKeys, {{"custom-keybindings", "[" + kTheirPath + "]"}}}, {kTheirs, kTheirEntry}}, remove,
       {{kMediaKeys, {{"custom-keybindings", "[" + kTheirPath + "]"}}}, {kTheirs, kTheirEntry}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_keys(file_, c.before);
    {
      // The inner scope destroys b before its backend is released below.
      GnomeKeybinding b = binding();
      ASSERT_TRUE(c.act(b).ok());
    }
    TearDown();
    // Cleared because the fixture runs TearDown again after the test, and would otherwise unref
    // the same backend a second time.
    backend_ = nullptr;
    Keys after = read_keys(file_);
    std::erase_if(after, [](const auto& group) { return group.second.empty(); });
    EXPECT_EQ(after, c.after);
  }
}

TEST_F(GnomeKeybindingTest, FindsOnlyAListedEntryWithItsKey) {
  write_keys(file_, {{kOurs, our_entry("<Super><Alt>p")}});  // keys, but not listed
  // Each binding() call builds a new backend over the same file, so find() answers from what the
  // step before left on disk.
  auto found = binding().find();
  ASSERT_TRUE(found.ok());
  // A lookup that finds nothing is a success holding an empty optional, hence the two checks.
  EXPECT_FALSE(found->has_value());

  auto set = binding().set(kDefault, "corvella --toggle-panel");
  ASSERT_TRUE(set.ok());
  EXPECT_EQ(set->accelerator, "<Super><Alt>p");
  found = binding().find();
  ASSERT_TRUE(found.ok());
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->accelerator, "<Super><Alt>p");
  EXPECT_EQ((*found)->command, "corvella --toggle-panel");
  EXPECT_EQ((*found)->place, kGnomeKeybindingPath);

  ASSERT_TRUE(binding().remove().ok());
  found = binding().find();
  ASSERT_TRUE(found.ok());
  EXPECT_FALSE(found->has_value());
}

TEST(GnomeAccelerator, NamesEachModifierInGnomeWords) {
  EXPECT_EQ(gnome_accelerator(kDefault), "<Super><Alt>p");
  // The upper-case letter comes out in lower case, and the modifiers follow a fixed order:
  // Control, Alt, Shift.
  EXPECT_EQ(gnome_accelerator(key(false, true, true, true, 'K')), "<Control><Alt><Shift>k");
  EXPECT_EQ(gnome_accelerator(key(true, false, false, false, 'x')), "<Super>x");
}

}  // namespace
}  // namespace corvella::platform
