// bare: the least a WebKitGTK program that shows one address costs. One
// window (the size of the program's window), one web view, load the address
// given as the first argument, run the main loop.
//
// With --round-trip it also serves the two private schemes and the script
// message handler the way the cheapest possible host would, answering every
// request at once, and lets WebKitWebDriver attach. The round-trip and local
// content figures of the program are read against this mode.
//
// BARE_SANDBOX=1 in the environment turns on WebKit's bubblewrap sandbox for
// the web process, on the default context (the one the view uses) before the
// view exists, as the program does for each of its contexts.
//
// BARE_SITE_ISOLATION=1 turns on WebKit's site isolation (an unstable
// feature in WebKitGTK 2.50) in the view's settings, so a frame of another
// site gets a web process of its own; bench/frame_flood.py reads what that
// would change for a page whose frame floods the command scheme.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "bench/loading_page.h"

namespace {

constexpr const char* kRefusal = "\"Command plugin:window|start_dragging not allowed by ACL\"";

// A page-side stand-in for the program's bridge object: the same two
// transports (a POST to the ipc scheme, falling back for good to the
// message handler after the first failed fetch) with nothing else around
// them.
constexpr const char* kShim = R"JS(
(function () {
  let next = 1;
  const pending = new Map();
  let failed = false;
  function settle(id, ok, value) {
    const p = pending.get(id);
    if (!p) return;
    pending.delete(id);
    ok ? p.resolve(value) : p.reject(value);
  }
  function send(cmd, id) {
    if (!failed) {
      fetch('ipc://localhost/' + encodeURIComponent(cmd), {
        method: 'POST', body: '{}',
        headers: { 'Content-Type': 'application/json', 'Kiln-Callback': String(id),
                   'Kiln-Error': String(id + 1), 'Kiln-Invoke-Key': 'bench' },
      }).then(r => r.json().then(v => settle(id, r.headers.get('Kiln-Response') === 'ok', v)))
        .catch(() => { failed = true; send(cmd, id); });
      return;
    }
    window.webkit.messageHandlers.ipc.postMessage(JSON.stringify(
        { cmd, callback: id, error: id + 1, payload: {}, options: { customProtocolIpcBlocked: true },
          __KILN_INVOKE_KEY__: 'bench' }));
  }
  Object.defineProperty(window, '__KILN_INTERNALS__', { value: Object.freeze({
    invoke(cmd) {
      const id = next; next += 2;
      return new Promise((resolve, reject) => { pending.set(id, { resolve, reject }); send(cmd, id); });
    },
    runCallback(id, value) { settle(id % 2 ? id : id - 1, id % 2 === 1, value); },
  }) });
})();
)JS";

void finish(WebKitURISchemeRequest* request, const char* body, gsize length, const char* type,
            bool ipc) {
  GInputStream* stream = g_memory_input_stream_new_from_data(g_memdup2(body, length),
                                                             static_cast<gssize>(length), g_free);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (ipc) {
    soup_message_headers_append(headers, "Kiln-Response", "error");
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    soup_message_headers_append(headers, "Access-Control-Expose-Headers", "Kiln-Response");
  } else {
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "kiln://localhost");
  }
  soup_message_headers_append(headers, "Content-Type", type);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void on_kiln(WebKitURISchemeRequest* request, gpointer) {
  finish(request, bench::loading_page_html().data(), bench::loading_page_html().size(), "text/html",
         false);
}

void on_ipc(WebKitURISchemeRequest* request, gpointer) {
  finish(request, kRefusal, std::strlen(kRefusal), "application/json", true);
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer view) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  char* text = jsc_value_to_string(value);
  auto message = nlohmann::json::parse(text, nullptr, false);
  g_free(text);
  if (!message.is_object() || !message["error"].is_number_unsigned()) return;
  std::string script = "window.__KILN_INTERNALS__.runCallback(" +
                       std::to_string(message["error"].get<std::uint32_t>()) + ", " + kRefusal +
                       ")";
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), script.c_str(), -1, nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer view) {
  return WEBKIT_WEB_VIEW(view);
}

// WebDriver attaches to the one view: a new session's browsing context is
// the existing view.
void on_automation(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "bare");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), view);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    g_printerr("usage: %s URL [--round-trip]\n", argv[0]);
    return 2;
  }
  const bool round_trip = argc > 2 && std::strcmp(argv[2], "--round-trip") == 0;
  gtk_init(nullptr, nullptr);
  if (g_strcmp0(g_getenv("BARE_SANDBOX"), "1") == 0) {
    webkit_web_context_set_sandbox_enabled(webkit_web_context_get_default(), TRUE);
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  GtkWidget* view;
  if (round_trip) {
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_set_automation_allowed(context, TRUE);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "kiln");
    webkit_security_manager_register_uri_scheme_as_secure(security, "ipc");
    webkit_web_context_register_uri_scheme(context, "kiln", on_kiln, nullptr, nullptr);
    webkit_web_context_register_uri_scheme(context, "ipc", on_ipc, nullptr, nullptr);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitUserScript* shim =
        webkit_user_script_new(kShim, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, shim);
    webkit_user_script_unref(shim);
    webkit_user_content_manager_register_script_message_handler(content, "ipc");
    view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                   "user-content-manager", content, "is-controlled-by-automation",
                                   TRUE, nullptr));
    g_signal_connect(content, "script-message-received::ipc", G_CALLBACK(on_message), view);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation), view);
  } else {
    view = webkit_web_view_new();
  }
  if (g_strcmp0(g_getenv("BARE_SITE_ISOLATION"), "1") == 0) {
    WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); i++) {
      WebKitFeature* feature = webkit_feature_list_get(features, i);
      if (g_strcmp0(webkit_feature_get_identifier(feature), "SiteIsolation") == 0)
        webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
    webkit_feature_list_unref(features);
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(view);
  gtk_main();
  return 0;
}
