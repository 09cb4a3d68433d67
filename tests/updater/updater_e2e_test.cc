// The updater service end to end: the shell's updater bridge against a local
// HTTPS server on 127.0.0.1 whose certificate is made in the test.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>

#include "platform/headless/headless_platform.h"
#include "platform/linux/process.h"
#include "shell/app/force_quit.h"
#include "shell/app/windows.h"
#include "shell/bridge/events.h"
#include "shell/bridge/updater_bridge.h"
#include "shell/bridge/updater_routes.h"
#include "tests/shell/shell_fixture.h"
#include "tests/updater/test_support.h"
#include "updater/install.h"
#include "updater/release_binding.h"

namespace corvella {
namespace {

using namespace updater::testing;
namespace fs = std::filesystem;
using Kind = ArchiveEntry::Kind;

// Generous for TLS set-up and a few megabytes on a loaded machine.
constexpr auto kAnswerDeadline = std::chrono::seconds(60);
// The longest call() waits for a task before it looks at its deadline again.
constexpr auto kPollInterval = std::chrono::milliseconds(50);
constexpr const char* kManifest = "/releases/latest.json";

// Takes the version as the manifest spells it, so "v0.4.0-rc.1" keeps its "v" in the path.
std::string archive_path(const std::string& version) { return "/releases/Corvella-" + version + ".tar.gz"; }

// Enough incompressible bytes that the download arrives in several chunks.
constexpr std::size_t kPaddingBytes = 300 * 1024;

// The seed is fixed, so each run packs the same bytes. Random bytes hardly shrink under gzip: 300
// KiB in the server's pieces of 4096 bytes makes about 75 of them.
std::string noise(std::size_t length) {
  std::mt19937 random(7);
  std::string text(length, '\0');
  for (auto& c : text) c = static_cast<char>(random());
  return text;
}

// Sets up an installed release 0.3.0 in a temporary folder and an updater bridge whose endpoint is
// the local server. A test puts a release on the server with publish(), runs the page's commands
// through call(), and then looks at the answer, the events sent to the window and the files in
// release_. The bridge keeps what a check found, so updater.check has to come before
// updater.download_and_install.
class UpdaterEndToEnd : public ::testing::Test {
 protected:
  UpdaterEndToEnd() : server_(dir_.path()), events_(platform_) {
    create_windows(platform_);  // events reach only existing windows' pages
    key_ = make_key_pair(dir_.path(), "release");
    release_ = dir_.path() / "install" / "Corvella";
    fs::create_directories(release_);
    // This marker is what makes the folder count as an installed release; without it the updater
    // refuses to replace the program as a development build.
    write_file(release_ / updater::kReleaseMarker, "");
    // The tests compare this exact text afterwards to show that a refused update left the program
    // alone.
    write_file(release_ / "corvella", "#!/bin/sh\nexit 3\n");
    fs::permissions(release_ / "corvella", fs::perms::owner_all);

    updater::UpdaterConfig config;
    config.endpoint = server_.url(kManifest);
    config.public_key = key_.public_base64;
    config.current_version = "0.3.0";
    config.platform = "linux-x86_64";
    config.executable = release_ / "corvella";
    // The server's certificate is self-signed, so the updater must be told to accept it. A test
    // below drops this setting and expects the connection to fail.
    config.ca_file = server_.ca_file().string();
    // Counts restart requests instead of carrying them out, so the test process keeps running.
    bridge_ = std::make_unique<UpdaterBridge>(platform_, events_, config, [this] { ++restarts_; });
  }

