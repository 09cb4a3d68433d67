// A random-input run of the bridge's message handling: mutated and generated
// messages from every window, for CORVELLA_FUZZ_SECONDS (default 3). It fails
// on a crash (the sanitizer build catches memory errors) and when a message
// that carries a numeric id goes unanswered.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "platform/headless/headless_platform.h"
#include "shell/application.h"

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
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::size_t sent = 0, expected_answers = 0;
    while (std::chrono::steady_clock::now() < end) {
      std::string text = mutate(kSeeds[random() % kSeeds.size()], random);
      const std::string& label = kLabels[random() % kLabels.size()];
      auto parsed = nlohmann::json::parse(text, nullptr, false);
      if (always_open(label) && parsed.is_object() && parsed.contains("id") &&
          (parsed["id"].is_number_integer() || parsed["id"].is_number_unsigned())) {
        ++expected_answers;
      }
      platform.deliver_page_message(label, text);
      ++sent;
      if (sent % 64 == 0) platform.drain();
    }
    // Wait for the database worker's answers, with a deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::size_t answers = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      platform.drain();
      answers = 0;
      for (const auto& [label, message] : platform.sent_messages()) {
        if (always_open(label) && nlohmann::json::parse(message).contains("id")) ++answers;
      }
      if (answers >= expected_answers) break;
      platform.wait_for_task(std::chrono::milliseconds(100));
    }
    std::printf("bridge fuzz: %zu messages in %d s, %zu answerable, %zu answered\n", sent, seconds,
                expected_answers, answers);
    if (answers != expected_answers) {
      std::fprintf(stderr, "every answerable message must be answered exactly once\n");
      return 1;
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return 0;
}
