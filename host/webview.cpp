#include "host/webview.h"

#include <memory>
#include <string>

#include "app/closing.h"
#include "app/external_scheme.h"
#include "app/local_content.h"
#include "app/log.h"
#include "app/main_thread.h"
#include "app/network_hints.h"
#include "app/still_frames.h"
#include "bridge/scripts.h"
#include "host/connect_ahead.h"
#include "host/context_menu.h"
#include "host/heap.h"
#include "host/own_loads.h"
#include "host/page_sandbox.h"
#include "host/render_path.h"
#include "host/response_policy.h"
#include "host/web_contexts.h"
#include "host/webview_environment.h"

namespace qm::host {
namespace {

// The script that gives pages `window.ipc`, ahead of every other page script.
constexpr const char* kMessageHandlerScript =
    "Object.defineProperty(window, 'ipc', { value: Object.freeze({ postMessage: function(x) { "
    "window.webkit.messageHandlers['ipc'].postMessage(x) } }) })";

// Runs a script in the main frame; `on_result`, when given, receives the
// value's JSON text or "" on failure.
void run_script(WebKitWebView* view, const std::string& script,
                app::PendingScripts::ResultCallback on_result) {
  const auto length = static_cast<gssize>(script.size());
  if (!on_result) {
    webkit_web_view_evaluate_javascript(view, script.c_str(), length, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
    return;
  }
  auto* callback = new app::PendingScripts::ResultCallback(std::move(on_result));
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), length, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<app::PendingScripts::ResultCallback> callback(
            static_cast<app::PendingScripts::ResultCallback*>(data));
        GErrorPtr error;
        auto value = GObjectPtr<JSCValue>::adopt(webkit_web_view_evaluate_javascript_finish(
            WEBKIT_WEB_VIEW(source), result, out(error)));
        std::string json;
        if (value) {
          GCharPtr text(jsc_value_to_json(value.get(), 0));
          if (text) json = text.get();
        }
        (*callback)(std::move(json));
      },
      callback);
}

void add_user_script(WebKitUserContentManager* manager, const std::string& text,
                     bool main_frame_only) {
  WebKitUserScript* script =
      webkit_user_script_new(text.c_str(),
                             main_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                                             : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

// A script run at the start of every frame's document in the program's own
// script world.
void add_world_script(WebKitUserContentManager* manager, const std::string& text) {
  WebKitUserScript* script = webkit_user_script_new_for_world(
      text.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, bridge::kActivationWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

// Hands an address the view does not show (mailto:, tel:, …) to the
// desktop's handler for its scheme, the way gtk_show_uri_on_window does
// outside a sandbox: GIO's default handler with a launch context of the
// view's display. Inside Flatpak or Snap GIO asks the OpenURI portal
// instead. gtk_show_uri_on_window itself is not used: given a parent window
// it launches asynchronously and drops the error, so a scheme nobody
// handles would go unreported. A failure is reported by scheme only: the
// rest of the address (a mail address, a phone number) is the user's data
// and stays out of logs, and so does GIO's message, which may quote it. It
// is a message, not a warning: a page's link leads to it.
void open_with_desktop(WebKitWebView* view, const char* address, const std::string& scheme,
                       app::RenderPath render_path) {
  auto context = GObjectPtr<GdkAppLaunchContext>::adopt(
      gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(view))));
  gdk_app_launch_context_set_timestamp(context.get(), GDK_CURRENT_TIME);
  keep_render_path_from(G_APP_LAUNCH_CONTEXT(context.get()), render_path);
  keep_accessibility_bus_setting_from(G_APP_LAUNCH_CONTEXT(context.get()));
  g_app_info_launch_default_for_uri_async(
      address, G_APP_LAUNCH_CONTEXT(context.get()), nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::string> scheme(static_cast<std::string*>(data));
        GErrorPtr error;
        if (!g_app_info_launch_default_for_uri_finish(result, out(error)))
          g_message("no application opened the %s: address", scheme->c_str());
      },
      new std::string(scheme));
}

// A page's request for a new window: a link or form with a target that
// names no frame, window.open(). The program opens no second window, so a
// web address goes to the desktop's browser and a mailto:, tel: or sms:
// address to its handler, when the user asked for it from a frame allowed
// to (app::ExternalSchemeGate::decide_new_window); everything else opens
// nothing, and the page stays as it is. A web address is the page's own
// choice and is logged cut to size; of the others only the scheme, as for
// navigations.
void open_new_window(WebKitWebView* view, WebKitNavigationAction* action,
                     app::ExternalSchemeGate& gate, app::RenderPath render_path) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* address = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (address == nullptr) return;
  const char* method = webkit_uri_request_get_http_method(request);
  const app::NavigationDecision where = gate.decide_new_window(
      address, method ? method : "", webkit_navigation_action_is_user_gesture(action) != FALSE,
      app::ExternalSchemeGate::Clock::now());
  const bool browser = app::opened_in_browser(where.scheme);
  const std::string named = browser ? log_text(address) : log_text(where.scheme) + ":";
  if (where.route != app::NavigationRoute::kDesktop) {
    g_debug("new window: %s refused: %s", named.c_str(), app::refusal_reason(where.refusal));
    return;
  }
  g_debug("new window: %s handed to the desktop's %s", named.c_str(),
          browser ? "browser" : "handler");
  open_with_desktop(view, where.address.c_str(), where.scheme, render_path);
}

}  // namespace

