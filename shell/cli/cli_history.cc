/*
 * Runs the commands that list a prompt's earlier versions, show one of them or put one back. Each
 * asks the session's store, turns a failure into a message that names the prompt, and writes the
 * result to the session's output. Text meant for a person passes through terminal_text, while JSON
 * and a bare body skip it.
 */
#include "shell/cli/cli_history.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "shell/cli/cli_output.h"
#include "store/versions.h"

namespace corvella::cli {

namespace {

std::string one_line(std::string_view text) { return terminal_text(text, TextShape::one_line); }

// The version's title as the lists show a prompt's.
std::string version_title(const store::Version& version) {
  // shown_title works from a Prompt's title and body, so a temporary one carries the version's two
  // fields.
  store::Prompt shown;
  shown.title = version.title;
  shown.body = version.body;
  return shown_title(shown);
}

std::string marked(const store::Version& version) {
  // Brings its own leading spaces, so a version without a mark leaves nothing at the end of its
  // line.
  return version.mark ? "  \"" + one_line(*version.mark) + "\"" : std::string();
}

// The store's message names neither the prompt nor where to look.
std::string version_error(const Error& error, std::int64_t id, std::int64_t number) {
  const std::string prompt = std::to_string(id);
  // Compared as a prefix, so a message that continues after the constant still matches. Messages
  // that match neither constant are passed on unchanged.
  if (error.message.starts_with(store::kVersionGoneMessage)) {
    return "prompt " + prompt + " has no version " + std::to_string(number) + " (see `corvella history " + prompt + "`)";
  }
  if (error.message == store::kPromptGoneMessage) return "there is no prompt " + prompt + " (see `corvella list`)";
  return error.message;
}

}  // namespace

int run_history(Session& session, const HistoryCommand& command) {
  auto versions = session.store.list_versions(command.id);
  // A listing asks for no particular version, so 0 merely fills the parameter.
  if (!versions) return session.fail(version_error(versions.error(), command.id, 0));
  if (command.json) {
    session.out << json_text(nlohmann::json(*versions)) << "\n";
    return 0;
  }
  if (versions->empty()) {
    session.out << "Prompt " << command.id << " has no earlier versions\n";
    return 0;
  }
  // The list is newest first, so its first number is the largest and sets the column width: with
  // 12 in front, 3 is printed as " 3".
  const std::size_t width = std::to_string(versions->front().number).size();
  for (const store::Version& version : *versions) {
    std::string number = std::to_string(version.number);
    // The min keeps the unsigned subtraction from wrapping if a number were wider than the first.
    number.insert(0, width - std::min(width, number.size()), ' ');
    session.out << number << "  " << one_line(version.saved_at) << "  " << version_title(version)
                << marked(version) << "\n";
  }
  return 0;
}

int run_show_version(Session& session, const ShowCommand& command) {
  // Dereferenced without a check: callers must come here only when the command carries a version.
  const std::int64_t number = *command.version;
  auto version = session.store.get_version(command.id, number);
  if (!version) return session.fail(version_error(version.error(), command.id, number));
  if (command.json) {
    session.out << json_text(nlohmann::json(*version)) << "\n";
    return 0;
  }
  if (command.body_only) {
    // Written exactly as stored, with no newline added, so redirected output equals the body.
    session.out << version->body;
    return 0;
  }
  std::string text = "Prompt: " + std::to_string(command.id) + "\n";
  text += "Version: " + std::to_string(number) + "\n";
  text += "Title: " + version_title(*version) + "\n";
  text += "Saved: " + one_line(version->saved_at) + "\n";
  text += "Replaced: " + one_line(version->replaced_at) + " (" +
          std::string(store::version_cause_name(version->cause)) + ")\n";
  if (version->mark) text += "Marked: " + one_line(*version->mark) + "\n";
  text += "\n" + terminal_text(version->body, TextShape::lines);
  // Ends the output with a newline without doubling one the body already has; an empty body gets
  // none.
  if (!version->body.empty() && version->body.back() != '\n') text += "\n";
  session.out << text;
  return 0;
}

int run_restore_version(Session& session, const RestoreVersionCommand& command) {
  if (auto restored = session.store.restore_version(command.id, command.number); !restored) {
    return session.fail(version_error(restored.error(), command.id, command.number));
  }
  session.out << "Restored version " << command.number << " of prompt " << command.id
              << "; the text it replaced is kept as a version\n";
  return 0;
}

}  // namespace corvella::cli
