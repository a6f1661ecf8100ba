// The webview of a window: a WebKitWebView with its settings, page scripts,
// held-back early scripts and navigation rules, on a web context of the run.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/config.h"
#include "app/external_scheme.h"
#include "app/glib_ptr.h"
#include "app/handover.h"
#include "app/pending_scripts.h"
#include "app/result.h"
#include "app/signal.h"
#include "host/file_drop.h"
#include "host/load_recovery.h"
#include "host/loading_page_style.h"
#include "host/mouse_buttons.h"
#include "host/still_frames.h"
#include "host/timer.h"

namespace qm::host {

class WebviewEnvironment;

class Webview {
 public:
  // Makes the view, packs it into `container` and starts loading the
  // window's first page. Fails when the website data directory cannot be
  // created. The view's handlers point at the returned object, so it stays
  // where it was made.
  static Result<std::unique_ptr<Webview>> create(GtkBox* container, const app::WindowConfig& window,
                                                 WebviewEnvironment& environment);
  ~Webview();
  Webview(const Webview&) = delete;
  Webview& operator=(const Webview&) = delete;

  // Runs `script` in the main frame, or holds it until the first page load
  // commits. A result callback given while the script is held is dropped.
  // The callback receives the value's JSON text, or "" when the script
  // failed or its value has no JSON form. Call on the main thread.
  void evaluate_script(std::string script, std::function<void(std::string)> on_result = {});

  // From now on, each time the window's loading page commits (its first
  // load, a reload key, the recovery after the web process ended), runs
  // `script` in it, the hand-over to the hosted application. Call on the
  // main thread, before or after the first commit.
  void hand_over(std::string script);

  // The view; null once its widget has been destroyed (the page closed
  // itself, or the window went away).
  WebKitWebView* view() const { return destroyed_ ? nullptr : view_.get(); }
  const std::string& label() const { return label_; }
  // The origin of the window's first page, which the local content scheme
  // answers with.
  const std::string& origin() const { return origin_; }

  // Called once, from the view's "destroy", when the widget goes away while
  // this object is alive. Do not delete the Webview from inside the call;
  // queue that on the main loop.
  void set_on_destroyed(std::function<void()> on_destroyed) {
    on_destroyed_ = std::move(on_destroyed);
  }

 private:
  Webview(std::string label, WebviewEnvironment& environment);
  Result<void> build(GtkBox* container, const app::WindowConfig& window);
  void apply_settings(const app::WindowConfig& window);
  void connect_signals(const app::WindowConfig& window, WebKitUserContentManager* manager);
  void settle_spell_checking(WebKitLoadEvent event);
  void committed();

  std::string label_;
  std::string origin_;
  WebviewEnvironment& environment_;
  app::PendingScripts pending_;
  // The window's first address, and the hand-over its commits run (empty
  // for a window that hands over nowhere).
  std::string first_address_;
  std::string handover_;
  // The local pages the program is loading; the decide-policy handler lets
  // only these through.
  app::OwnLocalLoads own_loads_;
  bool own_load_started_ = false;
  // A WebDriver client drives the view (app::local_load_allowed).
  bool automation_ = false;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitWebView> view_;
  // Which navigations go to the desktop; the decide-policy handler and the
  // frames' activation reports share it.
  app::ExternalSchemeGate external_schemes_;
  std::vector<Connection> connections_;
  std::function<void()> on_destroyed_;
  bool destroyed_ = false;
  std::unique_ptr<MouseButtons> mouse_buttons_;
  std::unique_ptr<FileDrop> file_drop_;
  std::unique_ptr<LoadRecovery> load_recovery_;
  // Frames for still pages under WebDriver, drawn without compositing.
  std::unique_ptr<StillFrames> still_frames_;
  std::unique_ptr<LoadingPageStyle> loading_page_style_;
  Timer settle_;
};

}  // namespace qm::host
