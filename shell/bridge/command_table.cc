/*
 * Keeps commands in a map by name and runs one only after its declared arguments pass. A dispatch
 * finds the command, puts its declarations through check_argument in order and stops at the first
 * failure, so the command's own function can read those arguments without testing them again.
 * Refusals come back as error values that name the command.
 */
#include "shell/bridge/command_table.h"

namespace corvella {

namespace {

const char* type_name(ArgumentType type) {
  switch (type) {
    case ArgumentType::boolean:
      return "a boolean";
    case ArgumentType::string:
      return "a string";
    case ArgumentType::number:
      return "a number";
    case ArgumentType::byte:
      return "an integer from 0 to 255";
  }
  return "a value";
}

bool has_type(const nlohmann::json& value, ArgumentType type) {
  switch (type) {
    case ArgumentType::boolean:
      return value.is_boolean();
    case ArgumentType::string:
      return value.is_string();
    case ArgumentType::number:
      return value.is_number();
    case ArgumentType::byte:
      // The JSON library stores a parsed 200 as unsigned but a value built from a C++ int as
      // signed, so both forms are tested. -1 fails the lower bound, 256 the upper, and 1.0 is a
      // float that matches neither.
      if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= 255;
      if (value.is_number_integer()) return value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() <= 255;
      return false;
  }
  return false;
}

}  // namespace

Status check_argument(std::string_view command, const nlohmann::json& args, const ArgumentSpec& definition) {
  const std::string prefix = std::string(command) + ": ";
  if (!args.is_object()) return Error{prefix + "arguments must be an object"};
  auto it = args.find(definition.name);
  if (it == args.end()) return Error{prefix + "missing argument '" + definition.name + "'"};
  // A null argument counts as present, so it is refused here as mistyped and not above as missing.
  if (!has_type(*it, definition.type)) {
    return Error{prefix + "argument '" + definition.name + "' must be " + type_name(definition.type)};
  }
  return {};
}

// Adding a name again replaces the earlier command.
void CommandTable::add(std::string name, Command command) { commands_[std::move(name)] = std::move(command); }

bool CommandTable::contains(std::string_view name) const { return commands_.find(name) != commands_.end(); }

CommandResult CommandTable::dispatch(std::string_view name, const nlohmann::json& args) const {
  auto it = commands_.find(name);
  if (it == commands_.end()) return Error{"Unknown command: " + std::string(name)};
  for (const auto& definition : it->second.arguments) {
    if (auto checked = check_argument(name, args, definition); !checked) return checked.error();
  }
  return it->second.run(args);
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> result;
  for (const auto& [name, _] : commands_) result.push_back(name);
  return result;
}

}  // namespace corvella
