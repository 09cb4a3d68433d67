/*
 * Builds the table of routes through which a page controls its own window and writes to the
 * clipboard. Each route joins a name, a reader that checks the arguments and a handler that gets
 * the checked value with the calling window's label, so a page cannot name another window here.
 * All handlers run on the main thread; apart from the label route, they call the platform and
 * answer null or an error.
 */
#include "shell/bridge/window_routes.h"

#include <cmath>

namespace corvella {

namespace {

struct Size {
  double width;
  double height;
};

struct Color {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
  std::uint8_t alpha;
};

struct Text {
  std::string text;
};

Result<Size> read_size(const ArgumentReader& args) {
  auto size = read_into<Size>(args.number("width"), args.number("height"));
  if (!size) return size;
  // Written as a negated conjunction so that NaN, which fails every comparison, is refused as
  // well. The upper bound also keeps the later rounding and cast to int in range: 0.4 is refused,
  // 100000 still passes.
  if (!(size->width >= 1 && size->height >= 1 && size->width <= 1e5 && size->height <= 1e5)) {
    return args.refuse("width and height must be between 1 and 100000");
  }
  return size;
}

Result<Color> read_color(const ArgumentReader& args) {
  return read_into<Color>(args.byte("red"), args.byte("green"), args.byte("blue"), args.byte("alpha"));
}

Result<Text> read_text(const ArgumentReader& args) { return read_into<Text>(args.text("text")); }

// A route whose handler acts on the calling window and answers nothing.
template <typename Act>
Route on_own_window(std::string_view name, Act act) {
  // The handler keeps its own copy of act, which must return a status that null_or_error can turn
  // into the answer.
  return route<Executor::main_thread>(
      name, no_arguments, [act](NoArguments, const std::string& label) { return null_or_error(act(label)); });
}

}  // namespace

std::vector<Route> window_routes(platform::Platform& platform) {
  // The handlers copy this pointer and run after this function has returned, so the platform must
  // outlive the returned routes.
  platform::Platform* p = &platform;
  return {
      route<Executor::main_thread>(
          "window.label", no_arguments,
          [](NoArguments, const std::string& label) -> CommandResult { return nlohmann::json(label); }),
      on_own_window("window.drawn",
                    [p](const std::string& label) {
                      // The empty Status returned after this call makes the page's answer null.
                      p->note_page_drawn(label);
                      return Status{};
                    }),
      on_own_window("window.hide", [p](const std::string& label) { return p->hide_window(label); }),
      on_own_window("window.close", [p](const std::string& label) { return p->close_window(label); }),
      on_own_window("window.minimize", [p](const std::string& label) { return p->minimize_window(label); }),
      on_own_window("window.toggle_maximize",
                    [p](const std::string& label) { return p->toggle_maximize_window(label); }),
      on_own_window("window.start_dragging", [p](const std::string& label) { return p->start_dragging_window(label); }),
      route<Executor::main_thread>("window.set_size", read_size,
                                   [p](const Size& size, const std::string& label) {
                                     // Rounds to whole units, halves away from zero: 800.5 becomes
                                     // 801.
                                     return null_or_error(
                                         p->set_window_size(label, static_cast<int>(std::lround(size.width)),
                                                            static_cast<int>(std::lround(size.height))));
                                   }),
      route<Executor::main_thread>(
          "window.set_background_color", read_color,
          [p](const Color& c, const std::string& label) {
            return null_or_error(p->set_window_background(label, platform::Rgba{c.red, c.green, c.blue, c.alpha}));
          }),
      route<Executor::main_thread>(
          "clipboard.write_text", read_text,
          [p](const Text& args, const std::string&) { return null_or_error(p->write_clipboard_text(args.text)); }),
  };
}

}  // namespace corvella