  // The new release's executable records that it ran, where the test can see it.
  // `signed_as`: the version the archive is built and signed as, when not `version`.
  void publish(const std::string& version, const std::string& notes_field, bool chunked = false,
               const KeyPair* signer = nullptr, const std::string& signed_as = "") {
    // `version` is what the manifest claims and `built` is what the archive contains and its
    // signature names. They differ only when a test passes `signed_as`.
    const std::string built = signed_as.empty() ? version : signed_as;
    const std::string folder = "Corvella-" + built + "/";
    const auto archive = make_tar_gz({{folder, Kind::folder, "", 0755},
                                      {folder + updater::kReleaseMarker, Kind::file, ""},
                                      {folder + "corvella", Kind::file,
                                       "#!/bin/sh\necho \"started " + built + "\" > \"$CORVELLA_TEST_MARKER\"\n", 0755},
                                      {folder + "padding.bin", Kind::file, noise(kPaddingBytes)}});
    // Each call overwrites this one file. Tests read it again for the archive's size or sign it
    // anew with another comment.
    const fs::path file = dir_.path() / "release.tar.gz";
    write_file(file, std::string(archive.begin(), archive.end()));
    const std::string signature = sign_file(signer ? *signer : key_, file, false,
                                            updater::release_comment(built, "Corvella-" + built + ".tar.gz"));
    // The manifest points at the file of the version it claims; the server hands out `built`.
    server_.set(archive_path(version), {200, read_file(file), "application/gzip", chunked});
    // `notes_field` is pasted in right after the version, so it must be empty or begin with a
    // comma: `,"notes":"Faster search"` gives {"version":"0.4.0","notes":"Faster
    // search","platforms":...}.
    server_.set(kManifest, {200,
                            R"({"version":")" + version + "\"" + notes_field +
                                R"(,"platforms":{"linux-x86_64":{"url":")" + server_.url(archive_path(version)) +
                                R"(","signature":")" + signature + R"("}}})",
                            "application/json"});
  }

  // The route as the bridge runs it for the page of window "main".
  CommandResult call(const std::string& name) {
    // Finds the route by name, lets it read an empty argument object, and runs the resulting job
    // on the bridge. An unknown name or refused arguments come back as an error, as a failed job
    // does, so tests can check ok() for each of them.
    RouteTable routes;
    routes.add(updater_routes());
    const Route* route = routes.find(name);
    if (route == nullptr) return unknown_route(name);
    auto job = route->read(nlohmann::json::object());
    if (!job) return job.error();
    std::optional<CommandResult> answer;
    std::get<UpdaterJob>(*job)(*bridge_, "main", [&](CommandResult result) { answer = std::move(result); });
    const auto deadline = std::chrono::steady_clock::now() + kAnswerDeadline;
    // Stands in for the shell's event loop: run the waiting tasks, then sleep until more may have
    // come. The second look at `answer` skips the sleep when drain() has just delivered it.
    while (!answer && std::chrono::steady_clock::now() < deadline) {
      platform_.drain();
      if (!answer) platform_.wait_for_task(kPollInterval);
    }
    // A missing answer becomes an ordinary error that names the command, so the test fails with a
    // message instead of hanging.
    if (!answer) return Error{"no answer to " + name};
    return *answer;
  }

  std::vector<nlohmann::json> progress_events() const {
    std::vector<nlohmann::json> events;
    for (const auto& [label, text] : platform_.sent_messages()) {
      auto message = nlohmann::json::parse(text);
      // Messages to other windows and events of other kinds are left out. The order of sending is
      // kept, which the progress test relies on.
      if (label == "main" && message.value("event", "") == kUpdateProgressEvent) events.push_back(message["payload"]);
    }
    return events;
  }

  // Members are built in this order and destroyed in reverse. The folder must exist before the
  // server writes its certificate there, and the platform before the events that refer to it. The
  // bridge comes last, so it goes first, while the things it uses are still alive.
  TempDir dir_;
  LocalHttpsServer server_;
  KeyPair key_;
  fs::path release_;
  platform::HeadlessPlatform platform_;
  Events events_;
  int restarts_ = 0;
  std::unique_ptr<UpdaterBridge> bridge_;
};

TEST_F(UpdaterEndToEnd, CheckAnswersByStatusAndVersion) {
  // 204 is the server's way of saying that there is no update: a successful check with a null
  // result, unlike the 500 below, which is an error.
  server_.set(kManifest, {204, ""});
  auto none = call("updater.check");
  ASSERT_TRUE(none.ok()) << none.error().message;
  EXPECT_TRUE(none->is_null());
  const auto headers = server_.last_headers(kManifest);
  EXPECT_EQ(headers.at("Accept"), "application/json");
  EXPECT_EQ(headers.at("User-Agent"), "corvella-updater/0.3.0");

  server_.set(kManifest, {500, "broken"});
  EXPECT_FALSE(call("updater.check").ok());

  // A manifest that offers the running version, 0.3.0, counts as no update.
  publish("0.3.0", "");
  auto equal = call("updater.check");
  ASSERT_TRUE(equal.ok()) << equal.error().message;
  EXPECT_TRUE(equal->is_null());

  publish("0.4.0", "");
  auto higher = call("updater.check");
  ASSERT_TRUE(higher.ok()) << higher.error().message;
  EXPECT_EQ((*higher)["version"], "0.4.0");
  // The manifest has no notes here, so the page gets null rather than an empty text.
  EXPECT_TRUE((*higher)["body"].is_null());
  EXPECT_EQ((*higher)["current_version"], "0.3.0");

  // The "v" prefix is accepted, and 0.4.0-rc.1 is still newer than 0.3.0 although it comes before
  // 0.4.0.
  publish("v0.4.0-rc.1", R"(,"notes":"Faster search")");
  auto pre = call("updater.check");
  ASSERT_TRUE(pre.ok()) << pre.error().message;
  EXPECT_EQ((*pre)["body"], "Faster search");
}

