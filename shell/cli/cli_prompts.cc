/*
 * Carries out the list, show, add and copy commands against an open Session. Each one stops at the
 * first failing store call and hands its message to Session::fail, whose status it returns; on
 * success it prints to session.out and returns 0. Adding groups its writes into one transaction,
 * so a prompt never appears without its tags or collection. Copying writes to the library only
 * after the clipboard step has succeeded.
 */
#include "shell/cli/cli_prompts.h"

#include <ctime>
#include <iostream>
#include <iterator>

#include "common/utf8.h"
#include "placeholders/template.h"
#include "shell/cli/cli_output.h"
#include "store/limits.h"
#include "store/trim.h"

namespace corvella::cli {

namespace {

// Runs the steps in one transaction that waits for the app's writes and
// keeps them out until it ends: all or nothing.
Status in_transaction(store::Database& database, const std::function<Status()>& steps) {
  // BEGIN IMMEDIATE takes the write lock up front, so what the steps read cannot be changed by
  // another writer before they write.
  if (auto begun = database.execute_script("BEGIN IMMEDIATE"); !begun) return begun;
  Status done = steps();
  if (done) done = database.execute_script("COMMIT");
  // Reached when a step or the COMMIT itself fails. SQLite ends the transaction on its own after
  // some errors, and a ROLLBACK would then fail, hence the autocommit check. The ROLLBACK's own
  // result is dropped so that the first error is the one reported.
  if (!done && !database.in_autocommit()) (void)database.execute_script("ROLLBACK");
  return done;
}

std::tm local_now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's struct, where localtime would hand back a shared static buffer.
  localtime_r(&now, &local);
  return local;
}

}  // namespace

int Session::fail(const std::string& message) const {
  err << "corvella: " << message << "\n";
  return kFailureStatus;
}

int run_list(Session& session, const ListCommand& command) {
  std::optional<std::int64_t> collection;
  if (command.collection) {
    auto found = find_collection(session.store, *command.collection);
    if (!found) return session.fail(found.error().message);
    collection = *found;
  }
  // Unset means no filter by tag; a tag that cannot be found ends the command instead of listing
  // everything.
  std::optional<std::vector<std::int64_t>> tags;
  if (command.tag) {
    auto found = find_tag(session.database, *command.tag);
    if (!found) return session.fail(found.error().message);
    tags = std::vector<std::int64_t>{*found};
  }
  auto prompts = session.store.list_prompts(command.search, collection, tags);
  if (!prompts) return session.fail(prompts.error().message);
  // Details are gathered for the whole list before anything is printed, so a failure part way
  // leaves no partial output.
  std::vector<PromptDetails> listed;
  listed.reserve(prompts->size());
  for (store::Prompt& prompt : *prompts) {
    auto details = add_details(session.store, std::move(prompt));
    if (!details) return session.fail(details.error().message);
    listed.push_back(std::move(*details));
  }
  if (command.json) {
    nlohmann::json array = nlohmann::json::array();
    for (const PromptDetails& details : listed) array.push_back(prompt_json(details));
    session.out << json_text(array) << "\n";
    return 0;
  }
  const std::size_t width = listed.empty() ? 1 : std::to_string(listed.front().prompt.id).size();
  std::size_t id_width = width;
  // The column is as wide as the longest id: ids 7 and 120 give a width of 3.
  for (const PromptDetails& details : listed) id_width = std::max(id_width, std::to_string(details.prompt.id).size());
  for (const PromptDetails& details : listed) session.out << list_line(details, id_width) << "\n";
  return 0;
}

int run_show(Session& session, const ShowCommand& command) {
  auto details = read_details(session.store, command.id);
  if (!details) return session.fail(details.error().message);
  // JSON wins when both flags are set.
  if (command.json) {
    session.out << json_text(prompt_json(*details)) << "\n";
  } else if (command.body_only) {
    // The body goes out byte for byte with no line feed added, so it can be piped or redirected
    // unchanged.
    session.out << details->prompt.body;
  } else {
    session.out << detail_text(*details);
  }
  return 0;
}