Result<std::unique_ptr<Webview>> Webview::create(GtkBox* container, const app::WindowConfig& window,
                                                 WebviewEnvironment& environment) {
  assert_main_thread("Webview::create");
  std::unique_ptr<Webview> webview(new Webview(window.label, environment));
  if (auto built = webview->build(container, window); !built) return built.error();
  return webview;
}

Webview::Webview(std::string label, WebviewEnvironment& environment)
    : label_(std::move(label)),
      environment_(environment),
      pending_([this](const std::string& script, app::PendingScripts::ResultCallback cb) {
        if (!destroyed_) run_script(view_.get(), script, std::move(cb));
      }) {}

Webview::~Webview() {
  // An unanswered question goes with the view, and tells nobody.
  on_leave_answer_ = nullptr;
  if (leave_question_) gtk_dialog_response(GTK_DIALOG(leave_question_.get()), GTK_RESPONSE_ACCEPT);
  connections_.clear();
  load_recovery_.reset();
  environment_.remove(*this);
}

void Webview::evaluate_script(std::string script, std::function<void(std::string)> on_result) {
  assert_main_thread("Webview::evaluate_script");
  if (destroyed_) return;
  pending_.evaluate(std::move(script), std::move(on_result));
}

void Webview::hand_over(std::string script) {
  assert_main_thread("Webview::hand_over");
  handover_ = std::move(script);
  // A loading page that has already committed gets it now, as a commit
  // would give it.
  if (destroyed_ || pending_.holding() || own_load_started_) return;
  const char* uri = webkit_web_view_get_uri(view_.get());
  if (uri != nullptr && app::hands_over_at_commit(uri, first_address_)) {
    g_debug("hand-over: the loading page has committed already, hand-over runs");
    run_script(view_.get(), handover_, {});
  }
}

// Held scripts wait for the first commit; the hand-over runs at every
// commit of the loading page that the program loaded itself. A web page's
// commit ends any own load of a
// local page that never started.
void Webview::committed() {
  pending_.commit();
  // The recovery has taken this commit in already: it knows whether the
  // page is the server's.
  if (loading_page_style_) loading_page_style_->page_committed(shows_server_page());
  const bool own = own_load_started_;
  own_load_started_ = false;
  const char* uri = destroyed_ ? nullptr : webkit_web_view_get_uri(view_.get());
  if (uri == nullptr) return;
  if (!app::is_local_address(uri)) {
    own_loads_.forget();
    return;
  }
  if (own && !handover_.empty() && app::hands_over_at_commit(uri, first_address_)) {
    g_debug("hand-over: the loading page committed, hand-over runs");
    run_script(view_.get(), handover_, {});
  }
}

