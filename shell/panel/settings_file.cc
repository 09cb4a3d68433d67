#include "shell/panel/settings_file.h"

#include <fstream>
#include <string>
#include <system_error>

namespace corvella {

Status write_settings_file(const std::filesystem::path& file, const nlohmann::json& value, std::string_view what) {
  if (file.empty()) return Error{std::string(what) + " cannot be saved: there is no configuration folder"};
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) return Error{"cannot create " + file.parent_path().string() + ": " + error.message()};
  std::filesystem::path temporary = file;
  temporary += ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << value.dump(2) << '\n';
    if (!out) return Error{"cannot write " + temporary.string()};
  }
  std::filesystem::rename(temporary, file, error);
  if (error) return Error{"cannot replace " + file.string() + ": " + error.message()};
  return {};
}

}  // namespace corvella
