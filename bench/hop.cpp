// hop: the program's start-up reduced to its bones. The bare program plus a
// private scheme that serves the Brotli-compressed loading page,
// decompressing it on every request, and at the loading page's first commit
// `window.location.replace(URL)` to the address given as the first argument.
// This is the floor the program is held against.
//
// HOP_SANDBOX=1 in the environment turns on WebKit's bubblewrap sandbox for
// the web process on the view's context before the view exists, as the
// program does for each of its contexts.
#include <brotli/decode.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "bench/loading_page.h"

namespace {

std::string g_handover;
bool g_handed_over = false;
// For trying ideas with the benchmark: HOP_PAGE names a file served as it is
// in place of the embedded page.
std::string g_page_override;
bool g_page_overridden = false;

void on_kiln(WebKitURISchemeRequest* request, gpointer) {
  if (g_page_overridden) {
    const gsize length = g_page_override.size();
    GInputStream* stream = g_memory_input_stream_new_from_data(
        g_memdup2(g_page_override.data(), length), static_cast<gssize>(length), g_free);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(length), "text/html");
    g_object_unref(stream);
    return;
  }
  const auto stored = bench::loading_page_brotli();
  BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  std::vector<std::uint8_t> page;
  std::uint8_t buffer[4096];
  const std::uint8_t* next_in = stored.data();
  std::size_t available_in = stored.size();
  BrotliDecoderResult result;
  do {
    std::uint8_t* next_out = buffer;
    std::size_t available_out = sizeof buffer;
    result = BrotliDecoderDecompressStream(decoder, &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    page.insert(page.end(), buffer, next_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(decoder);
  if (result != BROTLI_DECODER_RESULT_SUCCESS) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "damaged page");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const gsize length = page.size();
  GInputStream* stream = g_memory_input_stream_new_from_data(g_memdup2(page.data(), length),
                                                             static_cast<gssize>(length), g_free);
  // For trying ideas: HOP_RESPONSE_HEADERS=1 answers with a response object
  // carrying the headers the program sends with the page.
  if (g_getenv("HOP_RESPONSE_HEADERS") != nullptr) {
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response, "text/html");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "access-control-allow-origin", "kiln://localhost");
    soup_message_headers_append(headers, "content-type", "text/html");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    return;
  }
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(length), "text/html");
  g_object_unref(stream);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_COMMITTED || g_handed_over) return;
  g_handed_over = true;
  webkit_web_view_evaluate_javascript(view, g_handover.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    g_printerr("usage: %s URL\n", argv[0]);
    return 2;
  }
  g_handover = std::string("window.location.replace('") + argv[1] + "');";
  if (const char* page = g_getenv("HOP_PAGE")) {
    gchar* text = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(page, &text, &length, nullptr)) {
      g_printerr("cannot read HOP_PAGE %s\n", page);
      return 2;
    }
    g_page_override.assign(text, length);
    g_page_overridden = true;
    g_free(text);
  }
  gtk_init(nullptr, nullptr);
  // For trying ideas: HOP_APPLICATION=1 registers a GtkApplication and opens
  // a GtkApplicationWindow of it, as the program does.
  GtkApplication* application = nullptr;
  if (g_getenv("HOP_APPLICATION") != nullptr) {
    application = gtk_application_new(nullptr, G_APPLICATION_DEFAULT_FLAGS);
    if (!g_application_register(G_APPLICATION(application), nullptr, nullptr)) {
      g_printerr("cannot register the application\n");
      return 2;
    }
  }
  GtkWidget* window = application != nullptr ? gtk_application_window_new(application)
                                             : gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  // For trying ideas: HOP_WEBSITE_DATA=1 keeps website data and cookies on
  // disk under the data home, as the program does.
  WebKitWebContext* context = webkit_web_context_get_default();
  if (g_getenv("HOP_WEBSITE_DATA") != nullptr) {
    gchar* directory = g_build_filename(g_get_user_data_dir(), "hop", nullptr);
    gchar* cookies = g_build_filename(directory, "cookies", nullptr);
    g_mkdir_with_parents(directory, 0777);
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", directory, "base-cache-directory", directory, nullptr);
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager), cookies,
        WEBKIT_COOKIE_PERSISTENT_STORAGE_TEXT);
    context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    g_free(cookies);
    g_free(directory);
  }
  if (g_strcmp0(g_getenv("HOP_SANDBOX"), "1") == 0) {
    webkit_web_context_set_sandbox_enabled(context, TRUE);
  }
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), "kiln");
  webkit_web_context_register_uri_scheme(context, "kiln", on_kiln, nullptr, nullptr);

  GtkWidget* view = webkit_web_view_new_with_context(context);
  // For trying ideas: HOP_USER_SCRIPT names a script added at document start
  // to the top frame, as the program adds its page scripts.
  if (const char* path = g_getenv("HOP_USER_SCRIPT")) {
    gchar* source = nullptr;
    if (!g_file_get_contents(path, &source, nullptr, nullptr)) {
      g_printerr("cannot read HOP_USER_SCRIPT %s\n", path);
      return 2;
    }
    WebKitUserScript* script =
        webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(
        webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view)), script);
    webkit_user_script_unref(script);
    g_free(source);
  }
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "kiln://localhost");
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(view);
  gtk_main();
  return 0;
}
