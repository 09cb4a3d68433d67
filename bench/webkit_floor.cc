// The memory floor of the toolkit: the least any WebKitGTK program costs here.
// Opens WINDOWS windows (1 by default), each with one view showing a line of
// text, with the renderer settings the app uses, waits until every page has
// loaded and a few seconds more, then prints the PSS of this process and each
// WebKit process it started. The app's own PSS is judged against this.
//   corvella_webkit_floor [windows]
#include <dirent.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

constexpr guint kSettleMs = 3000;
int loaded = 0;
int windows = 1;

double pss_mb(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long kb = 0;
  while (rollup >> key) {
    if (key == "Pss:") {
      rollup >> kb;
      break;
    }
  }
  return kb / 1024.0;
}

// The processes whose parent is this one: WebKit's web and network processes.
void print_children(double& total) {
  DIR* proc = opendir("/proc");
  if (!proc) return;
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    const auto open = text.find('(');
    int parent = 0;
    char state = 0;
    if (std::sscanf(text.c_str() + close + 2, "%c %d", &state, &parent) != 2 || parent != getpid()) continue;
    const double mb = pss_mb(pid);
    total += mb;
    std::printf("pss_mb %s %.1f\n", text.substr(open + 1, close - open - 1).c_str(), mb);
  }
  closedir(proc);
}

gboolean report(gpointer) {
  double total = pss_mb(getpid());
  std::printf("pss_mb ui %.1f\n", total);
  print_children(total);
  std::printf("pss_total_mb %.1f (windows: %d)\n", total, windows);
  std::fflush(stdout);
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_FINISHED && ++loaded == windows) g_timeout_add(kSettleMs, report, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) windows = std::max(1, std::atoi(argv[1]));
  // As the app runs its views.
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  gtk_init(&argc, &argv);
  for (int i = 0; i < windows; ++i) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 600, 400);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<html><body><h1>Hello</h1><p>A line of text.</p></body></html>",
                              "about:blank");
    gtk_widget_show_all(window);
  }
  gtk_main();
  return 0;
}
