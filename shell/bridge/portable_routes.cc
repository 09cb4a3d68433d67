/*
 * Offers the page a file dialog and the export and import of the library as separate calls. The
 * dialog route only answers with the chosen paths and touches no library data; the export and
 * import routes receive paths as plain arguments. Each reader refuses bad arguments before a job
 * exists, so the dialog code and the handlers rely on those checks. The dialog is started on the
 * main thread, while export and import run on the database worker with the store.
 */
#include "shell/bridge/portable_routes.h"

#include "store/portable/portable.h"
#include "store/prompt_store.h"

namespace corvella {

namespace {

namespace portable = store::portable;
using Json = nlohmann::json;

struct ChooseArgs {
  std::string purpose;  // import, export_json or export_markdown
  std::optional<std::string> name;
};

Result<ChooseArgs> read_choose(const ArgumentReader& args) {
  // When a reading fails, `read` holds that error: the purpose is not looked at and the error is
  // returned below as it is.
  auto read = read_into<ChooseArgs>(args.text("purpose"), args.optional_text("name"));
  if (read && read->purpose != "import" && read->purpose != "export_json" && read->purpose != "export_markdown") {
    return args.refuse("purpose must be import, export_json or export_markdown, not '" + read->purpose + "'");
  }
  return read;
}

// Relies on read_choose having checked the purpose: the last branch takes whatever is neither
// "import" nor "export_json" as the Markdown export. A purpose added to the reader needs its own
// branch here, or it opens the folder dialog.
platform::PathDialog dialog_for(const ChooseArgs& args, const std::string& label) {
  platform::PathDialog dialog;
  dialog.parent_label = label;
  // Used by the JSON export alone, where the name "Team" suggests "Team.json" and a missing one
  // "Corvella library.json".
  const std::string name = args.name.value_or("Corvella library");
  if (args.purpose == "import") {
    dialog.kind = platform::PathChoice::open_files;
    dialog.title = "Import Prompts";
    dialog.accept_label = "Import";
    dialog.filters = {{"Prompts (JSON, Markdown, text)", {"*.json", "*.md", "*.markdown", "*.txt"}},
                      {"All files", {"*"}}};
  } else if (args.purpose == "export_json") {
    dialog.kind = platform::PathChoice::save_file;
    dialog.title = "Export as JSON";
    dialog.accept_label = "Export";
    dialog.suggested_name = name + ".json";
    dialog.filters = {{"JSON documents", {"*.json"}}};
  } else {
    // A folder is asked for here and a file for JSON, matching what export_library hands to each
    // exporter as `path`.
    dialog.kind = platform::PathChoice::choose_folder;
    dialog.title = "Export as Markdown: choose a folder";
    dialog.accept_label = "Export";
  }
  return dialog;
}

struct ExportArgs {
  std::string format;  // json or markdown
  std::string path;
  std::optional<std::int64_t> collection_id;
};

Result<ExportArgs> read_export(const ArgumentReader& args) {
  auto read = read_into<ExportArgs>(args.text("format"), args.text("path"), args.optional_integer("collection_id"));
  // The format is checked before the path, so a call with both wrong is refused for its format.
  if (read && read->format != "json" && read->format != "markdown") {
    return args.refuse("format must be json or markdown, not '" + read->format + "'");
  }
  if (read && read->path.empty()) return args.refuse("path is empty");
  return read;
}

CommandResult export_library(const ExportArgs& args, store::PromptStore& store) {
  portable::Scope scope;
  scope.collection_id = args.collection_id;
  const std::filesystem::path target(args.path);
  // read_export lets through "json" and "markdown" only, so whatever is not JSON here is Markdown.
  // Both branches answer the same shape, for example {"path": "/tmp/a.json", "count": 12}.
  if (args.format == "json") {
    auto count = portable::export_json_file(store.database(), scope, target);
    if (!count) return count.error();
    return Json{{"path", target.string()}, {"count", *count}};
  }
  auto written = portable::export_markdown(store.database(), scope, target);
  if (!written) return written.error();
  return Json{{"path", target.string()}, {"count", *written}};
}

struct ImportArgs {
  std::vector<std::string> paths;
};

CommandResult import_library(const ImportArgs& args, store::PromptStore& store) {
  // The page's strings become filesystem paths one by one, in their order. An empty list is passed
  // on too, as nothing here refuses it.
  auto report = portable::import_paths(store.database(),
                                       std::vector<std::filesystem::path>(args.paths.begin(), args.paths.end()));
  if (!report) return report.error();
  return portable::to_json(*report);
}

}  // namespace

// The dialog handler keeps a reference to `platform`, so the platform must outlive the returned
// routes.
std::vector<Route> portable_routes(platform::Platform& platform) {
  return {
      route<Executor::main_later>("choose_library_files", read_choose,
                                  [&platform](const ChooseArgs& args, const std::string& label, Reply reply) {
                                    // `args` and `label` are used only while the dialog is
                                    // described. `reply` is copied into the callback because the
                                    // choice may arrive after this handler has returned.
                                    platform.choose_paths(dialog_for(args, label),
                                                          [reply](std::vector<std::filesystem::path> chosen) {
                                                            // Starts as an array so that an empty choice answers
                                                            // {"paths": []}; a default Json would answer null.
                                                            Json paths = Json::array();
                                                            for (const auto& path : chosen) paths.push_back(path.string());
                                                            reply(Json{{"paths", std::move(paths)}});
                                                          });
                                  }),
      route<Executor::database>("store.export_library", read_export, export_library),
      route<Executor::database>(
          "store.import_library",
          [](const ArgumentReader& args) { return read_into<ImportArgs>(args.text_list("paths")); }, import_library),
  };
}

}  // namespace corvella