TEST_F(UpdaterEndToEnd, PlainHttpAndUntrustedCertificatesFail) {
  // A newer release is on offer, so the failures below come from the connection and not from a
  // missing manifest.
  publish("0.4.0", "");
  updater::UpdaterConfig config = bridge_->config();
  config.endpoint = "http" + server_.url(kManifest).substr(5);
  bridge_ = std::make_unique<UpdaterBridge>(platform_, events_, config, nullptr);
  EXPECT_FALSE(call("updater.check").ok());

  config.endpoint = server_.url(kManifest);
  config.ca_file.reset();  // the system's certificates do not know the test's
  bridge_ = std::make_unique<UpdaterBridge>(platform_, events_, config, nullptr);
  EXPECT_FALSE(call("updater.check").ok());
}

TEST_F(UpdaterEndToEnd, WithdrawnReleaseIsNoLongerFound) {
  publish("0.4.0", "");
  auto found = call("updater.check");
  ASSERT_TRUE(found.ok() && found->is_object());
  server_.set(kManifest, {204, ""});
  // A check that finds nothing must also drop the release found before. Otherwise the install
  // below would still fetch 0.4.0, whose archive is still being served.
  auto again = call("updater.check");
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(again->is_null());
  // Without a found release there is nothing to install.
  EXPECT_FALSE(call("updater.download_and_install").ok());
  EXPECT_EQ(read_file(release_ / "corvella"), "#!/bin/sh\nexit 3\n");
}

TEST_F(UpdaterEndToEnd, BadSignatureInstallsNothing) {
  const KeyPair other = make_key_pair(dir_.path(), "other");
  // The signature itself is well formed, but it was made with a key other than the one in the
  // bridge's configuration.
  publish("0.4.0", "", false, &other);
  // The check succeeds because it goes by the manifest; the signature matters only once the
  // archive is to be installed.
  ASSERT_TRUE(call("updater.check").ok());
  auto installed = call("updater.download_and_install");
  ASSERT_FALSE(installed.ok());
  EXPECT_NE(installed.error().message.find("another key"), std::string::npos) << installed.error().message;
  EXPECT_EQ(read_file(release_ / "corvella"), "#!/bin/sh\nexit 3\n");
  // Looks at the parent folder as well, so a leftover download or half-unpacked folder next to the
  // release would fail the test.
  EXPECT_EQ(tree(release_.parent_path()),
            (std::vector<std::string>{"Corvella", "Corvella/.corvella-release", "Corvella/corvella"}));
}

TEST_F(UpdaterEndToEnd, DevelopmentBuildIsNeverReplaced) {
  // The rest of the set-up stays as it is, so the missing marker is the only reason to refuse a
  // correctly signed release.
  fs::remove(release_ / updater::kReleaseMarker);
  publish("0.4.0", "");
  ASSERT_TRUE(call("updater.check").ok());
  auto installed = call("updater.download_and_install");
  ASSERT_FALSE(installed.ok());
  EXPECT_NE(installed.error().message.find("development build"), std::string::npos);
  EXPECT_EQ(read_file(release_ / "corvella"), "#!/bin/sh\nexit 3\n");
}

