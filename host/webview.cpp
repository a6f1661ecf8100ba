#include "host/webview.h"

#include <cstdio>
#include <cstring>

#include "app/data_dir.h"
#include "app/local_content.h"
#include "app/main_thread.h"
#include "app/pending_scripts.h"
#include "app/signal.h"
#include "host/downloads.h"
#include "host/file_drop.h"
#include "host/mouse_buttons.h"
#include "host/webview_environment.h"

namespace qm::host {
namespace {

// The application information an automation session reports; WebDriver
// clients match their browserName against this name.
constexpr const char* kAutomationName = "Quillmere";
constexpr guint64 kAutomationVersion[3] = {1, 0, 0};

std::optional<std::string_view> environment_value(const char* name) {
  const char* value = g_getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

// Runs a script in the main frame; `on_result`, when given, receives the
// value's JSON text or "" on failure.
void run_script(WebKitWebView* view, const std::string& script,
                app::PendingScripts::ResultCallback on_result) {
  if (!on_result) {
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
    return;
  }
  auto* callback = new app::PendingScripts::ResultCallback(std::move(on_result));
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), -1, nullptr, nullptr, nullptr,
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

// Answers automation sessions with the view of window `main` (or any live
// view of the run when it is gone).
WebKitWebView* automation_view(WebviewEnvironment& environment) {
  if (auto main = environment.views.find("main"); main != environment.views.end())
    return main->second;
  return environment.views.empty() ? nullptr : environment.views.begin()->second;
}

void watch_automation(WebContextRecord& record, WebviewEnvironment& environment) {
  record.connections.push_back(connect<void(WebKitWebContext*, WebKitAutomationSession*)>(
      record.context.get(), "automation-started",
      [&environment](WebKitWebContext*, WebKitAutomationSession* session) {
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, kAutomationName);
        webkit_application_info_set_version(info, kAutomationVersion[0], kAutomationVersion[1],
                                            kAutomationVersion[2]);
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        // The session ends with the driver; its handler goes with it.
        connect<WebKitWebView*(WebKitAutomationSession*)>(
            session, "create-web-view",
            [&environment](WebKitAutomationSession*) { return automation_view(environment); })
            .forget();
      }));
}

GObjectPtr<WebKitWebContext> new_context(const std::optional<std::string>& directory) {
  if (!directory) return GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new());
  auto manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(
      webkit_website_data_manager_new("base-data-directory", directory->c_str(),
                                      "base-cache-directory", directory->c_str(), nullptr));
  GCharPtr cookies(g_build_filename(directory->c_str(), "cookies", nullptr));
  // The window still opens when nothing can be kept: the hosted application
  // works for this run, and the line tells the user why it forgets them.
  if (auto prepared = app::prepare_website_data(*directory, cookies.get()); !prepared) {
    std::fprintf(stderr, "quillmere: cookies and website data will not be kept: %s\n",
                 prepared.error().message.c_str());
  }
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager.get()), cookies.get(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_TEXT);
  return GObjectPtr<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(manager.get()));
}

std::string duplicate_scheme(const std::string& name) {
  return "Duplicate custom protocol '" + name + "' registered on the same web context on Linux";
}

class WebviewImpl final : public Webview {
 public:
  WebviewImpl(std::string label, WebviewEnvironment& environment)
      : label_(std::move(label)),
        environment_(environment),
        pending_([this](const std::string& script, app::PendingScripts::ResultCallback cb) {
          if (!destroyed_) run_script(view_.get(), script, std::move(cb));
        }) {}

  ~WebviewImpl() override {
    connections_.clear();
    forget_view();
  }

  Result<void> build(GtkWidget* container, const app::WindowConfig& window);

  void evaluate_script(std::string script, std::function<void(std::string)> on_result) override {
    assert_main_thread("Webview::evaluate_script");
    if (destroyed_) return;
    pending_.evaluate(std::move(script), std::move(on_result));
  }

  WebKitWebView* view() const override { return destroyed_ ? nullptr : view_.get(); }
  const std::string& label() const override { return label_; }
  void set_on_destroyed(std::function<void()> on_destroyed) override {
    on_destroyed_ = std::move(on_destroyed);
  }

 private:
  Result<WebContextRecord*> web_context(const app::WindowConfig& window);
  void connect_signals(const app::WindowConfig& window, WebKitUserContentManager* manager,
                       bool automation);
  void add_user_scripts(WebKitUserContentManager* manager);

  // Drops the run's record of this view once the view is no longer usable.
  void forget_view() {
    auto found = environment_.views.find(label_);
    if (found != environment_.views.end() && found->second == view_.get())
      environment_.views.erase(found);
    if (record_ != nullptr) record_->labels.erase(label_);
  }

  std::string label_;
  WebviewEnvironment& environment_;
  app::PendingScripts pending_;
  GObjectPtr<WebKitWebView> view_;
  // An ephemeral context belongs to its one webview; shared ones live in
  // the environment's table.
  GObjectPtr<WebKitWebContext> ephemeral_context_;
  WebContextRecord* record_ = nullptr;
  std::vector<Connection> connections_;
  std::function<void()> on_destroyed_;
  bool destroyed_ = false;
  std::unique_ptr<MouseButtons> mouse_buttons_;
  std::unique_ptr<FileDrop> file_drop_;
};

