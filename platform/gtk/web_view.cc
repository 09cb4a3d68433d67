/*
 * Makes the WebKit views and carries what passes between their pages and the shell.
 * create_web_view() builds a view, and connect_view_signals() ties its signals to a GtkPage, whose
 * owner gets bridge messages, diagnostics and the news that a web process ended. In the other
 * direction, deliver_to_page() sends a message without waiting, while call_page_function() brings
 * a result back through on_script_finished(). The signal handlers keep the bare address of the
 * GtkPage and are not disconnected here, so it must stay in place for as long as the view can
 * emit.
 */
#include "platform/gtk/web_view.h"

#include <cstdlib>
#include <memory>

#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/page_origin.h"

namespace corvella::platform {

namespace {

// Name of the script message channel pages post to.
constexpr const char* kMessageChannel = "corvella";

// The edit items of a text field's or a selection's menu; every other item
// (Back, Forward, Stop, Reload, Inspect) is dropped.
bool is_edit_action(WebKitContextMenuAction action) {
  // An item without one of these stock actions falls to the default and is dropped, so a new kind
  // of item stays hidden until it is listed.
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
      return true;
    default:
      return false;
  }
}

// TRUE tells WebKit to show no menu, FALSE to show the menu as edited here.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit, gpointer) {
  if (!webkit_hit_test_result_context_is_editable(hit) && !webkit_hit_test_result_context_is_selection(hit)) {
    return TRUE;  // no menu on the page's own surfaces
  }
  // Removing an item changes the menu's own list, so the loop walks a copy. Only the list is
  // copied, not the items: an item must not be touched after its removal.
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  bool last_kept_is_separator = true;  // no separator first
  for (GList* it = items; it; it = it->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(it->data);
    const bool separator = webkit_context_menu_item_is_separator(item);
    // A separator stays only after a kept edit item. From Back, separator, Cut, Copy, separator,
    // Inspect, this keeps Cut, Copy, separator, and the step after the loop takes off the last
    // one.
    const bool keep = separator ? !last_kept_is_separator : is_edit_action(webkit_context_menu_item_get_stock_action(item));
    if (keep) {
      last_kept_is_separator = separator;
    } else {
      webkit_context_menu_remove(menu, item);
    }
  }
  g_list_free(items);
  // One check is enough, as the loop never keeps two separators in a row.
  if (WebKitContextMenuItem* last = webkit_context_menu_last(menu); last && webkit_context_menu_item_is_separator(last)) {
    webkit_context_menu_remove(menu, last);
  }
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

const char* dialog_kind(WebKitScriptDialogType type) {
  switch (type) {
    case WEBKIT_SCRIPT_DIALOG_ALERT: return "alert";
    case WEBKIT_SCRIPT_DIALOG_CONFIRM: return "confirm";
    case WEBKIT_SCRIPT_DIALOG_PROMPT: return "prompt";
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM: return "leave-page confirmation";
  }
  return "dialog";
}

// Pages ask in their own dialogs; a browser dialog is refused unseen.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto* page = static_cast<GtkPage*>(data);
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  // Only these two kinds have a yes or no to set. An alert has no answer, and a prompt left
  // without text counts as cancelled. For the leave-page kind, FALSE keeps the page open.
  if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
  }
  const char* message = webkit_script_dialog_get_message(dialog);
  page->owner->diagnostic(std::string("Refused a browser ") + dialog_kind(type) + " dialog in the '" + page->label +
                          "' window (answered as cancelled): " + (message ? message : ""));
  // Handled: WebKit shows no dialog of its own.
  return TRUE;
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* page = static_cast<GtkPage*>(data);
  // The signal brings no address, so the view's current one stands for the sender. It may be null,
  // and it is judged before the message is read.
  const char* sender = webkit_web_view_get_uri(page->view);
  if (!accepts_bridge_message_from(sender)) {
    page->owner->diagnostic("Refused a bridge message to '" + page->label +
                            "' from a page that is not the application's: " + (sender ? sender : "(no address)"));
    return;
  }
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;  // the bridge client always sends JSON text
  // The text is a copy that lives only until the g_free below, so the owner has to finish with it
  // or copy it during the call.
  gchar* text = jsc_value_to_string(value);
  page->owner->handle_page_message(*page, text ? text : "");
  g_free(text);
}

// Own pages navigate freely; anything else opens in the default browser.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  // Decisions about responses are left to WebKit.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* page = static_cast<GtkPage*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A reload would throw away what the page holds (unsaved text, its state).
  if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_RELOAD &&
      webkit_web_view_get_uri(view) != nullptr) {
    webkit_policy_decision_ignore(decision);
    page->owner->diagnostic("Refused a reload of the '" + page->label + "' window");
    return TRUE;
  }
  // An own page passes only when it loads in this view. Asked for in a new window, it is ignored
  // like a foreign address, and no second view is made.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_own_page(uri)) return FALSE;
  webkit_policy_decision_ignore(decision);
  // Only these schemes reach the desktop. A mailto: link opens the mail program, while a file:
  // link does nothing.
  if (uri && (g_str_has_prefix(uri, "https://") || g_str_has_prefix(uri, "http://") ||
              g_str_has_prefix(uri, "mailto:") || g_str_has_prefix(uri, "tel:"))) {
    (void)page->owner->open_url(uri);
  }
  return TRUE;
}

// WebKit names the reason here, hence known. on_load_progress() may tell of an end as well, and
// passes known as false.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* page = static_cast<GtkPage*>(data);
  const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "its web process ran out of memory"
                    : reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API ? "its web process was ended"
                                                                     : "its web process crashed";
  page->owner->handle_web_process_ended(*page, why, /*known=*/true);
}