TEST_F(UpdaterEndToEnd, GoodReleaseIsInstalledWithProgressAndStarted) {
  // Both passes install into the same folder, so the second replaces what the first installed. The
  // configured version stays 0.3.0, which makes 0.4.0 and 0.5.0 both count as newer.
  for (const bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "no length announced" : "length announced");
    platform_.clear_calls();
    const std::string version = chunked ? "0.5.0" : "0.4.0";
    publish(version, "");
    ASSERT_TRUE(call("updater.check").ok());
    const std::size_t events_before = progress_events().size();
    auto installed = call("updater.download_and_install");
    ASSERT_TRUE(installed.ok()) << installed.error().message;

    auto events = progress_events();
    // Cuts off events that were sent before this install, so the first one left must be its
    // "Started".
    events.erase(events.begin(), events.begin() + static_cast<long>(events_before));
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front()["event"], "Started");
    EXPECT_EQ(events.back()["event"], "Finished");
    const auto length = events.front()["data"]["contentLength"];
    const std::size_t archive_size = read_file(dir_.path() / "release.tar.gz").size();
    // A chunked answer may still be announced with a length by the test server; only the plain one is checked.
    if (!chunked) {
      EXPECT_EQ(length, archive_size);
    }
    EXPECT_GT(events.size(), 4u) << "several chunks";
    std::size_t received = 0;
    // Skips the first and last events, "Started" and "Finished". The chunk lengths in between must
    // add up to the archive's size, so a lost or doubled chunk shows.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
      EXPECT_EQ(events[i]["event"], "Progress");
      received += events[i]["data"]["chunkLength"].get<std::size_t>();
    }
    EXPECT_EQ(received, archive_size);
  }

  // The new program runs when the process restarts into the same path.
  const fs::path marker = dir_.path() / "started.txt";
  // Set before fork() so that the child inherits it; the installed script writes its line to the
  // file named here.
  setenv("CORVELLA_TEST_MARKER", marker.c_str(), 1);
  // exec replaces the calling process, so it runs in a child and the test goes on in the parent.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    (void)platform::exec_program(release_ / "corvella");
    // Reached only if exec failed. _exit() ends the child without running the test program's own
    // exit handlers, and 127 makes the status check below fail.
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The chunked pass ran last, so 0.5.0 is the version left in place.
  EXPECT_EQ(read_file(marker), "started 0.5.0\n");
}

TEST_F(UpdaterEndToEnd, ReleasesTheSignatureDoesNotNameAreRefused) {
  struct Case {
    const char* name;
    std::string manifest_version;
    std::string signed_as;  // the version the archive really is
    std::string error_part;
  };
  // These signatures are valid and made with the right key. Version 0.8.0 is even newer than the
  // running 0.3.0, so only the mismatch with the manifest's 0.9.0 can refuse it.
  const std::vector<Case> cases = {
      {"old release replayed under a higher version", "0.9.0", "0.2.0", "signed as version 0.2.0"},
      {"current release replayed under a higher version", "0.9.0", "0.3.0", "signed as version 0.3.0"},
      {"newer release under another version", "0.9.0", "0.8.0", "signed as version 0.8.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    publish(c.manifest_version, "", false, nullptr, c.signed_as);
    auto found = call("updater.check");
    // The manifest alone looks like a good update, so the check must find it. The refusal is
    // expected from the install step.
    ASSERT_TRUE(found.ok() && found->is_object()) << (found.ok() ? found->dump() : found.error().message);
    auto installed = call("updater.download_and_install");
    ASSERT_FALSE(installed.ok());
    EXPECT_NE(installed.error().message.find(c.error_part), std::string::npos) << installed.error().message;
    EXPECT_EQ(read_file(release_ / "corvella"), "#!/bin/sh\nexit 3\n");
  }
  // Signed with the key but with minisign's own comment: nothing binds it to a release.
  publish("0.9.0", "");
  // publish() has just written and served this archive. Signing it again leaves the served bytes
  // alone, and only the signature in the new manifest differs.
  const fs::path file = dir_.path() / "release.tar.gz";
  const std::string unbound = sign_file(key_, file, false, "timestamp:1700000000 file:release.tar.gz");
  server_.set(kManifest, {200,
                          R"({"version":"0.9.0","platforms":{"linux-x86_64":{"url":")" +
                              server_.url(archive_path("0.9.0")) + R"(","signature":")" + unbound + R"("}}})",
                          "application/json"});
  ASSERT_TRUE(call("updater.check").ok());
  auto installed = call("updater.download_and_install");
  ASSERT_FALSE(installed.ok());
  EXPECT_NE(installed.error().message.find("does not name this release"), std::string::npos)
      << installed.error().message;
  EXPECT_EQ(read_file(release_ / "corvella"), "#!/bin/sh\nexit 3\n");
}