Result<WebContextRecord*> WebviewImpl::web_context(const app::WindowConfig& window) {
  std::optional<std::string> directory = app::website_data_directory(
      window.dataDirectory, environment_value("XDG_DATA_HOME"),
      g_get_home_dir() ? std::optional<std::string_view>(g_get_home_dir()) : std::nullopt,
      environment_.config.identifier);
  if (directory) {
    if (auto created = app::create_data_directory(*directory); !created) return created.error();
  }
  auto found = environment_.contexts.find(directory);
  if (found != environment_.contexts.end()) return &found->second;

  WebContextRecord record;
  record.context = new_context(directory);
  // Automation is opened only on the very first browsing context, and only
  // for the exact value "true".
  record.automation_allowed =
      environment_value("KILN_WEBVIEW_AUTOMATION") == "true" && !environment_.made_context;
  environment_.made_context = true;
  webkit_web_context_set_automation_allowed(record.context.get(), record.automation_allowed);
  WebContextRecord& stored =
      environment_.contexts.emplace(directory, std::move(record)).first->second;
  if (stored.automation_allowed) watch_automation(stored, environment_);
  return &stored;
}

Result<void> WebviewImpl::build(GtkWidget* container, const app::WindowConfig& window) {
  // 1. The web context.
  WebKitWebContext* context = nullptr;
  bool automation = false;
  if (window.incognito) {
    ephemeral_context_ = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_ephemeral());
    automation =
        environment_value("KILN_WEBVIEW_AUTOMATION") == "true" && !environment_.made_context;
    environment_.made_context = true;
    webkit_web_context_set_automation_allowed(ephemeral_context_.get(), automation);
    context = ephemeral_context_.get();
  } else {
    auto record = web_context(window);
    if (!record) return record.error();
    record_ = record.value();
    record_->labels.insert(label_);
    context = record_->context.get();
    automation = record_->automation_allowed;
  }

  // Schemes to register for this webview: a web context keeps a scheme for
  // every webview on it, so names it already has are left out.
  std::vector<std::pair<std::string, SchemeHandler>> schemes;
  for (const auto& [name, handler] : environment_.scheme_handlers) {
    if (record_ != nullptr && !record_->schemes.insert(name).second) continue;
    schemes.emplace_back(name, handler);
  }

  // 2. No proxy and no web-process extensions are configured.

  // 3. The view.
  auto manager = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  auto policies = GObjectPtr<WebKitWebsitePolicies>::adopt(
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
  view_ = GObjectPtr<WebKitWebView>::retain(WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager.get(),
                   "is-controlled-by-automation", automation ? TRUE : FALSE, "website-policies",
                   policies.get(), "web-context", context, nullptr)));
  WebKitWebView* view = view_.get();

  // 4. Background: a transparent window or a configured colour.
  if (window.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  } else if (window.backgroundColor) {
    const app::Rgba& c = *window.backgroundColor;
    GdkRGBA colour{c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0};
    webkit_web_view_set_background_color(view, &colour);
  }

  // 5. Text being composed by an input method is not drawn in the page.
  if (WebKitInputMethodContext* im = webkit_web_view_get_input_method_context(view))
    webkit_input_method_context_set_enable_preedit(im, FALSE);

  // 6. The page draws its own scrollbars.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  webkit_web_context_set_use_system_appearance_for_scrollbars(context, FALSE);
  G_GNUC_END_IGNORE_DEPRECATIONS

  // 7. Settings. Developer extras stay off whatever the record says: the
  // inspector would let anyone with the window reach into the session.
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_webgl(settings, TRUE);
  webkit_settings_set_enable_webaudio(settings, TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_enable_page_cache(settings, TRUE);
  webkit_settings_set_user_agent(settings, window.userAgent ? window.userAgent->c_str() : nullptr);
  if (window.javascriptDisabled) webkit_settings_set_enable_javascript(settings, FALSE);

  // 8. Signal handlers.
  connect_signals(window, manager.get(), automation);

  // 9. The view fills the window's content container.
  if (GTK_IS_BOX(container))
    gtk_box_pack_start(GTK_BOX(container), GTK_WIDGET(view), TRUE, TRUE, 0);
  else if (GTK_IS_FIXED(container))
    gtk_fixed_put(GTK_FIXED(container), GTK_WIDGET(view), 0, 0);
  else
    gtk_container_add(GTK_CONTAINER(container), GTK_WIDGET(view));

  // 10. Scheme requests learn from this which webview sent them.
  g_object_set_data_full(G_OBJECT(view), "webview_id", g_strdup(label_.c_str()), g_free);

  // 11. Page scripts.
  add_user_scripts(manager.get());

  // 12. Scripts evaluated from now until the first commit are held back.
  connections_.push_back(connect<void(WebKitWebView*, WebKitLoadEvent)>(
      view, "load-changed", [this](WebKitWebView*, WebKitLoadEvent event) {
        if (event == WEBKIT_LOAD_COMMITTED) pending_.commit();
      }));

  // 13. Private schemes.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (auto& [name, handler] : schemes) {
    if (record_ != nullptr && !record_->registered.insert(name).second)
      return Error{duplicate_scheme(name)};
    webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
    webkit_web_context_register_uri_scheme(
        context, name.c_str(),
        [](WebKitURISchemeRequest* request, gpointer data) {
          dispatch_scheme_request(request, *static_cast<SchemeHandler*>(data));
        },
        new SchemeHandler(std::move(handler)),
        [](gpointer data) { delete static_cast<SchemeHandler*>(data); });
  }

  // 14. The first page.
  const std::string address = app::first_address(window.url);
  environment_.views[label_] = view;
  environment_.origins[label_] = app::window_origin(address);
  webkit_web_view_load_uri(view, address.c_str());

  // 15. Shown, and focused when configured so.
  gtk_widget_show_all(GTK_WIDGET(view));
  if (window.focus) gtk_widget_grab_focus(GTK_WIDGET(view));
  return {};
}

