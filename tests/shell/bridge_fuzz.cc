// A random-input run of the bridge's message handling: mutated and generated
// messages from every window, for CORVELLA_FUZZ_SECONDS (default 3). It fails
// on a crash (the sanitizer build catches memory errors) and when a message
// that carries a numeric id goes unanswered. Hostile messages (deep nesting,
// lone surrogates, huge strings, text broken after the id) keep their id
// intact at the front and must each be answered exactly once.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <map>
#include <string>
#include <vector>

#include "shell/bridge/bridge_message.h"

#include "platform/headless/headless_platform.h"
#include "shell/app/application.h"

namespace {

const std::vector<std::string> kSeeds = {
    R"({"id":1,"cmd":"hide_spotlight","args":{}})",
    R"({"id":2,"cmd":"set_autostart","args":{"enabled":true}})",
    R"({"id":3,"cmd":"paste_to_active_app","args":{"text":"hello"}})",
    R"({"id":4,"cmd":"store.list_prompts","args":{"search":"a%_","collection_id":null,"tag_ids":[1,2]}})",
    R"({"id":5,"cmd":"store.create_prompt","args":{"title":"t","body":"b","collection_id":1}})",
    R"({"id":6,"cmd":"store.update_prompt","args":{"id":1,"title":"x","body":"y"}})",
    R"({"id":7,"cmd":"window.set_size","args":{"width":900,"height":960}})",
    R"({"id":8,"cmd":"window.set_background_color","args":{"red":0,"green":0,"blue":0,"alpha":0}})",
    R"({"id":9,"cmd":"clipboard.write_text","args":{"text":"\u0000\ud83d\ude00"}})",
    R"({"id":10,"cmd":"open_new_prompt"})",
    R"({"id":11,"cmd":"store.get_or_create_tag","args":{"name":"  Tag  "}})",
    R"({"id":12,"cmd":"window.label"})",
};
const std::vector<std::string> kLabels = {"main", "popover", "settings", "spotlight", "nobody"};
const std::vector<std::string> kTokens = {"{", "}", "[", "]", ",", ":", "\"", "\\", "null", "true", "-1",
                                          "1e309", "18446744073709551616", "\"id\"", "\"cmd\"", "\"args\"",
                                          "\xff", "\xc3", "\u2028", "0.5"};

// A close request on these two only hides them, so their pages always exist
// and every call from them must be answered; the others may be closed by a
// fuzzed window.close.
bool always_open(const std::string& label) { return label == "main" || label == "settings"; }

std::string mutate(std::string text, std::mt19937_64& random) {
  const int edits = 1 + static_cast<int>(random() % 4);
  for (int i = 0; i < edits; ++i) {
    const std::size_t at = text.empty() ? 0 : random() % (text.size() + 1);
    switch (random() % 5) {
      case 0:  // flip a byte
        if (!text.empty()) text[at % text.size()] = static_cast<char>(random());
        break;
      case 1:  // insert a token
        text.insert(at, kTokens[random() % kTokens.size()]);
        break;
      case 2:  // cut
        text.erase(at, random() % 8);
        break;
      case 3:  // duplicate a slice
        text.insert(at, text.substr(random() % (text.size() + 1), random() % 16));
        break;
      default:  // truncate
        text.resize(at);
    }
  }
  return text;
}


// Ids of hostile messages: far from the seeds' ids, so a mutated seed is unlikely to reuse one.
constexpr std::int64_t kHostileIdBase = 1'000'000'000;

std::string nesting(std::size_t levels, std::mt19937_64& random) {
  std::string open, close;
  open.reserve(levels * 5);
  for (std::size_t i = 0; i < levels; ++i) {
    if (random() % 2) {
      open += "[";
      close += "]";
    } else {
      open += "{\"a\":";
      close += "}";
    }
  }
  std::reverse(close.begin(), close.end());
  return open + "1" + close;
}

std::string surrogates(std::mt19937_64& random) {
  static const std::vector<std::string> kPieces = {"\\ud800", "\\udfff", "\\ud83d\\ude00", "\\ude00\\ud83d", "x",
                                                   "\\\\ud800", "\\u0000", "\\uDBFF", "\\"};
  std::string text;
  const int count = 1 + static_cast<int>(random() % 8);
  for (int i = 0; i < count; ++i) text += kPieces[random() % kPieces.size()];
  return text;
}

// The part after `{"id":N,` of a hostile message.
std::string hostile_tail(std::mt19937_64& random) {
  switch (random() % 5) {
    case 0: {  // nesting around the limit, or far past it
      const std::size_t levels = random() % 3 == 0 ? 1 + random() % 200000 : 1 + random() % 64;
      return "\"cmd\":\"store.create_prompt\",\"args\":{\"title\":" + nesting(levels, random) + "}}";
    }
    case 1:
      return "\"cmd\":\"store.create_prompt\",\"args\":{\"title\":\"" + surrogates(random) + "\",\"body\":\"" +
             surrogates(random) + "\",\"collection_id\":null}}";
    case 2:  // a long string, well inside the message limit
      return "\"cmd\":\"clipboard.write_text\",\"args\":{\"text\":\"" + std::string(random() % (2 << 20), 'z') + "\"}}";
    case 3:  // a value nested deeply before the command
      return "\"args\":" + nesting(1 + random() % 100000, random) + ",\"cmd\":\"hide_spotlight\"}";
    default: {  // anything after the id, broken (the seed's own id cut off)
      const std::string& seed = kSeeds[random() % kSeeds.size()];
      return mutate(seed.substr(seed.find(',') + 1), random);
    }
  }
}

}  // namespace

