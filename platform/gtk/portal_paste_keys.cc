#include "platform/gtk/portal_paste_keys.h"

#include <chrono>
#include <future>
#include <vector>

namespace corvella::platform {

namespace {

// Longer than the portal's own consent time box, which answers first.
constexpr auto kOpenWait = std::chrono::seconds(130);
constexpr auto kKeysWait = std::chrono::seconds(5);
constexpr auto kKeyStepWait = std::chrono::seconds(2);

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
  // One key at a time, each after the portal took the one before: sent
  // back to back, a client may see the V before the Ctrl has changed its
  // modifiers, and type a "v".
  auto taken = std::make_shared<std::promise<void>>();
  auto done = taken->get_future();
  auto queue = std::make_shared<std::vector<std::pair<int, bool>>>(std::move(keys));
  auto next = std::make_shared<std::function<void(std::size_t)>>();
  // Each pending key's callback holds the chain; the last one lets it go.
  *next = [this, queue, taken, weak = std::weak_ptr<std::function<void(std::size_t)>>(next)](std::size_t i) {
    if (i == queue->size()) {
      taken->set_value();
      return;
    }
    auto self = weak.lock();
    keyboard_.key((*queue)[i].first, (*queue)[i].second, [self, i](Status) { (*self)(i + 1); });
  };
  post_([next] { (*next)(0); });
  (void)done.wait_for(wait ? kKeysWait : kKeyStepWait);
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