Result<void> Webview::build(GtkBox* container, const app::WindowConfig& window) {
  auto context = environment_.context_for(window);
  if (!context) return context.error();
  context_ = context.value().context;
  automation_ = context.value().automation;

  auto manager = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  auto policies = GObjectPtr<WebKitWebsitePolicies>::adopt(
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
  view_ = GObjectPtr<WebKitWebView>::retain(WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager.get(),
                   "is-controlled-by-automation", context.value().automation ? TRUE : FALSE,
                   "website-policies", policies.get(), "web-context", context_.get(), nullptr)));
  WebKitWebView* view = view_.get();
  first_address_ = app::first_address(window.url);
  origin_ = app::window_origin(first_address_);
  // First of all, the window that hands over has the connection to the
  // hosted application opened, while its web process starts and the
  // loading page loads and paints; the hand-over's request finds it open.
  if (app::connects_ahead(window.label, first_address_))
    connect_ahead(view, environment_.hosted_origin());

  apply_settings(window);
  connect_signals(window, manager.get());
  gtk_box_pack_start(container, GTK_WIDGET(view), TRUE, TRUE, 0);

  // Before the first load and before the window is shown, so that a dark
  // desktop never sees the view white or the loading page light.
  loading_page_style_ = LoadingPageStyle::attach(view, window);

  add_user_script(manager.get(), kMessageHandlerScript, true);
  for (const bridge::PageScript& script : environment_.page_scripts(window))
    add_user_script(manager.get(), script.text, script.main_frame_only);

  environment_.add(*this);
  load_own_uri(view, own_loads_, first_address_.c_str());

  gtk_widget_show_all(GTK_WIDGET(view));
  if (window.focus) gtk_widget_grab_focus(GTK_WIDGET(view));
  return {};
}