// WebKit tells of some ends of a web process only by resetting its pages: the
// network process may have it ended (seen under heavy load), and so may
// WebKit itself. The progress of a load only drops to nothing, with no load
// under way, when the page's process is gone.
void on_load_progress(WebKitWebView* view, GParamSpec*, gpointer data) {
  // Runs on each change of the progress. A load at 0.1 or a finished one at 1.0 leaves at the
  // first test, and a load just begun at 0 leaves at the second.
  if (webkit_web_view_get_estimated_load_progress(view) > 0 || webkit_web_view_is_loading(view)) return;
  auto* page = static_cast<GtkPage*>(data);
  page->owner->handle_web_process_ended(*page, "its web process was ended", /*known=*/false);
}

// Carries the C++ callback through GIO's plain data pointer: call_page_function() allocates it and
// on_script_finished() frees it.
struct ScriptCall {
  std::function<void(Result<std::string>)> done;
};

// Ownership is taken first, so the call is freed on either way out; done runs once, with the error
// or with the text.
void on_script_finished(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ScriptCall> call(static_cast<ScriptCall*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (!value) {
    std::string message = error ? error->message : "the page script failed";
    g_clear_error(&error);
    call->done(Error{message});
    return;
  }
  // undefined has no JSON form, so a function body that returns nothing gives the text null. The
  // same stands in when the conversion yields nothing.
  gchar* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
  std::string text = json ? json : "null";
  g_free(json);
  g_object_unref(value);
  call->done(std::move(text));
}

}  // namespace

// A related view takes its web context from the other view, so context is read only for the first.
// The relation can be set only at construction, hence g_object_new. The widget comes back with a
// floating reference, which the container it is put in takes over.
WebKitWebView* create_web_view(WebKitWebContext* context, WebKitWebView* related) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  GtkWidget* widget = related ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                        "user-content-manager", content, nullptr))
                              : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                        "user-content-manager", content, nullptr));
  g_object_unref(content);  // the view holds it
  auto* view = WEBKIT_WEB_VIEW(widget);
  GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(view, &clear);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  // Only the variable's presence counts: CORVELLA_DEVTOOLS=0 turns the tools on too.
  webkit_settings_set_enable_developer_extras(settings, std::getenv("CORVELLA_DEVTOOLS") != nullptr);
  // Scripts cannot open windows unasked. A window the user's click asks for still goes through
  // on_decide_policy().
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // The desktop's text size scales the text alone (set_page_text_size).
  webkit_settings_set_zoom_text_only(settings, TRUE);
  return view;
}

void connect_view_signals(GtkPage& page) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(page.view);
  const std::string signal = std::string("script-message-received::") + kMessageChannel;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_script_message), &page);
  // Registered after the signal is connected, so no message can arrive before there is a handler
  // for it. The channel name must equal the detail in the signal's name.
  webkit_user_content_manager_register_script_message_handler(content, kMessageChannel);
  g_signal_connect(page.view, "decide-policy", G_CALLBACK(on_decide_policy), &page);
  g_signal_connect(page.view, "context-menu", G_CALLBACK(on_context_menu), &page);
  g_signal_connect(page.view, "script-dialog", G_CALLBACK(on_script_dialog), &page);
  g_signal_connect(page.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &page);
  g_signal_connect(page.view, "notify::estimated-load-progress", G_CALLBACK(on_load_progress), &page);
}

// With the label main, page index.html gets ?label=main, and index.html?tab=2 gets &label=main.
// The label goes in as it stands, so it must need no escaping.
std::string page_uri(const std::string& page, const std::string& label) {
  std::string uri = std::string(kPageOrigin) + page;
  uri += (page.find('?') == std::string::npos ? "?label=" : "&label=") + label;
  return uri;
}

void deliver_to_page(WebKitWebView* view, const std::string& message) {
  // The message goes over as a string argument of a constant function: the
  // page parses it as JSON instead of compiling a script as long as the
  // answer (a list can be megabytes), and the function body stays cached.
  static constexpr char kReceive[] = "window.__corvella && window.__corvella.receiveText(text)";
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  // GVariant strings must be valid UTF-8, so the message has to be.
  g_variant_dict_insert_value(&arguments, "text", g_variant_new_string(message.c_str()));
  // The length leaves out the closing zero byte. No callback is given: a page whose bridge object
  // does not exist yet drops the message, and the sender is not told.
  webkit_web_view_call_async_javascript_function(view, kReceive, sizeof(kReceive) - 1, g_variant_dict_end(&arguments),
                                                 nullptr, nullptr, nullptr, nullptr, nullptr);
}

// 13 px gives zoom 1.0 and 19.5 px gives 1.5. A size of zero or less leaves the zoom as it was.
void set_page_text_size(WebKitWebView* view, double font_pixels) {
  constexpr double kPageFontPixels = 13;
  if (font_pixels <= 0) return;
  webkit_web_view_set_zoom_level(view, font_pixels / kPageFontPixels);
}

void set_page_start_script(WebKitWebView* view, const std::string& script) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  // This clears every user script of the view, so another script added elsewhere would be lost
  // here. The bridge's message handler is not a script and stays. The new script first runs at the
  // next load.
  webkit_user_content_manager_remove_all_scripts(content);
  WebKitUserScript* start = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, start);
  webkit_user_script_unref(start);
}

// done comes later from the main loop, not during this call, and must hold a callable. A script
// that throws reaches it as an Error.
void call_page_function(WebKitWebView* view, const std::string& function_body,
                        std::function<void(Result<std::string>)> done) {
  webkit_web_view_call_async_javascript_function(view, function_body.c_str(), static_cast<gssize>(function_body.size()),
                                                 nullptr, nullptr, nullptr, nullptr, on_script_finished,
                                                 new ScriptCall{std::move(done)});
}

}  // namespace corvella::platform
