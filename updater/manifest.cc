/*
 * Turns manifest JSON into a Release for one platform key. parse_manifest reads the shared fields
 * first, of which only the version is mandatory, then has take_entry fill in url and signature
 * from a platform entry or from the top level.
 */
#include "updater/manifest.h"

#include <nlohmann/json.hpp>

namespace corvella::updater {

namespace {

// A field of another type counts as absent, so a numeric "notes" is dropped rather than failing
// the manifest.
std::optional<std::string> text_field(const nlohmann::json& object, const char* name) {
  auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// Both url and signature, as texts, or nothing.
bool take_entry(const nlohmann::json& entry, Release& release) {
  if (!entry.is_object()) return false;
  auto url = text_field(entry, "url");
  auto signature = text_field(entry, "signature");
  if (!url || !signature) return false;
  // Written only once both are found, so an incomplete entry leaves nothing behind for the next
  // candidate.
  release.url = *url;
  release.signature = *signature;
  return true;
}

}  // namespace

Result<Release> parse_manifest(std::string_view json_text, std::string_view key) {
  const nlohmann::json doc = nlohmann::json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return Error{"the update manifest is not valid JSON"};
  if (!doc.is_object()) return Error{"the update manifest is not a JSON object"};
  Release release;
  auto version = text_field(doc, "version");
  if (!version) return Error{"the update manifest has no version"};
  auto parsed = parse_version(*version);
  if (!parsed) return Error{"the update manifest's version: " + parsed.error().message};
  release.version = *version;
  release.parsed = std::move(*parsed);
  release.notes = text_field(doc, "notes");
  release.pub_date = text_field(doc, "pub_date");

  // A platforms object rules out the top-level fallback: without a usable entry the manifest
  // fails, even if it has its own url and signature.
  if (auto platforms = doc.find("platforms"); platforms != doc.end() && platforms->is_object()) {
    for (const std::string& candidate : {std::string(key) + "-app", std::string(key)}) {
      auto entry = platforms->find(candidate);
      if (entry != platforms->end() && take_entry(*entry, release)) return release;
    }
    return Error{"the update manifest has no entry for " + std::string(key)};
  }
  if (take_entry(doc, release)) return release;
  return Error{"the update manifest has no platforms and no url and signature"};
}

}  // namespace corvella::updater
