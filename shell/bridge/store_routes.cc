/*
 * Turns calls named `store.*` into calls on the prompt store and its results into JSON. Each row
 * joins a reader, which fills a small argument struct or refuses the call, with a handler that
 * calls one store method and passes the result to `answer` or `answer_found`. Handlers do no
 * checking of their own: rules that span several arguments, such as the paired cursor fields, are
 * settled in the readers. The argument structs carry optional values through unchanged, so the
 * difference between absent and empty reaches the handler.
 */
#include "shell/bridge/store_routes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "store/prompt_store.h"
#include "store/records_json.h"

namespace corvella {

namespace {

using store::PromptStore;
using Json = nlohmann::json;

// What the store answers, as the page receives it.
CommandResult answer(Status&& status) { return null_or_error(status); }

// The result type picks the JSON shape at compile time, so handlers can write answer(...) without
// naming one. Taking the result by rvalue lets the list branch move the records out instead of
// copying them.
template <typename T>
CommandResult answer(Result<T>&& result) {
  // Comes first because the branches below dereference the result.
  if (!result) return result.error();
  if constexpr (std::is_same_v<T, std::int64_t>) {
    return Json(*result);
  } else if constexpr (std::is_same_v<T, std::optional<store::Prompt>>) {
    // Two layers: the outer result says the query worked, the inner optional says whether the
    // prompt exists. A missing prompt is therefore a successful null, not an error.
    return *result ? Json(**result) : Json(nullptr);
  } else if constexpr (std::is_same_v<T, store::CountSummary>) {
    return Json(*result);
  } else if constexpr (std::is_same_v<T, std::vector<store::Version>>) {
    return Json(*result);
  } else {
    // Whatever has no branch above ends here. A store method with a new result type needs
    // to_json_array to accept it, or a branch of its own; otherwise its route does not compile.
    return store::to_json_array(std::move(*result));
  }
}

struct Id {
  std::int64_t id;
};
struct PromptId {
  std::int64_t prompt_id;
};
// Both fields have the same type, so the compiler would not notice them swapped. The reader and
// the handlers keep this order, prompt first.
struct PromptTag {
  std::int64_t prompt_id;
  std::int64_t tag_id;
};
struct Name {
  std::string name;
};
struct IdName {
  std::int64_t id;
  std::string name;
};
struct CollectionFilter {
  std::optional<std::int64_t> collection_id;
};
// An absent `tag_ids` and an empty list are different values here, and both are handed to the
// store as they are.
struct ListPrompts {
  std::optional<std::string> search;
  std::optional<std::int64_t> collection_id;
  std::optional<std::vector<std::int64_t>> tag_ids;
  std::optional<std::int64_t> limit;
  store::ListOrder order;
  bool highlight;
};
// The filters of ListPrompts plus two ways to page: `offset`, or a cursor made of
// `after_updated_at` and `after_id`. The reader accepts the cursor fields only together.
struct ListPromptRows {
  std::optional<std::string> search;
  std::optional<std::int64_t> collection_id;
  std::optional<std::vector<std::int64_t>> tag_ids;
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
  std::optional<std::string> after_updated_at;
  std::optional<std::int64_t> after_id;
  store::ListOrder order;
  bool highlight;
};
struct RecordUse {
  std::int64_t id;
  store::UseKind kind;
  // Absent becomes an empty string in the handler, so the store cannot tell the two apart.
  std::optional<std::string> search;
};
// The reader asks for a positive limit and a non-negative offset; either may be missing.
struct ListWindow {
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
};
struct CreatePrompt {
  std::string title;
  std::string body;
  std::optional<std::int64_t> collection_id;
};
struct UpdatePrompt {
  std::int64_t id;
  std::string title;
  std::string body;
  // Has three states (keep, none, to an id), which an optional id could not express.
  store::CollectionUpdate collection;
  std::optional<std::string> session;  // the editor's stay on this prompt (versions.h)
};
struct VersionOf {
  std::int64_t prompt_id;
  std::int64_t number;
};
struct MarkVersion {
  std::int64_t prompt_id;
  std::int64_t number;
  std::optional<std::string> name;
};
// Unlike UpdatePrompt, there is no "keep" state here: a missing `collection_id` reads as null
// does, as no collection.
struct MovePrompt {
  std::int64_t id;
  std::optional<std::int64_t> collection_id;
};
struct SearchText {
  std::string text;
};

// Absent keeps the collection, null takes the prompt out of it, an id files it there.
Result<store::CollectionUpdate> collection_update(const ArgumentReader& args, const char* key) {
  // Presence has to be asked first, because optional_integer gives the same empty value for an
  // absent key and for null. Without this line, an update that leaves the key out would take the
  // prompt out of its collection.
  if (!args.has(key)) return store::CollectionUpdate::keep();
  auto id = args.optional_integer(key);
  if (!id) return id.error();
  // `*id` is the optional and `**id` the number: 7 gives to(7), null gives none().
  return *id ? store::CollectionUpdate::to(**id) : store::CollectionUpdate::none();
}

// Absent or null: relevance while searching, the update order otherwise.
Result<store::ListOrder> read_order(const ArgumentReader& args) {
  auto name = args.optional_text("order");
  if (!name) return name.error();
  if (!*name) return store::ListOrder::automatic;
  // The store decides which names are orders; one it does not know falls through to the refusal,
  // which quotes it.
  if (auto order = store::list_order_from(**name)) return *order;
  return args.refuse("argument 'order' must be \"updated\" or \"relevance\", not \"" + **name + "\"");
}

// Whether each listed prompt carries what it matched ("match"); absent or null: no.
Result<bool> read_highlight(const ArgumentReader& args) {
  if (!args.has("highlight")) return false;
  // Reads the value as text only to find out whether it is null. Just a successful reading without
  // text counts as that; any other outcome, an error included, is dropped here, and the boolean
  // reading below gives the value or the refusal.
  auto value = args.optional_text("highlight");
  if (value && !*value) return false;
  return args.boolean("highlight");
}

// Unlike the order, the kind has no default: it is read as required text, and a name the store
// does not know is refused.
Result<store::UseKind> read_use_kind(const ArgumentReader& args) {
  auto name = args.text("kind");
  if (!name) return name.error();
  if (auto kind = store::use_kind_from(*name)) return *kind;
  return args.refuse("argument 'kind' must be \"paste\" or \"copy\", not \"" + *name + "\"");
}

Result<Id> read_id(const ArgumentReader& args) { return read_into<Id>(args.integer("id")); }
Result<PromptId> read_prompt_id(const ArgumentReader& args) { return read_into<PromptId>(args.integer("prompt_id")); }
// read_into gets readings without field names, so they must be passed in the order of the struct's
// fields. This holds for all the readers below.
Result<PromptTag> read_prompt_tag(const ArgumentReader& args) {
  return read_into<PromptTag>(args.integer("prompt_id"), args.integer("tag_id"));
}
Result<Name> read_name(const ArgumentReader& args) { return read_into<Name>(args.text("name")); }
Result<IdName> read_id_name(const ArgumentReader& args) {
  return read_into<IdName>(args.integer("id"), args.text("name"));
}
Result<CollectionFilter> read_collection_filter(const ArgumentReader& args) {
  return read_into<CollectionFilter>(args.optional_integer("collection_id"));
}
// read_order and read_highlight return results like the plain argument readings, so a refusal from
// either makes the whole reading fail.
Result<ListPrompts> read_list_prompts(const ArgumentReader& args) {
  return read_into<ListPrompts>(args.optional_text("search"), args.optional_integer("collection_id"),
                                args.optional_integer_list("tag_ids"), args.optional_positive_integer("limit"),
                                read_order(args), read_highlight(args));
}
// The rows after a listed one: its update time and id, both or neither.
Result<ListPromptRows> read_list_prompt_rows(const ArgumentReader& args) {
  auto read = read_into<ListPromptRows>(
      args.optional_text("search"), args.optional_integer("collection_id"), args.optional_integer_list("tag_ids"),
      args.optional_positive_integer("limit"), args.optional_non_negative_integer("offset"),
      args.optional_text("after_updated_at"), args.optional_integer("after_id"), read_order(args),
      read_highlight(args));
  // Compares presence, not values: an `after_id` of 12 without an update time gives false != true
  // and is refused, while both or neither pass. The handler depends on this when it dereferences
  // both after testing only one.
  if (read && read->after_updated_at.has_value() != read->after_id.has_value()) {
    return args.refuse("arguments 'after_updated_at' and 'after_id' go together (a listed row's update time and id)");
  }
  return read;
}
Result<ListWindow> read_list_window(const ArgumentReader& args) {
  return read_into<ListWindow>(args.optional_positive_integer("limit"), args.optional_non_negative_integer("offset"));
}
Result<CreatePrompt> read_create_prompt(const ArgumentReader& args) {
  return read_into<CreatePrompt>(args.text("title"), args.text("body"), args.optional_integer("collection_id"));
}
// Title and body are read as required text, so an update carries both even when only one changed.
// Only the collection and the session may be left out.
Result<UpdatePrompt> read_update_prompt(const ArgumentReader& args) {
  return read_into<UpdatePrompt>(args.integer("id"), args.text("title"), args.text("body"),
                                 collection_update(args, "collection_id"), args.optional_text("session"));
}
Result<VersionOf> read_version_of(const ArgumentReader& args) {
  return read_into<VersionOf>(args.integer("prompt_id"), args.integer("number"));
}
Result<MarkVersion> read_mark_version(const ArgumentReader& args) {
  return read_into<MarkVersion>(args.integer("prompt_id"), args.integer("number"), args.optional_text("name"));
}
Result<MovePrompt> read_move_prompt(const ArgumentReader& args) {
  return read_into<MovePrompt>(args.integer("id"), args.optional_integer("collection_id"));
}
Result<RecordUse> read_record_use(const ArgumentReader& args) {
  return read_into<RecordUse>(args.integer("id"), read_use_kind(args), args.optional_text("search"));
}
Result<SearchText> read_search_text(const ArgumentReader& args) { return read_into<SearchText>(args.text("text")); }

// A range goes out as a two-element array: start 3 and end 7 become [3,7].
Json mark_json(const store::MarkRange& mark) { return Json::array({mark.start, mark.end}); }

// The records, each with what it matched when asked.
template <typename Record>
CommandResult answer_found(Result<std::vector<store::Found<Record>>>&& found, bool highlight) {
  // An error leaves before the loop, so the page never gets part of a list.
  if (!found) return found.error();
  Json list = Json::array();
  // Not const, since the record and the snippet are moved out; `found` is spent afterwards.
  for (store::Found<Record>& one : *found) {
    Json record = std::move(one.record);
    // The highlight is looked at only when the page asked for it. Otherwise the record goes out
    // without a "match" key, rather than with an empty one.
    if (highlight) {
      Json title = Json::array();
      for (const store::MarkRange& mark : one.highlight.title) title.push_back(mark_json(mark));
      Json snippet_marks = Json::array();
      for (const store::MarkRange& mark : one.highlight.snippet_marks) snippet_marks.push_back(mark_json(mark));
      // Added to the record's own JSON object, so a record field called "match" would be
      // overwritten.
      record["match"] = {{"title", std::move(title)},
                         {"snippet", std::move(one.highlight.snippet)},
                         {"snippet_marks", std::move(snippet_marks)}};
    }
    list.push_back(std::move(record));
  }
  return list;
}

// Fixes the executor in one place, so no row can name another one by mistake. A handler is then
// called with its argument struct and the PromptStore.
template <typename Read, typename Handler>
Route on_database(std::string_view name, Read read, Handler handler) {
  return route<Executor::database>(name, read, handler);
}

}  // namespace

// A row's reader must return the struct its handler takes. The names are what pages call, and
// RouteTable::add throws if one appears twice.
std::vector<Route> store_routes() {
  return {
      on_database("store.list_prompts", read_list_prompts,
                  [](const ListPrompts& a, PromptStore& s) {
                    // The store is not told about `highlight`; the flag only decides whether
                    // answer_found writes the matches out.
                    return answer_found(s.find_prompts(a.search, a.collection_id, a.tag_ids, a.limit, a.order),
                                        a.highlight);
                  }),
      on_database("store.list_prompt_rows", read_list_prompt_rows,
                  [](const ListPromptRows& a, PromptStore& s) {
                    std::optional<store::ListCursor> after;
                    // Testing `after_id` alone is enough, because the reader refused calls with
                    // only one of the two. With neither, `after` stays empty and the store gets no
                    // cursor.
                    if (a.after_id) after = store::ListCursor{*a.after_updated_at, *a.after_id};
                    return answer_found(s.find_prompt_rows(a.search, a.collection_id, a.tag_ids,
                                                           {a.limit, a.offset, std::move(after)}, a.order),
                                        a.highlight);
                  }),
      on_database("store.get_prompt", read_id, [](const Id& a, PromptStore& s) { return answer(s.get_prompt(a.id)); }),
      on_database("store.create_prompt", read_create_prompt,
                  [](const CreatePrompt& a, PromptStore& s) {
                    return answer(s.create_prompt(a.title, a.body, a.collection_id));
                  }),
      on_database("store.update_prompt", read_update_prompt,
                  [](const UpdatePrompt& a, PromptStore& s) {
                    std::optional<std::string_view> session;
                    // Only a view is taken, into the string held by `a`. The arguments are bound
                    // into the job, so the view stays good for the whole call.
                    if (a.session) session = *a.session;
                    return answer(s.update_prompt(a.id, a.title, a.body, a.collection, session));
                  }),
      on_database("store.move_prompt_to_collection", read_move_prompt,
                  [](const MovePrompt& a, PromptStore& s) {
                    // An empty id is passed on as it is and stands for no collection.
                    return answer(s.move_prompt_to_collection(a.id, a.collection_id));
                  }),
      on_database("store.trash_prompt", read_id,
                  [](const Id& a, PromptStore& s) { return answer(s.trash_prompt(a.id)); }),
      on_database("store.restore_prompt", read_id,
                  [](const Id& a, PromptStore& s) { return answer(s.restore_prompt(a.id)); }),
      on_database("store.purge_prompt", read_id,
                  [](const Id& a, PromptStore& s) { return answer(s.purge_prompt(a.id)); }),
      on_database("store.list_trashed_prompts", no_arguments,
                  [](NoArguments, PromptStore& s) { return answer(s.list_trashed_prompts()); }),
      on_database("store.list_trashed_prompt_rows", read_list_window,
                  [](const ListWindow& a, PromptStore& s) {
                    // Limit and offset go to the store separately; no cursor is offered for the
                    // trash.
                    return answer(s.list_trashed_prompt_rows(a.limit, a.offset));
                  }),
      on_database("store.count_trashed_prompts", no_arguments,
                  [](NoArguments, PromptStore& s) { return answer(s.count_trashed_prompts()); }),
      on_database("store.count_summary", no_arguments,
                  [](NoArguments, PromptStore& s) { return answer(s.count_summary()); }),
      on_database("store.count_prompts", read_collection_filter,
                  [](const CollectionFilter& a, PromptStore& s) { return answer(s.count_prompts(a.collection_id)); }),
      on_database("store.mark_prompt_copied", read_id,
                  [](const Id& a, PromptStore& s) { return answer(s.mark_prompt_copied(a.id)); }),
      on_database("store.record_use", read_record_use,
                  [](const RecordUse& a, PromptStore& s) {
                    // The empty text stands in for a missing search. The temporary string lives
                    // until the whole statement ends, so it outlasts the store call.
                    return answer(s.record_use(a.id, a.kind, a.search.value_or("")));
                  }),
      on_database("store.reset_ranking", read_id,
                  [](const Id& a, PromptStore& s) { return answer(s.reset_ranking(a.id)); }),
      on_database("store.list_versions", read_prompt_id,
                  [](const PromptId& a, PromptStore& s) { return answer(s.list_versions(a.prompt_id)); }),
      on_database("store.restore_version", read_version_of,
                  [](const VersionOf& a, PromptStore& s) { return answer(s.restore_version(a.prompt_id, a.number)); }),
      on_database("store.mark_version", read_mark_version,
                  [](const MarkVersion& a, PromptStore& s) {
                    // A mark without a name reaches the store as an empty name, just as an
                    // explicit "" does.
                    return answer(s.mark_version(a.prompt_id, a.number, a.name.value_or("")));
                  }),
      on_database("store.list_prompt_tags", read_prompt_id,
                  [](const PromptId& a, PromptStore& s) { return answer(s.list_prompt_tags(a.prompt_id)); }),
      on_database("store.list_tags_in_use", no_arguments,
                  [](NoArguments, PromptStore& s) { return answer(s.list_tags_in_use()); }),
      on_database("store.search_tags", read_search_text,
                  [](const SearchText& a, PromptStore& s) { return answer(s.search_tags(a.text)); }),
      on_database("store.get_or_create_tag", read_name,
                  [](const Name& a, PromptStore& s) { return answer(s.get_or_create_tag(a.name)); }),
      on_database(
          "store.add_tag_to_prompt", read_prompt_tag,
          [](const PromptTag& a, PromptStore& s) { return answer(s.add_tag_to_prompt(a.prompt_id, a.tag_id)); }),
      on_database(
          "store.remove_tag_from_prompt", read_prompt_tag,
          [](const PromptTag& a, PromptStore& s) { return answer(s.remove_tag_from_prompt(a.prompt_id, a.tag_id)); }),
      on_database("store.list_collections", no_arguments,
                  [](NoArguments, PromptStore& s) { return answer(s.list_collections()); }),
      on_database("store.create_collection", read_name,
                  [](const Name& a, PromptStore& s) { return answer(s.create_collection(a.name)); }),
      on_database("store.rename_collection", read_id_name,
                  [](const IdName& a, PromptStore& s) { return answer(s.rename_collection(a.id, a.name)); }),
      on_database("store.delete_collection", read_id,
                  [](const Id& a, PromptStore& s) { return answer(s.delete_collection(a.id)); }),
  };
}

}  // namespace corvella
