// Temporary: a bare view until the full webview lands.
#include "host/webview.h"

#include "host/webview_environment.h"

namespace qm::host {
namespace {

class BareWebview final : public Webview {
 public:
  explicit BareWebview(WebKitWebView* view, std::string label) : view_(view), label_(std::move(label)) {}
  void evaluate_script(std::string script, std::function<void(std::string)>) override {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }
  WebKitWebView* view() const override { return view_; }
  const std::string& label() const override { return label_; }

 private:
  WebKitWebView* view_;
  std::string label_;
};

}  // namespace

Result<std::unique_ptr<Webview>> Webview::create(GtkWidget* container,
                                                 const app::WindowConfig& window,
                                                 WebviewEnvironment&) {
  GtkWidget* view = webkit_web_view_new();
  gtk_box_pack_start(GTK_BOX(container), view, TRUE, TRUE, 0);
  gtk_widget_show_all(view);
  gtk_widget_grab_focus(view);
  return std::unique_ptr<Webview>(new BareWebview(WEBKIT_WEB_VIEW(view), window.label));
}

}  // namespace qm::host
