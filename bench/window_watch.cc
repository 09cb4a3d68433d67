// Times what the user sees of an X window after an action, by polling the
// window's pixels (MIT-SHM when the server has it):
//
//   window_watch [options] keys KEY...      press each KEY (xdotool-like names:
//                                           super+alt+p, a, BackSpace) through XTEST
//   window_watch [options] exec CMD ARG...  start CMD in a new session; prints "pid N"
//   window_watch [options] none             measure from now
//
// Options: --id WINDOW, or --name REGEX (WM_NAME or _NET_WM_NAME, a viewable
// window at least --min-width pixels wide); --settle MS of no change that
// ends the watch (600); --timeout MS (30000); --wait-gone (the watch ends
// when the window is unmapped); --log FILE takes exec's output (/dev/null);
// --busy-pids "PID..." : a quiet period counts only while these processes
// use at most a fifth of a core (the app still at work has not settled);
// after exec, the started session's processes are watched so.
//
// Prints one line: "mapped_ms M first_ms F settled_ms S changes N window ID", times from
// just before the action. first: the first image that differs from the one
// before the action (for a window mapped by the action: the first image that
// is not one flat colour and differs from what the screen showed there before
// the action, which an unpainted window shows through); settled: the last
// change before a quiet --settle. Pixels that differ by at most
// kTolerance per channel (antialiasing redrawn) do not differ, and a change
// confined to a box at most 3 pixels wide (a blinking caret) is not counted
// as one. --frames DIR saves each counted change as DIR/NNN-MS.ppm
// and prints "change MS box X Y W H" for it on stderr, to see what changed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

bool x_failed = false;
int ignore_errors(Display*, XErrorEvent*) {
  x_failed = true;
  return 0;
}

struct Options {
  Window id = 0;
  std::optional<std::regex> name;
  int min_width = 0;
  int settle_ms = 600;
  int timeout_ms = 30000;
  bool wait_gone = false;
  std::string log = "/dev/null";
  std::vector<int> busy_pids;
  std::string frames;
};

// The bounding box of what differs between two grabs.
struct Box {
  int left, top, right, bottom;
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

// Writes a grab as a binary PPM (no image library needed; convert or any viewer reads it).
void save_ppm(const std::string& path, const std::vector<uint32_t>& image, int width, int height) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return;
  }
  std::fprintf(f, "P6\n%d %d\n255\n", width, height);
  std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t p = image[static_cast<size_t>(y) * width + x];
      row[x * 3] = (p >> 16) & 0xff;
      row[x * 3 + 1] = (p >> 8) & 0xff;
      row[x * 3 + 2] = p & 0xff;
    }
    std::fwrite(row.data(), 1, row.size(), f);
  }
  std::fclose(f);
}

// The processes of a session (an app started by exec, with its WebKit processes).
std::vector<int> session_members(int sid) {
  std::vector<int> pids;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      const int pid = std::atoi(entry->d_name);
      if (pid > 0 && getsid(pid) == sid) pids.push_back(pid);
    }
    closedir(proc);
  }
  return pids;
}

// CPU milliseconds (user + system) the processes have used so far.
double cpu_ms(const std::vector<int>& pids) {
  static const double tick_ms = 1000.0 / sysconf(_SC_CLK_TCK);
  double total = 0;
  for (int pid : pids) {
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f) continue;
    char buffer[2048];
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    buffer[n] = 0;
    const char* rest = std::strrchr(buffer, ')');
    if (!rest) continue;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    std::istringstream fields(rest + 2);
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14) utime = std::stoull(field);
      if (i == 15) stime = std::stoull(field);
    }
    total += (utime + stime) * tick_ms;
  }
  return total;
}

std::string window_name(Display* d, Window w) {
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False), net_name = XInternAtom(d, "_NET_WM_NAME", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(d, w, net_name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
      data) {
    name.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
    if (!name.empty()) return name;
  }
  char* old = nullptr;
  if (XFetchName(d, w, &old) && old) {
    name = old;
    XFree(old);
  }
  return name;
}

