// Writes to a migrated database until it is killed, printing one line per
// committed write: "keep <id>" for a prompt that stays, "scratch <id>" for one
// it will purge, "update <id>" and "purge <id>".
#include <cstdio>

#include "store/database.h"
#include "store/prompt_store.h"

int main(int argc, char** argv) {
  using namespace corvella::store;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <database file>\n", argv[0]);
    return 2;
  }
  auto database = Database::open(argv[1]);
  if (!database) {
    std::fprintf(stderr, "%s\n", database.error().message.c_str());
    return 1;
  }
  PromptStore store(*database);
  auto tag = store.get_or_create_tag("loop");
  if (!tag) return 1;
  const auto report = [](const char* what, std::int64_t id) {
    std::printf("%s %lld\n", what, static_cast<long long>(id));
    std::fflush(stdout);
  };
  const std::string body(1500, 'w');
  for (long round = 0;; ++round) {
    auto kept = store.create_prompt("keep", body, std::nullopt);
    if (!kept) return 1;
    report("keep", *kept);
    if (!store.update_prompt(*kept, "keep", body + std::to_string(round), CollectionUpdate::keep())) return 1;
    report("update", *kept);
    auto scratch = store.create_prompt("scratch", body, std::nullopt);
    if (!scratch) return 1;
    report("scratch", *scratch);
    if (!store.add_tag_to_prompt(*scratch, *tag)) return 1;
    if (!store.purge_prompt(*scratch)) return 1;
    report("purge", *scratch);
  }
}