void Webview::apply_settings(const app::WindowConfig& window) {
  WebKitWebView* view = view_.get();
  // The view's background colour is LoadingPageStyle's: it follows the
  // desktop and the page shown.

  // Text being composed by an input method is not drawn in the page.
  if (WebKitInputMethodContext* im = webkit_web_view_get_input_method_context(view))
    webkit_input_method_context_set_enable_preedit(im, FALSE);

  // Developer extras stay off whatever the configuration says: the
  // inspector would let anyone with the window reach into the session.
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_webgl(settings, TRUE);
  webkit_settings_set_enable_webaudio(settings, TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_enable_page_cache(settings, TRUE);
  webkit_settings_set_user_agent(settings, window.userAgent ? window.userAgent->c_str() : nullptr);
  if (window.javascriptDisabled) webkit_settings_set_enable_javascript(settings, FALSE);
}

// Every signal of the view, and of its content manager, is connected here
// and nowhere else, each to one handler that hands it on to the behaviours
// this object owns, in the order written in the handler. A behaviour added
// later gets its signal from here too.
void Webview::connect_signals(const app::WindowConfig& window, WebKitUserContentManager* manager) {
  WebKitWebView* view = view_.get();

  // Before the first load, so that its failure gets the program's page.
  load_recovery_ = std::make_unique<LoadRecovery>(view, own_loads_);
  mouse_buttons_ = std::make_unique<MouseButtons>(
      view, [this](std::string script) { evaluate_script(std::move(script), {}); });
  if (window.dragDropEnabled) file_drop_ = std::make_unique<FileDrop>();
  printing_ = std::make_unique<PagePrinting>(view);
  if (StillFrames::needed(view, automation_)) {
    g_debug("still frames: a frame every %lld ms while the page is still, for WebDriver",
            static_cast<long long>(app::kStillFrameInterval.count()));
    still_frames_ = std::make_unique<StillFrames>(view);
  }

  // The life of the view: a page's window.close() takes the webview away
  // (the window stays), and its "destroy" ends every behaviour.
  connections_.push_back(
      connect<void(WebKitWebView*)>(view, "close", [this](WebKitWebView* closing) {
        if (on_close_ && on_close_()) return;
        gtk_widget_destroy(GTK_WIDGET(closing));
      }));
  connections_.push_back(
      connect<void(GtkWidget*)>(view, "destroy", [this](GtkWidget*) { destroyed(); }));
  connections_.push_back(connect<gboolean(WebKitWebView*, WebKitScriptDialog*)>(
      view, "script-dialog",
      [this](WebKitWebView*, WebKitScriptDialog* dialog) { return script_dialog(dialog); }));

  // Loads: the recovery first (it logs each event and knows which commit is
  // its error page's), then held scripts and the hand-over at a commit.
  connections_.push_back(connect<void(WebKitWebView*, WebKitLoadEvent)>(
      view, "load-changed",
      [this](WebKitWebView*, WebKitLoadEvent event) { load_changed(event); }));
  connections_.push_back(connect<gboolean(WebKitWebView*, WebKitLoadEvent, const char*, GError*)>(
      view, "load-failed", [this](WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error) {
        return load_recovery_ ? load_recovery_->load_failed(uri, error) : FALSE;
      }));
  connections_.push_back(
      connect<gboolean(WebKitWebView*, const char*, GTlsCertificate*, GTlsCertificateFlags)>(
          view, "load-failed-with-tls-errors",
          [this](WebKitWebView*, const char* uri, GTlsCertificate*, GTlsCertificateFlags flags) {
            return load_recovery_ ? load_recovery_->tls_failed(uri, flags) : FALSE;
          }));
  connections_.push_back(connect<void(WebKitWebView*, WebKitWebProcessTerminationReason)>(
      view, "web-process-terminated",
      [this](WebKitWebView*, WebKitWebProcessTerminationReason reason) {
        process_ended_ = true;
        if (load_recovery_) load_recovery_->process_terminated(reason);
      }));

  // Navigations, new windows and answers (decide_policy says in which
  // order each is judged).
  connections_.push_back(
      connect<gboolean(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType)>(
          view, "decide-policy",
          [this](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
            return decide_policy(decision, type);
          }));
  // window.open() asks for a view to show the new window in, without a
  // new-window decision first: its address is judged as a new-window
  // request's, and no view is given, so the call returns null in the page.
  // A window opened without an address, to be pointed later, gets a view
  // that is never shown (host/blank_windows.h), so the call returns a
  // window the page can point.
  blank_windows_ =
      std::make_unique<BlankWindows>([render_path = environment_.render_path()](
                                         WebKitWebView* asking, const std::string& address) {
        open_with_desktop(asking, address.c_str(), app::address_scheme(address), render_path);
      });
  connections_.push_back(connect<GtkWidget*(WebKitWebView*, WebKitNavigationAction*)>(
      view, "create",
      [this, render_path = environment_.render_path()](
          WebKitWebView* asking, WebKitNavigationAction* action) -> GtkWidget* {
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const char* address = request ? webkit_uri_request_get_uri(request) : nullptr;
        if (address == nullptr || *address == '\0' || g_strcmp0(address, "about:blank") == 0) {
          const app::Refusal refusal = external_schemes_.decide_blank_window(
              webkit_navigation_action_is_user_gesture(action) != FALSE,
              app::ExternalSchemeGate::Clock::now());
          if (refusal != app::Refusal::kNone) {
            g_debug("new window: an empty window refused: %s", app::refusal_reason(refusal));
            return nullptr;
          }
          return GTK_WIDGET(blank_windows_->open(asking));
        }
        open_new_window(asking, action, external_schemes_, render_path);
        return nullptr;
      }));
  // A page's print(): WebKit's print dialog, or nothing (PagePrinting).
  connections_.push_back(connect<gboolean(WebKitWebView*, WebKitPrintOperation*)>(
      view, "print", [this](WebKitWebView*, WebKitPrintOperation* operation) {
        return printing_ ? printing_->print(operation) : TRUE;
      }));
  connections_.push_back(
      connect<gboolean(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*)>(
          view, "context-menu",
          [](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*) {
            remove_new_window_items(menu);
            return FALSE;
          }));

  // Input: the mouse's back and forward buttons, then the window's own use
  // of a press (resizing an undecorated window by its edges); drops of
  // files, which the page never gets.
  gtk_widget_add_events(GTK_WIDGET(view),
                        GDK_BUTTON_PRESS_MASK | GDK_BUTTON1_MOTION_MASK | GDK_TOUCH_MASK);
  for (const char* signal : {"button-press-event", "button-release-event"}) {
    connections_.push_back(connect<gboolean(GtkWidget*, GdkEventButton*)>(
        view, signal, [this](GtkWidget*, GdkEventButton* event) { return button_event(event); }));
  }
  connections_.push_back(connect<gboolean(GtkWidget*, GdkEvent*)>(
      view, "touch-event", [this](GtkWidget*, GdkEvent* event) { return touch_event(event); }));
  if (file_drop_) {
    connections_.push_back(connect<gboolean(GtkWidget*, GdkDragContext*, gint, gint, guint)>(
        view, "drag-motion", [this](GtkWidget*, GdkDragContext*, gint x, gint y, guint) {
          file_drop_->motion(x, y);
          return FALSE;
        }));
    connections_.push_back(
        connect<void(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint)>(
            view, "drag-data-received",
            [this](GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint info,
                   guint) { file_drop_->data_received(data, info); }));
    connections_.push_back(connect<void(GtkWidget*, GdkDragContext*, guint)>(
        view, "drag-leave", [this](GtkWidget*, GdkDragContext*, guint) { file_drop_->leave(); }));
    connections_.push_back(connect<gboolean(GtkWidget*, GdkDragContext*, gint, gint, guint)>(
        view, "drag-drop", [this](GtkWidget*, GdkDragContext* context, gint x, gint y, guint time) {
          return file_drop_->drop(context, x, y, time);
        }));
  }

  // Drawing: each frame painted, for the still frames a driven view needs.
  if (still_frames_) {
    connections_.push_back(connect<gboolean(GtkWidget*, cairo_t*)>(
        view, "draw",
        [this](GtkWidget*, cairo_t*) {
          if (still_frames_) still_frames_->drawn();
          return FALSE;
        },
        G_CONNECT_AFTER));
  }

  // Messages from the pages. Every frame reports each click or key press of
  // the user, and whether it may open a desktop handler, from a script
  // world of the program's own (bridge/scripts/frame_activation.js):
  // WebKit's navigation action does not say which frame started it, so
  // this is how the gate tells a link in a sandboxed frame from one in the
  // page. A page's scripts cannot reach that world's handler; the worst a
  // page can do to its own frames' script is stop it, and then they launch
  // nothing. The print gate goes by the same reports.
  add_world_script(manager, bridge::frame_activation_script());
  connections_.push_back(connect<void(WebKitUserContentManager*, WebKitJavascriptResult*)>(
      manager, (std::string("script-message-received::") + bridge::kActivationHandler).c_str(),
      [this](WebKitUserContentManager*, WebKitJavascriptResult* result) {
        GCharPtr text(jsc_value_to_string(webkit_javascript_result_get_js_value(result)));
        const std::string_view report = text ? text.get() : "";
        const auto now = app::ExternalSchemeGate::Clock::now();
        const bool press = app::report_is_press(report);
        external_schemes_.note_activation(app::frame_activation_from_report(report), now, press);
        if (press) downloads_.note_press(now);
        if (printing_) printing_->note_activation(app::frame_activation_from_report(report));
      }));
  webkit_user_content_manager_register_script_message_handler_in_world(
      manager, bridge::kActivationHandler, bridge::kActivationWorld);
  // The spell checker's dictionaries are loaded when a field it checks
  // first takes the focus in a page of this view (text_field_focus.js, in
  // the same world), not before: most pages are never typed into, and the
  // dictionaries hold some 6 MiB of this process from then on. The focus
  // comes before the first key, so the first word typed is checked.
  add_world_script(manager, bridge::text_field_focus_script());
  connections_.push_back(connect<void(WebKitUserContentManager*, WebKitJavascriptResult*)>(
      manager, (std::string("script-message-received::") + bridge::kEditingHandler).c_str(),
      [this](WebKitUserContentManager*, WebKitJavascriptResult*) {
        enable_spell_checking(context_.get());
      }));
  webkit_user_content_manager_register_script_message_handler_in_world(
      manager, bridge::kEditingHandler, bridge::kActivationWorld);
  // The command transport's fallback.
  connections_.push_back(connect<void(WebKitUserContentManager*, WebKitJavascriptResult*)>(
      manager, "script-message-received::ipc",
      [this](WebKitUserContentManager*, WebKitJavascriptResult* result) {
        GCharPtr text(jsc_value_to_string(webkit_javascript_result_get_js_value(result)));
        const char* uri = destroyed_ ? nullptr : webkit_web_view_get_uri(view_.get());
        environment_.script_message(*this, text ? text.get() : "", uri ? uri : "");
      }));
  webkit_user_content_manager_register_script_message_handler(manager, "ipc");
}

// A page's "leave this page?" question (its beforeunload handler, on a
// reload or a close) is asked in a dialog of the program's, so that the
// window learns the answer: WebKit says only when the user leaves. Every
// other dialog is WebKit's own.
gboolean Webview::script_dialog(WebKitScriptDialog* dialog) {
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
    return FALSE;
  if (leave_question_) {
    // One question at a time; a second one leaves.
    webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
    return TRUE;
  }
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view_.get()));
  GtkWidget* question = gtk_message_dialog_new(
      GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr, GTK_DIALOG_DESTROY_WITH_PARENT,
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", app::kLeaveQuestion);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(question), "%s",
                                           app::kLeaveQuestionDetail);
  gtk_dialog_add_buttons(GTK_DIALOG(question), app::kStayButton, GTK_RESPONSE_CANCEL,
                         app::kLeaveButton, GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_CANCEL);
  gtk_window_set_title(GTK_WINDOW(question), app::kLeaveQuestion);
  leave_question_ = GObjectPtr<GtkWidget>::retain(question);
  // WebKit waits for the answer; the dialog keeps its own reference to
  // the question until it is answered or the view goes.
  webkit_script_dialog_ref(dialog);
  auto answered = std::make_shared<bool>(false);
  connect<void(GtkDialog*, gint)>(
      question, "response",
      [this, dialog, answered](GtkDialog* self, gint response) {
        if (*answered) return;
        *answered = true;
        const bool leave = response == GTK_RESPONSE_ACCEPT;
        g_debug("window: leave question answered: the user %s", leave ? "leaves" : "stays");
        webkit_script_dialog_confirm_set_confirmed(dialog, leave ? TRUE : FALSE);
        webkit_script_dialog_close(dialog);
        webkit_script_dialog_unref(dialog);
        leave_question_.reset();
        gtk_widget_destroy(GTK_WIDGET(self));
        if (on_leave_answer_) on_leave_answer_(leave);
      })
      .forget();
  g_debug("window: leave question: the page asks before it goes");
  gtk_widget_show(question);
  return TRUE;
}

