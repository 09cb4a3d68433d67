/*
 * Reads one boolean out of a small JSON file and writes such files whole. File-system and parse
 * failures come back as error values, since those calls take an error code and parsing runs with
 * exceptions off.
 */
#include "shell/panel/settings_file.h"

#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace corvella {

Result<bool> read_bool_setting(const std::filesystem::path& file, std::string_view key) {
  std::error_code error;
  if (file.empty() || !std::filesystem::exists(file, error)) return true;
  std::ifstream in(file, std::ios::binary);
  if (!in) return Error{"cannot read " + file.string()};
  std::stringstream text;
  text << in.rdbuf();
  const nlohmann::json value = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  const std::string name(key);
  // Each test guards the next: contains and the const operator[] need an object that has the key,
  // and get<bool> would throw on another type. So a value of 1 is an error, not true.
  if (value.is_discarded() || !value.is_object() || !value.contains(name) || !value[name].is_boolean()) {
    return Error{file.string() + " is not {\"" + name + "\": true} or false; fix or delete it"};
  }
  return value[name].get<bool>();
}

Status write_settings_file(const std::filesystem::path& file, const nlohmann::json& value, std::string_view what) {
  if (file.empty()) return Error{std::string(what) + " cannot be saved: there is no configuration folder"};
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) return Error{"cannot create " + file.parent_path().string() + ": " + error.message()};
  // In the target's own folder, so the rename stays within one file system; x.json is built as
  // x.json.new.
  std::filesystem::path temporary = file;
  temporary += ".new";
  {
    // The block closes the stream before the rename moves the file.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << value.dump(2) << '\n';
    if (!out) return Error{"cannot write " + temporary.string()};
  }
  std::filesystem::rename(temporary, file, error);
  if (error) return Error{"cannot replace " + file.string() + ": " + error.message()};
  return {};
}

}  // namespace corvella
