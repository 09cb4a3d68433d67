/*
 * Runs a prompt store operation chosen by name, with JSON arguments and a JSON answer.
 * run_store_operation finds the name in kOperations, wraps the arguments in Arguments and calls
 * the handler. The handler reads its arguments into typed values, calls the store and turns the
 * result into JSON through as_json or, for a single prompt, directly. An argument that is refused
 * is answered before the store is called. The list of names and the lookup both come from
 * kOperations, so they cannot disagree with what can be run.
 */
#include "store/store_operations.h"

#include <array>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "store/records_json.h"

namespace corvella::store {
namespace {

using Json = nlohmann::json;

// Reads one operation's arguments; every refusal names the operation and the key.
class Arguments {
 public:
  // Keeps a view and a reference, not copies: the operation's name and the JSON must both outlive
  // this object.
  Arguments(std::string_view operation, const Json& args) : operation_(operation), args_(args) {}

  // Gives messages such as "store.get_prompt: missing argument 'id'".
  Error refuse(std::string_view why) const {
    return Error{"store." + std::string(operation_) + ": " + std::string(why)};
  }

  // Null counts as "no arguments"; anything else that is not an object is refused.
  Status check_object() const {
    if (args_.is_object() || args_.is_null()) return {};
    return refuse("arguments must be an object");
  }

  Result<std::int64_t> integer(const char* key) const {
    // A null is found and then refused as mistyped: {"id": null} gets "must be an integer", while
    // {} gets "missing argument".
    const Json* value = find(key);
    if (value == nullptr) return missing(key);
    std::optional<std::int64_t> number = as_integer(*value);
    if (!number) return mistyped(key, "an integer");
    return *number;
  }

  // Absent and null are none.
  Result<std::optional<std::int64_t>> optional_integer(const char* key) const {
    // The answer has three states: an error for a wrong type, an empty optional for absent or
    // null, and a number.
    const Json* value = find(key);
    if (value == nullptr || value->is_null()) return std::optional<std::int64_t>{};
    std::optional<std::int64_t> number = as_integer(*value);
    if (!number) return mistyped(key, "an integer or null");
    return number;
  }

  // Absent keeps, null takes out of any collection, an id files into it.
  Result<CollectionUpdate> collection_update(const char* key) const {
    const Json* value = find(key);
    // Absent and null must stay apart here, unlike in optional_integer: {} leaves the prompt where
    // it is, {"collection_id": null} takes it out.
    if (value == nullptr) return CollectionUpdate::keep();
    if (value->is_null()) return CollectionUpdate::none();
    std::optional<std::int64_t> number = as_integer(*value);
    if (!number) return mistyped(key, "an integer or null");
    return CollectionUpdate::to(*number);
  }

  // Borrowed from the arguments, which outlive the call.
  Result<std::string_view> text(const char* key) const {
    const Json* value = find(key);
    if (value == nullptr) return missing(key);
    if (!value->is_string()) return mistyped(key, "a string");
    // get_ref refers to the string inside the JSON. A copy made by get would end with this
    // statement and leave the view dangling.
    return std::string_view(value->get_ref<const std::string&>());
  }

  Result<std::optional<std::string_view>> optional_text(const char* key) const {
    const Json* value = find(key);
    if (value == nullptr || value->is_null()) return std::optional<std::string_view>{};
    if (!value->is_string()) return mistyped(key, "a string or null");
    return std::optional<std::string_view>(value->get_ref<const std::string&>());
  }

  Result<std::optional<std::vector<std::int64_t>>> optional_integer_list(const char* key) const {
    using List = std::optional<std::vector<std::int64_t>>;
    const Json* value = find(key);
    // An empty array is not the same as none: it gives a list with no items, and the store is
    // handed that difference.
    if (value == nullptr || value->is_null()) return List{};
    if (!value->is_array()) return mistyped(key, "a list of integers or null");
    std::vector<std::int64_t> list;
    list.reserve(value->size());
    for (const Json& item : *value) {
      std::optional<std::int64_t> number = as_integer(item);
      // One wrong item refuses the whole list, so [1, "2"] does not run as [1].
      if (!number) return mistyped(key, "a list of integers or null");
      list.push_back(*number);
    }
    return List{std::move(list)};
  }

 private:
  // Null arguments have no keys, so every key looks absent. The pointer leads into args_ and is
  // valid as long as that is.
  const Json* find(const char* key) const {
    if (!args_.is_object()) return nullptr;
    const auto found = args_.find(key);
    return found == args_.end() ? nullptr : &*found;
  }

