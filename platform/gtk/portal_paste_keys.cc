#include "platform/gtk/portal_paste_keys.h"

#include <chrono>
#include <future>
#include <vector>

namespace corvella::platform {

namespace {

// Longer than the portal's own consent time box, which answers first.
constexpr auto kOpenWait = std::chrono::seconds(130);
constexpr auto kKeysWait = std::chrono::seconds(5);

}  // namespace

Result<std::unique_ptr<PortalPasteKeys>> PortalPasteKeys::open(Post post, PortalKeyboard& keyboard,
                                                               GDBusConnection* bus) {
  if (!bus) return Error{"there is no session bus to reach the desktop portal"};
  auto ready = std::make_shared<std::promise<Status>>();
  auto answer = ready->get_future();
  post([&keyboard, bus, ready] { keyboard.ensure(bus, [ready](Status status) { ready->set_value(std::move(status)); }); });
  if (answer.wait_for(kOpenWait) != std::future_status::ready) {
    return Error{"the desktop portal did not start keyboard control in time"};
  }
  if (auto status = answer.get(); !status) return status.error();
  return std::unique_ptr<PortalPasteKeys>(new PortalPasteKeys(std::move(post), keyboard));
}

void PortalPasteKeys::send(std::vector<std::pair<int, bool>> keys, bool wait) {
  auto taken = std::make_shared<std::promise<void>>();
  auto done = taken->get_future();
  post_([this, keys = std::move(keys), taken] {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const bool last = i + 1 == keys.size();
      keyboard_.key(keys[i].first, keys[i].second,
                    last ? std::function<void(Status)>([taken](Status) { taken->set_value(); }) : nullptr);
    }
  });
  if (wait) (void)done.wait_for(kKeysWait);
}

void PortalPasteKeys::down() { send({{evdev::kLeftControl, true}, {evdev::kV, true}}, false); }

void PortalPasteKeys::up() { send({{evdev::kV, false}, {evdev::kLeftControl, false}}, true); }

void PortalPasteKeys::left(int times) {
  std::vector<std::pair<int, bool>> keys;
  for (int i = 0; i < times; ++i) {
    keys.emplace_back(evdev::kLeft, true);
    keys.emplace_back(evdev::kLeft, false);
  }
  if (!keys.empty()) send(std::move(keys), true);
}

}  // namespace corvella::platform