bool viewable(Display* d, Window w, int* width = nullptr, int* height = nullptr) {
  XWindowAttributes a;
  x_failed = false;
  if (!XGetWindowAttributes(d, w, &a) || x_failed) return false;
  if (width) *width = a.width;
  if (height) *height = a.height;
  return a.map_state == IsViewable;
}

Window find_named(Display* d, Window parent, const Options& o) {
  Window root, up, *children = nullptr;
  unsigned int count = 0;
  x_failed = false;
  if (!XQueryTree(d, parent, &root, &up, &children, &count) || x_failed) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    int width = 0;
    if (viewable(d, children[i], &width) && width >= o.min_width &&
        std::regex_search(window_name(d, children[i]), *o.name))
      found = children[i];
    else
      found = find_named(d, children[i], o);
  }
  if (children) XFree(children);
  return found;
}

// One grab of a window's pixels; empty when it cannot be read (unmapped).
class Grabber {
 public:
  explicit Grabber(Display* d) : d_(d), shm_(XShmQueryExtension(d)) {}

  bool grab(Window w, std::vector<uint32_t>& out, int& width, int& height) {
    XWindowAttributes a;
    x_failed = false;
    if (!XGetWindowAttributes(d_, w, &a) || x_failed || a.map_state != IsViewable) return false;
    width = a.width;
    height = a.height;
    if (shm_) {
      if (!image_ || image_->width != width || image_->height != height) {
        release();
        image_ = XShmCreateImage(d_, a.visual, a.depth, ZPixmap, nullptr, &info_, width, height);
        info_.shmid = shmget(IPC_PRIVATE, image_->bytes_per_line * image_->height, IPC_CREAT | 0600);
        info_.shmaddr = image_->data = static_cast<char*>(shmat(info_.shmid, nullptr, 0));
        info_.readOnly = False;
        XShmAttach(d_, &info_);
        XSync(d_, False);
        shmctl(info_.shmid, IPC_RMID, nullptr);
      }
      x_failed = false;
      if (!XShmGetImage(d_, w, image_, 0, 0, AllPlanes) || x_failed) return false;
      copy(image_, out);
      return true;
    }
    XImage* image = XGetImage(d_, w, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image || x_failed) return false;
    copy(image, out);
    XDestroyImage(image);
    return true;
  }

 private:
  static void copy(XImage* image, std::vector<uint32_t>& out) {
    out.resize(static_cast<size_t>(image->width) * image->height);
    for (int y = 0; y < image->height; ++y)
      std::memcpy(&out[static_cast<size_t>(y) * image->width], image->data + y * image->bytes_per_line,
                  image->width * 4);
    for (auto& p : out) p &= 0xffffff;
  }
  void release() {
    if (!image_) return;
    XShmDetach(d_, &info_);
    XDestroyImage(image_);
    shmdt(info_.shmaddr);
    image_ = nullptr;
  }
  Display* d_;
  bool shm_;
  XImage* image_ = nullptr;
  XShmSegmentInfo info_{};
};

// The same edge redrawn over another background differs by a few levels; text
// and colours that really change differ by far more.
constexpr int kTolerance = 8;

bool differs(uint32_t a, uint32_t b) {
  for (int shift = 0; shift <= 16; shift += 8) {
    const int da = static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff);
    if (da > kTolerance || da < -kTolerance) return true;
  }
  return false;
}