void Webview::leave_page(std::function<void()> done) {
  if (destroyed_) {
    done();
    return;
  }
  // Nothing is recovered or retried for a page that is going.
  load_recovery_.reset();
  auto finished = std::make_shared<std::function<void()>>(std::move(done));
  const auto finish = [finished] {
    if (!*finished) return;
    auto once = std::move(*finished);
    *finished = nullptr;
    // From the main loop: the caller may take the view apart.
    invoke_on_main(std::move(once));
  };
  leaving_.push_back(connect<void(WebKitWebView*, WebKitLoadEvent)>(
      view_.get(), "load-changed", [finish](WebKitWebView*, WebKitLoadEvent event) {
        if (event == WEBKIT_LOAD_FINISHED) finish();
      }));
  leave_bound_.start(app::kLeaveBound, finish);
  g_debug("window: the page is left for an empty one before the view goes");
  webkit_web_view_load_uri(view_.get(), "about:blank");
}

void Webview::try_close() {
  if (destroyed_) return;
  webkit_web_view_try_close(view_.get());
}

void Webview::destroyed() {
  if (destroyed_) return;
  destroyed_ = true;
  // An unanswered question goes with the view: the page is leaving.
  if (leave_question_) gtk_dialog_response(GTK_DIALOG(leave_question_.get()), GTK_RESPONSE_ACCEPT);
  // No retry or reload may reach a view that is being taken apart, and no
  // print dialog of its page stays.
  load_recovery_.reset();
  printing_.reset();
  still_frames_.reset();
  blank_windows_.reset();
  loading_page_style_.reset();
  environment_.remove(*this);
  if (on_destroyed_) on_destroyed_();
}