TEST_F(UpdaterEndToEnd, RestartIsHandedToTheShell) {
  auto restarted = call("process.restart");
  ASSERT_TRUE(restarted.ok());
  // Exactly one call of the callback given to the bridge: the bridge passes the request on and
  // does not restart anything itself.
  EXPECT_EQ(restarts_, 1);
  EXPECT_FALSE(call("updater.unknown").ok());
}

TEST_F(UpdaterEndToEnd, ReleaseMadeWithThePackagingToolsIsInstalled) {
  // The packaging step on a stand-in program, then the signing script with a throwaway key.
  const fs::path program = dir_.path() / "build" / "corvella";
  fs::create_directories(program.parent_path());
  // Written without an execute permission, so the one checked at the end must have been added on
  // the way through packaging and installing.
  write_file(program, "#!/bin/sh\necho packaged > \"$CORVELLA_TEST_MARKER\"\n");
  const fs::path out = dir_.path() / "out";
  ASSERT_EQ(run_command(std::string("'") + CORVELLA_CMAKE_COMMAND + "' -DEXECUTABLE='" + program.string() +
                        "' -DOUT='" + out.string() + "' -DVERSION=0.4.0 -DPLATFORM=linux-x86_64 -P '" +
                        CORVELLA_SOURCE_DIR + "/release/package.cmake' >/dev/null"),
            0);
  const fs::path archive = out / "Corvella-0.4.0-linux-x86_64.tar.gz";
  // The script gets the address the archive will be served at, because the manifest it prepares
  // must point there. The path must therefore match the one passed to set() below.
  ASSERT_EQ(run_command(std::string("'") + CORVELLA_SOURCE_DIR + "/scripts/sign-release' --key '" +
                        key_.secret_file.string() + "' --archive '" + archive.string() + "' --url '" +
                        server_.url("/releases/" + archive.filename().string()) + "' --version 0.4.0 >/dev/null"),
            0);
  const std::string served = "/releases/" + archive.filename().string();
  server_.set(served, {200, read_file(archive), "application/gzip"});
  // Served exactly as the tools wrote it, so the format of the manifest is tested as well as the
  // archive and its signature.
  server_.set(kManifest, {200, read_file(out / "latest.json"), "application/json"});

  auto found = call("updater.check");
  ASSERT_TRUE(found.ok() && found->is_object()) << (found.ok() ? found->dump() : found.error().message);
  EXPECT_EQ((*found)["version"], "0.4.0");
  auto installed = call("updater.download_and_install");
  ASSERT_TRUE(installed.ok()) << installed.error().message;
  // The fixture's own marker is empty, so this text shows that the folder now comes from the
  // packaged archive.
  EXPECT_EQ(read_file(release_ / updater::kReleaseMarker), "0.4.0\n");
  EXPECT_NE(fs::status(release_ / "corvella").permissions() & fs::perms::owner_exec, fs::perms::none);
}

// Runs the commands through the whole shell from ShellTest, where the tests above call the bridge
// directly.
class RestartRuleTest : public corvella::testing::ShellTest {};

TEST_F(RestartRuleTest, RestartEndsTheLoopWithoutForceQuit) {
  start();
  // Checked first because the flag is global: if it were already set, the test could not tell a
  // normal restart from a forced quit.
  ASSERT_FALSE(FORCE_QUIT.load());
  auto answer = call("main", "process.restart");
  EXPECT_TRUE(answer["ok"].get<bool>()) << answer.dump();
  // The restart ends the loop with status 0 and leaves a request on the app, along with the path
  // of the program to start again.
  EXPECT_EQ(platform_.exit_status(), 0);
  EXPECT_TRUE(app_->restart_requested());
  // The running program here is the test binary itself, and canonical() resolves the link to its
  // real path.
  EXPECT_EQ(app_->executable(), fs::canonical("/proc/self/exe"));
}

TEST_F(RestartRuleTest, CheckWithoutConfiguredEndpointFailsQuietly) {
  start();
  auto answer = call("main", "updater.check");
  EXPECT_FALSE(answer["ok"].get<bool>());
  // The page gets an error answer that names the cause, and the shell keeps running to deliver it.
  EXPECT_NE(answer["error"].get<std::string>().find("no update endpoint"), std::string::npos);
}

}  // namespace
}  // namespace corvella
