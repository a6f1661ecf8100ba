// The webview of a window: a WebKitWebView with its web context, settings,
// private schemes, page scripts, held-back early scripts and navigation
// rules.
//
// (Interface agreed with the window; the implementation fills it in.)
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/result.h"
#include "bridge/page_script.h"

namespace qm::host {

// What every webview of the run shares: the configuration, the rendered
// page scripts and the table of web contexts keyed by data directory.
struct WebviewEnvironment;

class Webview {
 public:
  // Makes the view and packs it into `container` (a GtkBox of the window).
  static Result<std::unique_ptr<Webview>> create(GtkWidget* container,
                                                 const app::WindowConfig& window,
                                                 WebviewEnvironment& environment);
  virtual ~Webview() = default;

  // Runs `script` in the main frame, or holds it until the first page load
  // commits. A result callback given while the script is held is dropped.
  virtual void evaluate_script(std::string script,
                               std::function<void(std::string)> on_result = {}) = 0;

  virtual WebKitWebView* view() const = 0;
  virtual const std::string& label() const = 0;
};

}  // namespace qm::host
