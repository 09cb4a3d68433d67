/*
 * Decides whether the trusted comment of a verified signature belongs to the release a manifest
 * offers. The comment is read left to right as prefix, version and file name; version and name
 * must match the manifest's release, and the version must then beat the running one. The first
 * mismatch ends the check with an error.
 */
#include "updater/release_binding.h"

namespace corvella::updater {

namespace {

constexpr std::string_view kProduct = "Corvella ";

}  // namespace

std::string release_comment(std::string_view version, std::string_view file_name) {
  return std::string(kProduct) + std::string(version) + " " + std::string(file_name);
}

std::string archive_file_name(std::string_view url) {
  // The query goes first, since a slash inside it would mislead the search below:
  // "a/app.zip?x=b/c" gives "app.zip".
  url = url.substr(0, url.find_first_of("?#"));
  const auto slash = url.rfind('/');
  return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

Status check_release_binding(std::string_view comment, const Release& release, const Version& current) {
  const std::string unbound = "the signature does not name this release (its comment is \"" + std::string(comment) +
                              "\", expected \"" + release_comment(release.version, archive_file_name(release.url)) +
                              "\")";
  if (comment.substr(0, kProduct.size()) != kProduct) return Error{unbound};
  comment.remove_prefix(kProduct.size());
  const auto space = comment.find(' ');
  if (space == std::string_view::npos) return Error{unbound};
  auto signed_version = parse_version(comment.substr(0, space));
  if (!signed_version) return Error{unbound};
  // Parsed versions are compared, not text, so a signed "v1.2.0" matches a parsed 1.2.0.
  if (compare(*signed_version, release.parsed) != 0) {
    return Error{"the download is signed as version " + std::string(comment.substr(0, space)) +
                 ", not the manifest's " + release.version};
  }
  if (comment.substr(space + 1) != archive_file_name(release.url)) {
    return Error{"the download is signed as " + std::string(comment.substr(space + 1)) + ", not " +
                 archive_file_name(release.url)};
  }
  if (compare(*signed_version, current) <= 0) {
    return Error{"the download is version " + release.version + ", which is not newer than this one"};
  }
  return {};
}

}  // namespace corvella::updater