// Whether two grabs differ by more than a caret; box gets what differs.
bool changed(const std::vector<uint32_t>& a, int aw, int ah, const std::vector<uint32_t>& b, int bw, int bh,
             Box& box) {
  box = {0, 0, bw - 1, bh - 1};
  if (aw != bw || ah != bh) return true;
  int left = aw, right = -1, top = -1, bottom = -1;
  for (int y = 0; y < ah; ++y) {
    const uint32_t* ra = &a[static_cast<size_t>(y) * aw];
    const uint32_t* rb = &b[static_cast<size_t>(y) * aw];
    if (std::memcmp(ra, rb, aw * 4) == 0) continue;
    bool row_differs = false;
    for (int x = 0; x < aw; ++x)
      if (ra[x] != rb[x] && differs(ra[x], rb[x])) {
        row_differs = true;
        left = std::min(left, x);
        right = std::max(right, x);
      }
    if (!row_differs) continue;
    if (top < 0) top = y;
    bottom = y;
  }
  box = {left, top, right, bottom};
  return right >= 0 && right - left + 1 > 3;
}

bool flat(const std::vector<uint32_t>& image) {
  for (auto p : image)
    if (p != image[0]) return false;
  return true;
}

bool press(Display* d, const std::string& combo) {
  std::vector<KeyCode> codes;
  std::stringstream parts(combo);
  std::string part;
  while (std::getline(parts, part, '+')) {
    std::string name = part;
    if (part == "super") name = "Super_L";
    if (part == "alt") name = "Alt_L";
    if (part == "ctrl" || part == "control") name = "Control_L";
    if (part == "shift") name = "Shift_L";
    KeySym sym = XStringToKeysym(name.c_str());
    KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
    if (!code) {
      std::fprintf(stderr, "unknown key '%s'\n", part.c_str());
      return false;
    }
    codes.push_back(code);
  }
  for (auto code : codes) XTestFakeKeyEvent(d, code, True, CurrentTime);
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) XTestFakeKeyEvent(d, *it, False, CurrentTime);
  XFlush(d);
  return true;
}