int main() {
  const char* seconds_env = std::getenv("CORVELLA_FUZZ_SECONDS");
  const int seconds = seconds_env ? std::atoi(seconds_env) : 3;
  // Most fuzzed messages are dropped with a diagnostic; keep the log readable.
  if (!std::freopen("/dev/null", "w", stderr)) return 1;
  const auto home = std::filesystem::temp_directory_path() / ("corvella-fuzz-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home);

  corvella::platform::HeadlessPlatform platform;
  {
    corvella::Application app(platform, corvella::Environment{[&](std::string_view name) -> std::optional<std::string> {
                                 if (name == "HOME") return home.string();
                                 return std::nullopt;
                               }});
    if (!app.build()) {
      std::fprintf(stderr, "cannot build the application\n");
      return 1;
    }
    platform.start(app.hooks());
    platform.drain();

    std::mt19937_64 random(std::random_device{}());
    std::map<std::int64_t, std::size_t> expected;  // id -> calls that must be answered
    std::map<std::int64_t, bool> hostile;          // ids answered exactly once
    std::size_t sent = 0;
    auto send_hostile = [&](const std::string& label, const std::string& tail) {
      const std::int64_t id = kHostileIdBase + static_cast<std::int64_t>(sent);
      platform.deliver_page_message(label, "{\"id\":" + std::to_string(id) + "," + tail);
      // A mutation that wrote a second "id" key makes that one the call's id.
      if (always_open(label) && tail.find("\"id\"") == std::string::npos) {
        ++expected[id];
        hostile[id] = true;
      }
      ++sent;
    };
    // Once per run: a message over the size limit.
    send_hostile("main", "\"cmd\":\"store.create_prompt\",\"args\":{\"title\":\"" +
                             std::string(corvella::kMaxMessageBytes, 'h') + "\",\"body\":\"\"}}");
    platform.drain();  // its copies take a while on a busy machine; not out of the random run's time
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      const std::string& label = kLabels[random() % kLabels.size()];
      if (random() % 4 == 0) {
        send_hostile(label, hostile_tail(random));
      } else {
        std::string text = mutate(kSeeds[random() % kSeeds.size()], random);
        auto parsed = nlohmann::json::parse(text, nullptr, false);
        if (always_open(label) && parsed.is_object() && parsed.contains("id") &&
            (parsed["id"].is_number_integer() || parsed["id"].is_number_unsigned())) {
          ++expected[parsed["id"].is_number_unsigned() ? static_cast<std::int64_t>(parsed["id"].get<std::uint64_t>())
                                                        : parsed["id"].get<std::int64_t>()];
        }
        platform.deliver_page_message(label, text);
        ++sent;
      }
      if (sent % 64 == 0) platform.drain();
    }
    // Wait for the database worker's answers, with a deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::map<std::int64_t, std::size_t> answered;
    auto all_answered = [&] {
      for (const auto& [id, count] : expected) {
        if (answered[id] < count) return false;
      }
      return true;
    };
    while (std::chrono::steady_clock::now() < deadline) {
      platform.drain();
      answered.clear();
      for (const auto& [label, message] : platform.sent_messages()) {
        auto answer = nlohmann::json::parse(message);
        if (!always_open(label) || !answer.contains("id")) continue;
        const auto& id = answer["id"];
        ++answered[id.is_number_unsigned() ? static_cast<std::int64_t>(id.get<std::uint64_t>()) : id.get<std::int64_t>()];
      }
      if (all_answered()) break;
      platform.wait_for_task(std::chrono::milliseconds(100));
    }
    std::size_t expected_total = 0, missing = 0, repeated = 0;
    for (const auto& [id, count] : expected) {
      expected_total += count;
      if (answered[id] < count) missing += count - answered[id];
      if (hostile.count(id) && answered[id] > 1) ++repeated;
    }
    std::printf("bridge fuzz: %zu messages in %d s, %zu hostile, %zu answerable, %zu unanswered, %zu answered twice\n",
                sent, seconds, hostile.size(), expected_total, missing, repeated);
    if (missing != 0 || repeated != 0) {
      std::fprintf(stderr, "every answerable message must be answered exactly once\n");
      return 1;
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return 0;
}