  // Integers only: JSON from the pages writes whole numbers without a fraction,
  // so 1.0, 1e3 or a number beyond 64 bits is a caller's mistake.
  static std::optional<std::int64_t> as_integer(const Json& value) {
    // Tested first because is_number_integer is also true for unsigned values. The JSON parser
    // stores 7 as unsigned and -7 as signed; 9223372036854775808, one above the signed maximum, is
    // refused rather than wrapped to a negative number.
    if (value.is_number_unsigned()) {
      const auto number = value.get<std::uint64_t>();
      if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
      return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
  }

  Error missing(const char* key) const { return refuse(std::string("missing argument '") + key + "'"); }
  Error mistyped(const char* key, std::string_view what) const {
    return refuse(std::string("argument '") + key + "' must be " + std::string(what));
  }

  std::string_view operation_;
  const Json& args_;
};

Json nothing() { return Json(nullptr); }

// An integer becomes a JSON number; any other result type has to be one that to_json_array takes.
// The branch is chosen at compile time, so to_json_array need not accept integers.
template <typename T>
Result<Json> as_json(Result<T>&& result) {
  if (!result) return result.error();
  if constexpr (std::is_same_v<T, std::int64_t>) {
    return Json(*result);
  } else {
    return to_json_array(std::move(*result));
  }
}

// A success without a value is answered with null, so the caller still gets JSON.
Result<Json> as_json(Status&& status) {
  if (!status) return status.error();
  return nothing();
}

// Every argument is read before anything runs; the first refusal, in the
// order given, is the answer.
template <typename... T>
Result<std::tuple<T...>> read_all(Result<T>... results) {
  // The results are parameters, so all of them have been read before this line. The fold goes from
  // left to right and keeps the first error: create_prompt with {} names 'title', although 'body'
  // is missing too.
  std::optional<Error> refusal;
  ((refusal || results.ok() ? void() : void(refusal = results.error())), ...);
  if (refusal) return *refusal;
  // Reached only when every result holds a value, which makes value() valid here.
  return std::tuple<T...>(std::move(results).value()...);
}

using Handler = Result<Json> (*)(PromptStore&, const Arguments&);

Result<Json> list_prompts(PromptStore& store, const Arguments& args) {
  // All three are optional, so {} and null arguments ask for the list without a search, collection
  // or tag filter.
  auto read = read_all(args.optional_text("search"), args.optional_integer("collection_id"),
                       args.optional_integer_list("tag_ids"));
  if (!read) return read.error();
  // These names refer into read, and the search text further into the JSON arguments; both last
  // until the store has answered.
  const auto& [search, collection_id, tag_ids] = *read;
  return as_json(store.list_prompts(search, collection_id, tag_ids));
}

Result<Json> get_prompt(PromptStore& store, const Arguments& args) {
  auto id = args.integer("id");
  if (!id) return id.error();
  auto prompt = store.get_prompt(*id);
  if (!prompt) return prompt.error();
  // An id without a prompt is not an error: the answer is null. The double dereference below opens
  // the Result first, then the optional inside it.
  if (!*prompt) return nothing();
  return Json(**prompt);
}

Result<Json> create_prompt(PromptStore& store, const Arguments& args) {
  auto read = read_all(args.text("title"), args.text("body"), args.optional_integer("collection_id"));
  if (!read) return read.error();
  const auto& [title, body, collection_id] = *read;
  return as_json(store.create_prompt(title, body, collection_id));
}

Result<Json> update_prompt(PromptStore& store, const Arguments& args) {
  auto read =
      read_all(args.integer("id"), args.text("title"), args.text("body"), args.collection_update("collection_id"));
  if (!read) return read.error();
  const auto& [id, title, body, collection] = *read;
  return as_json(store.update_prompt(id, title, body, collection));
}

Result<Json> move_prompt_to_collection(PromptStore& store, const Arguments& args) {
  // A missing collection_id reads as null here, so leaving it out passes no collection to the
  // store; update_prompt would keep the present one.
  auto read = read_all(args.integer("id"), args.optional_integer("collection_id"));
  if (!read) return read.error();
  const auto& [id, collection_id] = *read;
  return as_json(store.move_prompt_to_collection(id, collection_id));
}

Result<Json> trash_prompt(PromptStore& store, const Arguments& args) {
  auto id = args.integer("id");
  if (!id) return id.error();
  return as_json(store.trash_prompt(*id));
}

Result<Json> restore_prompt(PromptStore& store, const Arguments& args) {
  auto id = args.integer("id");
  if (!id) return id.error();
  return as_json(store.restore_prompt(*id));
}

Result<Json> purge_prompt(PromptStore& store, const Arguments& args) {
  auto id = args.integer("id");
  if (!id) return id.error();
  return as_json(store.purge_prompt(*id));
}

// Reads no arguments, so keys sent along are ignored. Arguments that are neither an object nor
// null are still refused before this runs.
Result<Json> list_trashed_prompts(PromptStore& store, const Arguments&) {
  return as_json(store.list_trashed_prompts());
}

Result<Json> count_trashed_prompts(PromptStore& store, const Arguments&) {
  return as_json(store.count_trashed_prompts());
}

Result<Json> count_prompts(PromptStore& store, const Arguments& args) {
  auto collection_id = args.optional_integer("collection_id");
  if (!collection_id) return collection_id.error();
  // The dereference opens only the Result; the store receives the optional itself, empty when no
  // collection was given.
  return as_json(store.count_prompts(*collection_id));
}

Result<Json> mark_prompt_copied(PromptStore& store, const Arguments& args) {
  auto id = args.integer("id");
  if (!id) return id.error();
  return as_json(store.mark_prompt_copied(*id));
}

Result<Json> list_prompt_tags(PromptStore& store, const Arguments& args) {
  auto prompt_id = args.integer("prompt_id");
  if (!prompt_id) return prompt_id.error();
  return as_json(store.list_prompt_tags(*prompt_id));
}

Result<Json> list_tags_in_use(PromptStore& store, const Arguments&) { return as_json(store.list_tags_in_use()); }

Result<Json> search_tags(PromptStore& store, const Arguments& args) {
  // Only a missing or non-string value is refused here; an empty string goes on to the store.
  auto text = args.text("text");
  if (!text) return text.error();
  return as_json(store.search_tags(*text));
}

Result<Json> get_or_create_tag(PromptStore& store, const Arguments& args) {
  auto name = args.text("name");
  if (!name) return name.error();
  return as_json(store.get_or_create_tag(*name));
}

Result<Json> add_tag_to_prompt(PromptStore& store, const Arguments& args) {
  auto read = read_all(args.integer("prompt_id"), args.integer("tag_id"));
  if (!read) return read.error();
  const auto& [prompt_id, tag_id] = *read;
  return as_json(store.add_tag_to_prompt(prompt_id, tag_id));
}

Result<Json> remove_tag_from_prompt(PromptStore& store, const Arguments& args) {
  auto read = read_all(args.integer("prompt_id"), args.integer("tag_id"));
  if (!read) return read.error();
  const auto& [prompt_id, tag_id] = *read;
  return as_json(store.remove_tag_from_prompt(prompt_id, tag_id));
}

Result<Json> list_collections(PromptStore& store, const Arguments&) { return as_json(store.list_collections()); }

Result<Json> create_collection(PromptStore& store, const Arguments& args) {
  auto name = args.text("name");
  if (!name) return name.error();
  return as_json(store.create_collection(*name));
}

Result<Json> rename_collection(PromptStore& store, const Arguments& args) {
  auto read = read_all(args.integer("id"), args.text("name"));
  if (!read) return read.error();
  const auto& [id, name] = *read;
  return as_json(store.rename_collection(id, name));
}

Result<Json> delete_collection(PromptStore& store, const Arguments& args) {
  auto id = args.integer("id");
  if (!id) return id.error();
  return as_json(store.delete_collection(*id));
}

// The name is held without the "store." prefix that the error messages add.
struct Operation {
  std::string_view name;
  Handler handler;
};

// A handler can be reached only through its row here. A new operation needs a function of the
// Handler signature and one row; the array's size, kNames and the lookup follow from it.
constexpr auto kOperations = std::to_array<Operation>({
    {"list_prompts", list_prompts},
    {"get_prompt", get_prompt},
    {"create_prompt", create_prompt},
    {"update_prompt", update_prompt},
    {"move_prompt_to_collection", move_prompt_to_collection},
    {"trash_prompt", trash_prompt},
    {"restore_prompt", restore_prompt},
    {"purge_prompt", purge_prompt},
    {"list_trashed_prompts", list_trashed_prompts},
    {"count_trashed_prompts", count_trashed_prompts},
    {"count_prompts", count_prompts},
    {"mark_prompt_copied", mark_prompt_copied},
    {"list_prompt_tags", list_prompt_tags},
    {"list_tags_in_use", list_tags_in_use},
    {"search_tags", search_tags},
    {"get_or_create_tag", get_or_create_tag},
    {"add_tag_to_prompt", add_tag_to_prompt},
    {"remove_tag_from_prompt", remove_tag_from_prompt},
    {"list_collections", list_collections},
    {"create_collection", create_collection},
    {"rename_collection", rename_collection},
    {"delete_collection", delete_collection},
});

// Built at compile time from the table, in the same order. It has static storage, so the span that
// store_operation_names gives out stays valid.
constexpr auto kNames = [] {
  std::array<std::string_view, kOperations.size()> names{};
  for (std::size_t i = 0; i < kOperations.size(); ++i) names[i] = kOperations[i].name;
  return names;
}();

// Compares the exact name, case included: "get_prompt" is found, "store.get_prompt" is not. The
// pointer leads into the static table.
const Operation* find_operation(std::string_view name) {
  for (const Operation& operation : kOperations) {
    if (operation.name == name) return &operation;
  }
  return nullptr;
}

}  // namespace

std::span<const std::string_view> store_operation_names() { return kNames; }

bool is_store_operation(std::string_view name) { return find_operation(name) != nullptr; }

Result<Json> run_store_operation(PromptStore& store, std::string_view name, const Json& args) {
  const Operation* operation = find_operation(name);
  if (operation == nullptr) return Error{"Unknown store operation: store." + std::string(name)};
  // Takes the name from the table, which lives as long as the program.
  const Arguments arguments(operation->name, args);
  try {
    // Must come before the handler: find treats anything but an object as having no keys, so an
    // array sent to list_prompts would otherwise run as a list without filters.
    if (Status shape = arguments.check_object(); !shape) return shape.error();
    return operation->handler(store, arguments);
  } catch (const std::exception& error) {
    // Only running out of memory gets here; the page still gets an answer.
    return arguments.refuse(error.what());
  }
}

}  // namespace corvella::store
