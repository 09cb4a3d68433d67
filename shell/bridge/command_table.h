// The application's own commands, looked up by exact name. Arguments are
// checked against each command's declaration before the command runs.
#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace corvella {

enum class ArgumentType {
  boolean,
  string,
  number,  // any finite JSON number
  byte,    // an integer from 0 to 255
};

struct ArgumentSpec {
  std::string name;
  ArgumentType type;
};

// What a command answers: a JSON value (null or a boolean) or an error text.
using CommandResult = Result<nlohmann::json>;

struct Command {
  std::vector<ArgumentSpec> arguments;
  // Gets the call's argument object, already checked.
  std::function<CommandResult(const nlohmann::json& args)> run;
};

class CommandTable {
 public:
  void add(std::string name, Command command);
  bool contains(std::string_view name) const;
  // Unknown name, missing or mistyped argument: rejected, nothing runs.
  CommandResult dispatch(std::string_view name, const nlohmann::json& args) const;
  std::vector<std::string> names() const;

 private:
  std::map<std::string, Command, std::less<>> commands_;
};

// The checks shared by every route of the bridge.
Status check_argument(std::string_view command, const nlohmann::json& args, const ArgumentSpec& definition);

}  // namespace corvella