int usage() {
  std::fprintf(stderr,
               "usage: window_watch [--id W | --name REGEX [--min-width PX]] [--settle MS] [--timeout MS] "
               "[--wait-gone] [--log FILE] [--busy-pids PIDS] [--frames DIR] keys KEY... | exec CMD ARG... | none\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  int i = 1;
  for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
    const std::string flag = argv[i];
    if (flag == "--wait-gone") {
      o.wait_gone = true;
      continue;
    }
    if (i + 1 >= argc) return usage();
    const char* value = argv[++i];
    if (flag == "--id") o.id = std::strtoul(value, nullptr, 0);
    else if (flag == "--name") o.name = std::regex(value);
    else if (flag == "--min-width") o.min_width = std::atoi(value);
    else if (flag == "--settle") o.settle_ms = std::atoi(value);
    else if (flag == "--timeout") o.timeout_ms = std::atoi(value);
    else if (flag == "--log") o.log = value;
    else if (flag == "--frames") o.frames = value;
    else if (flag == "--busy-pids") {
      std::istringstream pids(value);
      int pid;
      while (pids >> pid) o.busy_pids.push_back(pid);
    }
    else return usage();
  }
  if (i >= argc || (!o.id && !o.name)) return usage();
  const std::string action = argv[i++];
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(ignore_errors);
  Grabber grabber(d);

  auto window = [&]() -> Window { return o.id ? o.id : find_named(d, DefaultRootWindow(d), o); };
  std::vector<uint32_t> before, now;
  int bw = 0, bh = 0, nw = 0, nh = 0;
  Window w = window();
  const bool was_viewable = w && viewable(d, w);
  if (was_viewable && !grabber.grab(w, before, bw, bh)) return 1;
  // A window the action maps shows the screen beneath it until it paints.
  std::vector<uint32_t> screen;
  int sw = 0, sh = 0;
  if (!was_viewable && !grabber.grab(DefaultRootWindow(d), screen, sw, sh)) screen.clear();

  const auto start = Clock::now();
  pid_t child = 0, busy_session = 0;
  if (action == "keys") {
    for (; i < argc; ++i)
      if (!press(d, argv[i])) return 2;
  } else if (action == "exec" && i < argc) {
    child = fork();
    if (child == 0) {
      setsid();
      // The started program outlives this one: it must not hold the caller's output open.
      const int log = open(o.log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (log >= 0) {
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        close(log);
      }
      execvp(argv[i], argv + i);
      _exit(127);
    }
    std::printf("pid %d\n", child);
    std::fflush(stdout);
    busy_session = child;
  } else if (action != "none") {
    return usage();
  }
  auto ms = [&](Clock::time_point t) { return std::chrono::duration<double, std::milli>(t - start).count(); };

  double mapped = was_viewable ? 0 : -1, first = -1, settled = -1;
  // Until the window's first change, before holds the screen beneath it.
  bool unpainted = false;
  int changes = 0;
  auto last_change = start;
  // The quiet period counts only while the app is idle: a page busy in script
  // paints nothing, and that is not "drawn".
  auto quiet_since = start;
  double quiet_cpu = cpu_ms(o.busy_pids);
  const auto deadline = start + std::chrono::milliseconds(o.timeout_ms);
  while (Clock::now() < deadline) {
    if (!w || (!o.id && !was_viewable && mapped < 0)) w = window();
    const auto t = Clock::now();
    if (!w || !grabber.grab(w, now, nw, nh)) {
      if (o.wait_gone && mapped >= 0) {
        settled = ms(t);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    if (mapped < 0) {
      mapped = ms(t);
      int x = 0, y = 0;
      Window ignored;
      if (!screen.empty() && XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &ignored)) {
        before.assign(static_cast<size_t>(nw) * nh, 0);
        for (int row = 0; row < nh; ++row)
          for (int col = 0; col < nw; ++col)
            if (x + col >= 0 && x + col < sw && y + row >= 0 && y + row < sh)
              before[static_cast<size_t>(row) * nw + col] = screen[static_cast<size_t>(y + row) * sw + x + col];
        bw = nw;
        bh = nh;
        unpainted = true;
      }
    }
    Box box{0, 0, nw - 1, nh - 1};
    const bool is_change = before.empty() || unpainted ? !flat(now) && (before.empty() || changed(before, bw, bh, now, nw, nh, box))
                                                       : changed(before, bw, bh, now, nw, nh, box);
    if (is_change) {
      unpainted = false;
      ++changes;
      if (!o.frames.empty()) {
        char name[64];
        std::snprintf(name, sizeof name, "/%03d-%06.0f.ppm", changes, ms(t));
        save_ppm(o.frames + name, now, nw, nh);
        std::fprintf(stderr, "change %.1f box %d %d %d %d\n", ms(t), box.left, box.top, box.width(), box.height());
      }
      if (first < 0) first = ms(t);
      settled = ms(t);
      last_change = quiet_since = t;
      quiet_cpu = cpu_ms(o.busy_pids);
      before.swap(now);
      bw = nw;
      bh = nh;
    } else if (!before.empty()) {
      // A caret blink: follow it so its next blink is not measured against the old image.
      before.swap(now);
    }
    if (busy_session && t - quiet_since < std::chrono::milliseconds(50)) {
      // A started app's processes come and go (WebKit's start later): follow them.
      const auto members = session_members(busy_session);
      if (members != o.busy_pids) {
        o.busy_pids = members;
        quiet_cpu = cpu_ms(o.busy_pids);
        quiet_since = t;
      }
    }
    if (!o.wait_gone && first >= 0 && t - quiet_since >= std::chrono::milliseconds(o.settle_ms)) {
      const double used = cpu_ms(o.busy_pids) - quiet_cpu;
      if (used <= 0.2 * o.settle_ms) break;
      quiet_since = t;
      quiet_cpu += used;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  std::printf("mapped_ms %.1f first_ms %.1f settled_ms %.1f changes %d window 0x%lx\n", mapped, first, settled,
              changes, w);
  std::fflush(stdout);
  // The server frees the shared image with the connection.
  return first >= 0 || (o.wait_gone && settled >= 0) ? 0 : 3;
}