void Webview::load_changed(WebKitLoadEvent event) {
  // A load runs in a web process again.
  if (event == WEBKIT_LOAD_STARTED) process_ended_ = false;
  if (load_recovery_) load_recovery_->load_changed(event);
  // Scripts evaluated until the first commit are held back, so that they
  // run in the page that commits, not in the blank one before it.
  if (event == WEBKIT_LOAD_COMMITTED) committed();
  // Start-up ends with the first web page a view has loaded (or failed to).
  if (event == WEBKIT_LOAD_FINISHED && !destroyed_) {
    const char* uri = webkit_web_view_get_uri(view_.get());
    if (uri != nullptr && !app::is_local_address(uri)) trim_heap_after_start_up();
  }
}

// A decision is judged in this order: the recovery notes the main frame's
// navigation and answer (it decides nothing); a frame's answer that the
// view cannot show is saved, not dropped; a new-window request opens no
// window; a navigation is judged by the local-page rule and the gate.
gboolean Webview::decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (load_recovery_ &&
          webkit_response_policy_decision_is_main_frame_main_resource(response) != FALSE)
        load_recovery_->response_arrived();
      return decide_response(*this, response);
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      // The view opens no window: every new-window request is ignored here,
      // whatever becomes of its address, and never counts as a load of the
      // program's own pages.
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      webkit_policy_decision_ignore(decision);
      if (action != nullptr)
        open_new_window(view_.get(), action, external_schemes_, environment_.render_path());
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      return decide_navigation(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  }
  return FALSE;
}

