// The web views that show the pages: made with the application's settings,
// limited to the application's own pages and menus, and talking to the shell
// through the bridge channel.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "common/result.h"
#include "platform/gtk/gtk_page.h"

namespace corvella::platform {

// A transparent view for the page. The first view (related == null) starts
// the web process in context; later ones share it through related.
WebKitWebView* create_web_view(WebKitWebContext* context, WebKitWebView* related);

// Bridge messages, navigation and link policy, script dialogs and the
// context menu of the page's view.
void connect_view_signals(GtkPage& page);

// The page's address, with its window label as a query parameter.
std::string page_uri(const std::string& page, const std::string& label);

// Delivers a bridge message (JSON text) to the page as data, not as script.
void deliver_to_page(WebKitWebView* view, const std::string& message);

// The desktop's look as the page's start data: a script that runs before the
// page's own at every load (replacing the one given before).
void set_page_start_script(WebKitWebView* view, const std::string& script);

// The pages' text at the desktop's interface size: their styles are drawn for
// 13 px text, and the view scales only text (never the layout's other sizes).
void set_page_text_size(WebKitWebView* view, double font_pixels);

// Runs an async function body in the page; done gets the result as JSON text.
void call_page_function(WebKitWebView* view, const std::string& function_body,
                        std::function<void(Result<std::string>)> done);

}  // namespace corvella::platform
