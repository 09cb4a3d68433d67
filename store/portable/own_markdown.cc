#include "store/portable/own_markdown.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>

#include "store/portable/markdown_file.h"

namespace corvella::store::portable {
namespace {

constexpr std::string_view kOpening = "---\n";
constexpr std::string_view kClosing = "\n---\n";
constexpr std::size_t kChunkBytes = 8 * 1024;

// The file's front matter with both fences, or nothing when the head holds none.
std::optional<std::string> front_matter(int fd) {
  std::string head;
  while (head.size() < kOwnFrontMatterBytes) {
    const std::size_t at = head.size();
    head.resize(std::min(at + kChunkBytes, kOwnFrontMatterBytes));
    const ssize_t n = ::read(fd, head.data() + at, head.size() - at);
    if (n < 0 && errno == EINTR) {
      head.resize(at);
      continue;
    }
    if (n <= 0) return std::nullopt;
    head.resize(at + static_cast<std::size_t>(n));
    if (!std::string_view(head).starts_with(kOpening.substr(0, std::min(head.size(), kOpening.size())))) {
      return std::nullopt;
    }
    // The opening fence's line feed may close an empty front matter.
    const std::size_t closing = head.find(kClosing, kOpening.size() - 1);
    if (closing != std::string::npos) {
      head.resize(closing + kClosing.size());
      return head;
    }
  }
  return std::nullopt;
}

}  // namespace

bool is_exported_markdown(int folder, const std::string& name) {
  // Non-blocking: a FIFO planted under the name must not hold the export.
  const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status {};
  std::optional<std::string> head;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) head = front_matter(fd);
  ::close(fd);
  if (!head) return false;
  Result<PortablePrompt> prompt = read_markdown(*head, "");
  return prompt && prompt->body.empty() && write_markdown(*prompt) == *head;
}

}  // namespace corvella::store::portable