// Navigations to what the view shows itself load in this view, wherever
// they point; addresses of the schemes a page may hand to the desktop go
// there when the user asked for them (app/external_scheme.h), others are
// refused, and the view stays where it was, instead of replacing the page
// with one saying the address cannot be shown.
//
// The local scheme's pages are the program's: only a load the program
// started itself (its first load, its reloads, its recovery) may show one.
// A page's link, script, form or redirect to kiln: is refused in every
// frame, and the view stays where it is. WebKit reports a page's
// `location = ...` as the same kind of navigation as the program's own
// load_uri, so the program marks its own loads before it starts them.
gboolean Webview::decide_navigation(WebKitNavigationPolicyDecision* decision) {
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(decision);
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const char* address = request ? webkit_uri_request_get_uri(request) : nullptr;
  // The view's address still names the page before until the load
  // commits, so the recovery takes the load's own address here.
  if (load_recovery_) load_recovery_->navigation_requested(address);
  if (address == nullptr) return FALSE;
  auto* policy = WEBKIT_POLICY_DECISION(decision);
  const app::LocalLoad local = own_loads_.judge(address);
  if (!app::local_load_allowed(local, automation_)) {
    g_debug("navigation: %s: not the program's own load, refused", log_text(address).c_str());
    webkit_policy_decision_ignore(policy);
    return TRUE;
  }
  if (local == app::LocalLoad::kOwn) own_load_started_ = true;
  const app::NavigationDecision where =
      external_schemes_.decide(address, webkit_navigation_action_is_user_gesture(action) != FALSE,
                               app::ExternalSchemeGate::Clock::now());
  switch (where.route) {
    case app::NavigationRoute::kView:
      g_debug("navigation: %s", log_text(address).c_str());
      downloads_.note_navigation(address, webkit_navigation_action_is_user_gesture(action) != FALSE,
                                 app::DownloadGate::Clock::now());
      webkit_policy_decision_use(policy);
      return TRUE;
    case app::NavigationRoute::kDesktop:
      webkit_policy_decision_ignore(policy);
      g_debug("navigation: %s: address handed to the desktop", log_text(where.scheme).c_str());
      open_with_desktop(view_.get(), where.address.c_str(), where.scheme,
                        environment_.render_path());
      return TRUE;
    case app::NavigationRoute::kRefused:
      break;
  }
  g_debug("navigation: %s: address refused", log_text(where.scheme).c_str());
  webkit_policy_decision_ignore(policy);
  return TRUE;
}

gboolean Webview::button_event(GdkEventButton* event) {
  if (mouse_buttons_ && mouse_buttons_->handle(event) != FALSE) return TRUE;
  if (event->type == GDK_BUTTON_RELEASE || event->button != GDK_BUTTON_PRIMARY || !press_filter_)
    return FALSE;
  return press_filter_(
      Press{event->x, event->y, event->button, event->time, event->x_root, event->y_root});
}

