// The webview of a window: a WebKitWebView with its settings, page scripts,
// held-back early scripts and navigation rules, on a web context of the run.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "app/config.h"
#include "app/result.h"

namespace qm::host {

class WebviewEnvironment;

class Webview {
 public:
  // Makes the view, packs it into `container` and starts loading the
  // window's first page. Fails when the website data directory cannot be
  // created.
  static Result<std::unique_ptr<Webview>> create(GtkBox* container, const app::WindowConfig& window,
                                                 WebviewEnvironment& environment);
  virtual ~Webview() = default;

  // Runs `script` in the main frame, or holds it until the first page load
  // commits. A result callback given while the script is held is dropped.
  // The callback receives the value's JSON text, or "" when the script
  // failed or its value has no JSON form. Call on the main thread.
  virtual void evaluate_script(std::string script,
                               std::function<void(std::string)> on_result = {}) = 0;

  // The view; null once its widget has been destroyed (the page closed
  // itself, or the window went away).
  virtual WebKitWebView* view() const = 0;
  virtual const std::string& label() const = 0;
  // The origin of the window's first page, which the local content scheme
  // answers with.
  virtual const std::string& origin() const = 0;

  // Called once, from the view's "destroy", when the widget goes away while
  // this object is alive. Do not delete the Webview from inside the call;
  // queue that on the main loop.
  virtual void set_on_destroyed(std::function<void()> on_destroyed) = 0;
};

}  // namespace qm::host