int run_add(Session& session, const AddCommand& command) {
  // Standard input is read to its end before the transaction begins, so a slow pipe does not hold
  // the write lock.
  const std::string body{std::istreambuf_iterator<char>(session.in), std::istreambuf_iterator<char>()};
  if (session.in.bad()) return session.fail("cannot read the body from standard input");
  if (auto invalid = first_invalid_utf8(command.title)) return session.fail("the title is not UTF-8 text");
  if (auto invalid = first_invalid_utf8(body)) {
    // The offset counts from 0 and the message from 1: a bad first byte is reported as byte 1.
    return session.fail("the body is not UTF-8 text (byte " + std::to_string(*invalid + 1) + ")");
  }
  if (auto sizes = store::check_prompt_sizes(command.title, body); !sizes) return session.fail(sizes.error().message);
  // The store names a blank new collection "New collection", as the library
  // window's button does; a name typed here is meant as given.
  if (command.collection && store::trim_white_space(*command.collection).empty()) {
    return session.fail("the prompt was not added: Collection name is empty");
  }
  std::int64_t id = 0;
  // The collection lookup runs inside the transaction too, so no other writer can create the same
  // name between the check and the creation.
  Status added = in_transaction(session.database, [&]() -> Status {
    std::optional<std::int64_t> collection;
    if (command.collection) {
      auto found = find_collection(session.store, *command.collection);
      if (found) {
        collection = *found;
      } else {
        // A name no collection has is a new collection; a name several have stays an error.
        auto none = session.store.list_collections();
        if (!none) return none.error();
        for (const auto& existing : *none) {
          if (existing.name == *command.collection) return found.error();
        }
        auto created = session.store.create_collection(*command.collection);
        if (!created) return created.error();
        collection = *created;
      }
    }
    auto created = session.store.create_prompt(command.title, body, collection);
    if (!created) return created.error();
    id = *created;
    // A name given twice resolves through get_or_create_tag both times; an error on any tag undoes
    // the prompt and a newly created collection as well.
    for (const std::string& name : command.tags) {
      auto tag = session.store.get_or_create_tag(name);
      if (!tag) return tag.error();
      if (auto linked = session.store.add_tag_to_prompt(id, *tag); !linked) return linked;
    }
    return {};
  });
  if (!added) return session.fail("the prompt was not added: " + added.error().message);
  if (command.json) {
    auto details = read_details(session.store, id);
    if (!details) return session.fail(details.error().message);
    session.out << json_text(prompt_json(*details)) << "\n";
  } else {
    session.out << "Added prompt " << id << "\n";
  }
  return 0;
}

int run_copy(Session& session, const CopyCommand& command) {
  auto details = read_details(session.store, command.id);
  if (!details) return session.fail(details.error().message);
  if (details->trashed_at) {
    return session.fail("prompt " + std::to_string(command.id) + " is in the trash; restore it in the library window first");
  }
  const std::string body = details->prompt.body;
  const bool raw = command.raw;
  const std::tm now = local_now();
  // The callback holds its own copies of the body, the flag and the time, so it does not depend on
  // this function's locals when keep_clipboard calls it. Raw text skips expansion, and its
  // placeholders are copied as written.
  auto make_text = [body, raw, now](std::optional<std::string> clipboard) -> Result<std::string> {
    if (raw) return body;
    placeholders::Context context;
    // With nothing readable on the clipboard, the placeholder for it expands to empty text.
    context.clipboard = std::move(clipboard).value_or("");
    context.local_time = now;
    // Fill-ins take their defaults: a terminal command asks nothing.
    auto filled = placeholders::expand(body, context);
    if (!filled) return Error{filled.error().message + "; nothing was copied"};
    return std::move(filled->text);
  };
  if (auto copied = session.keep_clipboard(make_text); !copied) return session.fail(copied.error().message);
  // Marking comes last, so a failed expansion or a refused clipboard leaves the prompt unmarked.
  if (auto marked = session.store.mark_prompt_copied(command.id); !marked) return session.fail(marked.error().message);
  session.out << "Copied \"" << shown_title(details->prompt) << "\" to the clipboard\n";
  return 0;
}

}  // namespace corvella::cli