gboolean Webview::touch_event(GdkEvent* event) {
  if (event->type != GDK_TOUCH_BEGIN || !press_filter_) return FALSE;
  const GdkEventTouch& touch = event->touch;
  return press_filter_(
      Press{touch.x, touch.y, GDK_BUTTON_PRIMARY, touch.time, touch.x_root, touch.y_root});
}

void Webview::reload(bool bypass_cache) {
  assert_main_thread("Webview::reload");
  if (destroyed_) return;
  if (load_recovery_) {
    load_recovery_->reload(bypass_cache);
  } else {
    reload_own(view_.get(), own_loads_, bypass_cache);
  }
}

void Webview::go_back() {
  if (destroyed_) return;
  if (webkit_web_view_can_go_back(view_.get()) == FALSE) {
    g_debug("history: nothing to go back to");
    return;
  }
  webkit_web_view_go_back(view_.get());
}

void Webview::go_forward() {
  if (destroyed_) return;
  if (webkit_web_view_can_go_forward(view_.get()) == FALSE) {
    g_debug("history: nothing to go forward to");
    return;
  }
  webkit_web_view_go_forward(view_.get());
}

bool Webview::page_answers_keys() const {
  return !destroyed_ && !process_ended_ &&
         webkit_web_view_get_is_web_process_responsive(view_.get()) != FALSE;
}

// A view without recovery shows whatever it committed, so it counts as
// showing a page of the server's.
bool Webview::shows_server_page() const {
  return !load_recovery_ || load_recovery_->shows_server_page();
}

bool Webview::admit_download(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* address = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  // An answer that became a download has its response already; after a
  // redirect its address is not the request's.
  WebKitURIResponse* response = webkit_download_get_response(download);
  const char* answered = response != nullptr ? webkit_uri_response_get_uri(response) : nullptr;
  const app::DownloadGate::Decision decided = downloads_.decide(
      address ? address : "", answered ? answered : "", app::DownloadGate::Clock::now());
  const std::string named = log_text(address ? address : "");
  const char* reason = app::download_verdict_reason(decided.verdict);
  if (decided.verdict != app::DownloadVerdict::kRefused) {
    g_debug("download: %s: allowed, %s", named.c_str(), reason);
    // The file the error page for a server that sent one will speak of.
    if (decided.verdict == app::DownloadVerdict::kHostedPage && answer_file_pending_) {
      answer_file_pending_ = false;
      answer_file_ = GObjectPtr<WebKitDownload>::retain(download);
    }
    return true;
  }
  // The page hears nothing; the user's log says once for each press that
  // the page went on past its one download.
  if (decided.first_refusal)
    g_message("download: %s refused: %s", named.c_str(), reason);
  else
    g_debug("download: %s refused: %s", named.c_str(), reason);
  return false;
}

void Webview::main_frame_answer_saved(const char* address) {
  if (address == nullptr) return;
  const std::string& hosted = environment_.hosted_origin();
  downloads_.note_main_frame_file(
      address, !hosted.empty() && app::network_hints(address).preconnect_origin == hosted,
      app::DownloadGate::Clock::now());
}

void Webview::download_ended(WebKitDownload* download, const std::function<std::string()>& text) {
  if (!answer_file_ || answer_file_.get() != download) return;
  answer_file_.reset();
  if (load_recovery_) load_recovery_->file_ended(text());
}

void Webview::answer_became_file() {
  answer_file_pending_ = true;
  if (load_recovery_) load_recovery_->answer_became_file();
}

void Webview::print_page() {
  if (destroyed_ || (printing_ && printing_->showing_dialog())) return;
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view_.get()));
  auto operation = GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(view_.get()));
  g_debug("print: the print dialog opens for the window's print key");
  // Modal, run to its end here, as WebKit runs a page's own print().
  webkit_print_operation_run_dialog(operation.get(),
                                    GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr);
}

void Webview::cancel_print() {
  if (printing_) printing_->cancel();
}

void Webview::set_on_print_dialog(std::function<void(GtkWindow* dialog)> on_dialog) {
  if (printing_) printing_->set_on_dialog(std::move(on_dialog));
}

}  // namespace qm::host
