/*
 * Forwards the store's version operations to the free functions of the same names, on the store's
 * connection. The store:: qualifier is required: inside a member, the bare name would find the
 * member itself.
 */
#include "store/prompt_store.h"

namespace corvella::store {

Result<std::vector<Version>> PromptStore::list_versions(std::int64_t prompt_id) {
  return store::list_versions(database_, prompt_id);
}

Result<Version> PromptStore::get_version(std::int64_t prompt_id, std::int64_t number) {
  return store::get_version(database_, prompt_id, number);
}

Status PromptStore::restore_version(std::int64_t prompt_id, std::int64_t number) {
  return store::restore_version(database_, prompt_id, number);
}

Status PromptStore::mark_version(std::int64_t prompt_id, std::int64_t number, std::string_view name) {
  return store::mark_version(database_, prompt_id, number, name);
}

}  // namespace corvella::store
