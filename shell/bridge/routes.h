// The bridge's route table: every name a page may call is one row with the
// reader of its arguments, the executor it runs on and its handler.
#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "shell/bridge/arguments.h"
#include "shell/bridge/command_result.h"

namespace corvella {

namespace store {
class PromptStore;
}
class UpdaterBridge;

// Where a call's handler runs. The order is that of Job's alternatives.
enum class Executor {
  main_thread,  // answered at once, on the main thread
  database,     // on the database worker; the answer is posted back
  updater,      // handed to the updater, which answers later on the main thread
  main_later,   // started on the main thread, answered there later (it waits on the desktop)
};

using Reply = std::function<void(CommandResult)>;

// A call whose arguments are read, bound to its handler; `label` is the window that asked.
using MainJob = std::function<CommandResult(const std::string& label)>;
using DatabaseJob = std::function<CommandResult(store::PromptStore&)>;
using UpdaterJob = std::function<void(UpdaterBridge&, const std::string& label, Reply)>;
using LaterJob = std::function<void(const std::string& label, Reply)>;
using Job = std::variant<MainJob, DatabaseJob, UpdaterJob, LaterJob>;

struct Route {
  std::string_view name;  // static text
  Executor executor;
  // The arguments as the handler's own struct, bound into a job for
  // `executor`; or the refusal naming the command and the argument.
  std::function<Result<Job>(const nlohmann::json& args)> read;
};

struct NoArguments {};
inline Result<NoArguments> no_arguments(const ArgumentReader&) { return NoArguments{}; }

// One row. `read(const ArgumentReader&)` answers Result<Args>; the handler is
// called with the Args and what its executor hands it: (label) on the main
// thread, (PromptStore&) on the database worker, (UpdaterBridge&, label, Reply)
// on the updater, (label, Reply) for main_later.
template <Executor E, typename Read, typename Handler>
Route route(std::string_view name, Read read, Handler handler) {
  return Route{name, E, [name, read, handler](const nlohmann::json& json) -> Result<Job> {
                 auto args = read(ArgumentReader(name, json));
                 if (!args) return args.error();
                 return Job(std::in_place_index<static_cast<std::size_t>(E)>,
                            [handler, args = std::move(*args)](auto&&... given) {
                              return handler(args, std::forward<decltype(given)>(given)...);
                            });
               }};
}

class RouteTable {
 public:
  // A name given twice is a programming mistake: throws std::logic_error.
  void add(std::vector<Route> routes);
  const Route* find(std::string_view name) const;
  std::vector<std::string_view> names() const;

 private:
  std::map<std::string_view, Route, std::less<>> routes_;
};

// The answer to a name no row has.
Error unknown_route(std::string_view name);

}  // namespace corvella