void WebviewImpl::connect_signals(const app::WindowConfig& window,
                                  WebKitUserContentManager* manager, bool) {
  WebKitWebView* view = view_.get();

  // A page's window.close() takes the webview away; the window stays.
  connections_.push_back(connect<void(WebKitWebView*)>(
      view, "close", [](WebKitWebView* closing) { gtk_widget_destroy(GTK_WIDGET(closing)); }));
  connections_.push_back(connect<void(GtkWidget*)>(view, "destroy", [this](GtkWidget*) {
    if (destroyed_) return;
    destroyed_ = true;
    forget_view();
    if (on_destroyed_) on_destroyed_();
  }));

  // The back and forward mouse buttons, after adding the button event masks.
  mouse_buttons_ = attach_mouse_buttons(
      view, [this](std::string script) { evaluate_script(std::move(script), {}); });

  connections_.push_back(connect<void(WebKitWebView*, WebKitLoadEvent)>(
      view, "load-changed", [this](WebKitWebView* changed, WebKitLoadEvent event) {
        if (event != WEBKIT_LOAD_COMMITTED && event != WEBKIT_LOAD_FINISHED) return;
        if (!environment_.on_page_load) return;
        const char* uri = webkit_web_view_get_uri(changed);
        environment_.on_page_load(
            label_, event == WEBKIT_LOAD_COMMITTED ? PageLoad::Started : PageLoad::Finished,
            uri ? uri : "");
      }));

  // Every navigation is allowed and stays in this view. New-window and
  // response decisions are left to WebKit; with no "create" handler a
  // request for a new window opens nothing.
  connections_.push_back(
      connect<gboolean(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType)>(
          view, "decide-policy",
          [](WebKitWebView*, WebKitPolicyDecision* decision,
             WebKitPolicyDecisionType type) -> gboolean {
            if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(
                    WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            WebKitURIRequest* request =
                action ? webkit_navigation_action_get_request(action) : nullptr;
            if (request == nullptr || webkit_uri_request_get_uri(request) == nullptr) return FALSE;
            webkit_policy_decision_use(decision);
            return TRUE;
          }));

  // Downloads, once per web context.
  attach_downloads(webkit_web_view_get_context(view));

  connections_.push_back(connect<void(WebKitUserContentManager*, WebKitJavascriptResult*)>(
      manager, "script-message-received::ipc",
      [this](WebKitUserContentManager*, WebKitJavascriptResult* result) {
        if (!environment_.on_script_message) return;
        GCharPtr text(jsc_value_to_string(webkit_javascript_result_get_js_value(result)));
        const char* uri = destroyed_ ? nullptr : webkit_web_view_get_uri(view_.get());
        environment_.on_script_message(label_, text ? text.get() : "", uri ? uri : "");
      }));
  webkit_user_content_manager_register_script_message_handler(manager, "ipc");

  if (window.dragDropEnabled) {
    // "drag-data-received", "drag-motion", "drag-drop" and "drag-leave".
    file_drop_ = attach_file_drop(view);
  }
  // Automation sessions are answered by the web context's
  // "automation-started" handler, connected when the context was made.
}

void WebviewImpl::add_user_scripts(WebKitUserContentManager* manager) {
  auto add = [manager](const std::string& text, bool main_frame_only) {
    WebKitUserScript* script =
        webkit_user_script_new(text.c_str(),
                               main_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                                               : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  };
  add(kMessageHandlerScript, true);
  for (const bridge::PageScript& script : environment_.page_scripts)
    add(script.text, script.main_frame_only);
}

}  // namespace

Result<std::unique_ptr<Webview>> Webview::create(GtkWidget* container,
                                                 const app::WindowConfig& window,
                                                 WebviewEnvironment& environment) {
  assert_main_thread("Webview::create");
  auto webview = std::make_unique<WebviewImpl>(window.label, environment);
  if (auto built = webview->build(container, window); !built) return built.error();
  return std::unique_ptr<Webview>(std::move(webview));
}

}  // namespace qm::host
