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
#include "app/download_gate.h"
#include "app/external_scheme.h"
#include "app/glib_ptr.h"
#include "app/handover.h"
#include "app/pending_scripts.h"
#include "app/result.h"
#include "app/signal.h"
#include "host/blank_windows.h"
#include "host/file_drop.h"
#include "host/load_recovery.h"
#include "host/loading_page_style.h"
#include "host/mouse_buttons.h"
#include "host/page_printing.h"
#include "host/still_frames.h"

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
  // The hand-over given to hand_over, empty when none was: a view made
  // again in the window's place gets it too.
  const std::string& handover_script() const { return handover_; }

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

  // A press of a pointer button or a touch on the view, in the view's and
  // the screen's coordinates, that the window may take before the page
  // gets it (the edges of an undecorated window resize it).
  struct Press {
    double x, y;
    guint button;
    guint32 time;
    double root_x, root_y;
  };
  // `filter` answers TRUE for a press it took. Called after the mouse's
  // back and forward buttons have been handled.
  void set_press_filter(std::function<gboolean(const Press&)> filter) {
    press_filter_ = std::move(filter);
  }

  // What the window's keys and the response policy ask of the view.
  // Reloads the page shown; on the program's error page once it says that
  // a try runs, on the loading page by loading it again, which hands over
  // again. Does nothing once the view is gone.
  void reload(bool bypass_cache);
  // Back and forward in the view's history; nothing to move to does
  // nothing.
  void go_back();
  void go_forward();
  // Whether a key sent to the page comes back when the page leaves it: a
  // web process runs the page and answers. WebKit drops the keys of a view
  // whose process has ended, and holds those of one that hangs.
  bool page_answers_keys() const;
  // Whether the main frame shows a page of the server's, not the loading
  // page or the program's error page.
  bool shows_server_page() const;
  // The main frame's answer is saved as a download while no page of the
  // server's is shown (LoadRecovery::answer_became_file).
  void answer_became_file();
  // Whether a download the view started is saved (app::DownloadGate); the
  // one it refuses is cancelled by the caller before it writes anything.
  bool admit_download(WebKitDownload* download);
  // A download the view started ended; `text` words whether it was saved
  // and where, or why not (app::sent_file_saved_text). The error page that
  // says the server sent a file says it for its own file; for any other
  // download `text` is not called.
  void download_ended(WebKitDownload* download, const std::function<std::string()>& text);
  // The main frame's answer from `address` is saved as a download.
  void main_frame_answer_saved(const char* address);
  // Asks the page whether it may close (webkit_web_view_try_close): a page
  // that asks before losing work gets its "leave this page?" question;
  // otherwise, and when the user leaves, the view closes (its "close"),
  // and on_destroyed follows. Nothing happens when the user stays.
  void try_close();
  // `on_close` is asked first when the page agrees to go (the view's
  // "close"): true when it takes the close over, false to let the view go
  // as a page's own window.close() does.
  void set_on_close(std::function<bool()> on_close) { on_close_ = std::move(on_close); }
  // Leaves the page for an empty one, which runs its pagehide and unload
  // handlers (and sends their beacons) in a web process that stays up
  // meanwhile, then calls `done` from the main loop: once the empty page
  // has loaded, or after app::kLeaveBound.
  void leave_page(std::function<void()> done);
  // `on_answer` is called with the user's answer to a page's "leave this
  // page?" question (true: leave), on a close or a reload alike.
  void set_on_leave_answer(std::function<void(bool leave)> on_answer) {
    on_leave_answer_ = std::move(on_answer);
  }
  // Opens the print dialog for the page shown, as a browser's print key
  // does; nothing while a print dialog is up.
  void print_page();
  // `on_waiting` is called when a main-frame load begins and ends waiting
  // for its server (LoadRecovery::set_on_waiting).
  void set_on_waiting(std::function<void(bool waiting)> on_waiting) {
    if (load_recovery_) load_recovery_->set_on_waiting(std::move(on_waiting));
  }
  // Answers Cancel to the page's print dialog, when one is up.
  void cancel_print();
  // `on_dialog` is called with the page's print dialog when it comes up
  // and with null when it goes away (PagePrinting::set_on_dialog).
  void set_on_print_dialog(std::function<void(GtkWindow* dialog)> on_dialog);

 private:
  Webview(std::string label, WebviewEnvironment& environment);
  Result<void> build(GtkBox* container, const app::WindowConfig& window);
  void apply_settings(const app::WindowConfig& window);
  void connect_signals(const app::WindowConfig& window, WebKitUserContentManager* manager);
  void destroyed();
  gboolean script_dialog(WebKitScriptDialog* dialog);
  void load_changed(WebKitLoadEvent event);
  gboolean decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  gboolean decide_navigation(WebKitNavigationPolicyDecision* decision);
  gboolean button_event(GdkEventButton* event);
  gboolean touch_event(GdkEvent* event);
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
  // Which of the view's downloads are saved; fed by the same reports and
  // decisions.
  app::DownloadGate downloads_;
  // The main frame's answer became a file while no page of the server's
  // showed: the download that follows is the error page's to speak of.
  bool answer_file_pending_ = false;
  GObjectPtr<WebKitDownload> answer_file_;
  // Every handler of the view's and its content manager's signals, all
  // connected in connect_signals.
  std::vector<Connection> connections_;
  std::function<void()> on_destroyed_;
  std::function<void(bool leave)> on_leave_answer_;
  std::function<bool()> on_close_;
  std::vector<Connection> leaving_;  // the wait for the empty page's load
  Timer leave_bound_;
  // The "leave this page?" question while it is up.
  GObjectPtr<GtkWidget> leave_question_;
  std::function<gboolean(const Press&)> press_filter_;
  bool destroyed_ = false;
  bool process_ended_ = false;  // the web process ended; no load has started since
  // The behaviours the view's signals are handed to; each goes before the
  // view does, and none outlives the view's "destroy".
  std::unique_ptr<BlankWindows> blank_windows_;  // windows opened without an address
  std::unique_ptr<MouseButtons> mouse_buttons_;  // back and forward buttons
  std::unique_ptr<FileDrop> file_drop_;          // dropped files, when drops are on
  std::unique_ptr<LoadRecovery> load_recovery_;  // error page, retries, crash reload
  std::unique_ptr<PagePrinting> printing_;       // print requests and the print dialog
  // Frames for still pages under WebDriver, drawn without compositing.
  std::unique_ptr<StillFrames> still_frames_;
  // The loading page's dark style sheet, following GTK's settings.
  std::unique_ptr<LoadingPageStyle> loading_page_style_;
};

}  // namespace qm::host
