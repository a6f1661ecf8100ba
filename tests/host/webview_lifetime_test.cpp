// A webview and a window of the program, made in this process on the test's
// display: they load the loading page, and once released, every GObject
// they made is finalized.
#include <filesystem>
#include <memory>
#include <ostream>

#include "host/webview.h"
#include "host/window.h"
#include "tests/host/host_test.h"

namespace qm::host::test {
namespace {

// Which goes first when the webview's owner lets go of it.
enum class Order { WindowFirst, WebviewFirst };

struct WebviewCase {
  const char* name;
  Order order;
  friend std::ostream& operator<<(std::ostream& out, const WebviewCase& c) { return out << c.name; }
};

class WebviewLifetime : public HostTest, public ::testing::WithParamInterface<WebviewCase> {};

TEST_P(WebviewLifetime, LoadsTheLoadingPageAndLeavesNothingBehind) {
  WebviewEnvironment& env = environment();
  GtkBox* box = new_window_box();
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(box));
  auto made = Webview::create(box, app::WindowConfig::with_label("main"), env);
  ASSERT_TRUE(made) << made.error().message;
  std::unique_ptr<Webview> webview = std::move(made).value();
  WebKitWebView* view = webview->view();
  ASSERT_NE(view, nullptr);
  LoadRecord& loads = record_loads(view);
  ASSERT_TRUE(wait_for_load(loads));

  EXPECT_STREQ(webkit_web_view_get_uri(view), "kiln://localhost");
  // The local scheme answered with the compiled-in page, and the bridge
  // scripts ran in it.
  EXPECT_EQ(run_async(view, "return document.body !== null && document.body.innerHTML !== ''"),
            "true");
  EXPECT_EQ(run_async(view, "return typeof window.__KILN_INTERNALS__.invoke"), "\"function\"");
  // Website data went into this test's own data home.
  EXPECT_TRUE(std::filesystem::is_directory(std::string(g_getenv("XDG_DATA_HOME")) + "/" +
                                            config().identifier));
  // The loading page's requests were all finished while the view lives.
  EXPECT_TRUE(wait_requests_finalized());
  EXPECT_FALSE(requests_of("kiln").empty());

  WebKitWebContext* context = webkit_web_view_get_context(view);
  expect_finalized(view, "the webview's view");
  expect_finalized(webkit_web_view_get_user_content_manager(view), "the view's user content");
  expect_finalized(context, "the shared web context");
  expect_finalized(webkit_web_context_get_website_data_manager(context), "the context's data");
  expect_finalized(window, "the top-level window");
  expect_finalized(box, "the box holding the view");

  if (GetParam().order == Order::WindowFirst) {
    gtk_widget_destroy(window);
    // The webview learns that its view went with the window.
    EXPECT_EQ(webview->view(), nullptr);
    webview.reset();
  } else {
    webview.reset();
    EXPECT_FALSE(finalized(view)) << "the window still holds the view";
    gtk_widget_destroy(window);
  }
  // Then the environment, as at exit; teardown checks what is left.
  release_objects();
}

INSTANTIATE_TEST_SUITE_P(Orders, WebviewLifetime,
                         ::testing::Values(WebviewCase{"window_first", Order::WindowFirst},
                                           WebviewCase{"webview_first", Order::WebviewFirst}),
                         [](const auto& info) { return info.param.name; });

// How a window's webview goes away.
enum class Ending { Release, CloseRequest, PageClosesItself };

struct WindowCase {
  const char* name;
  Ending ending;
  friend std::ostream& operator<<(std::ostream& out, const WindowCase& c) { return out << c.name; }
};

class WindowLifetime : public HostTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(WindowLifetime, TheWindowAndItsViewAreFinalized) {
  WebviewEnvironment& env = environment();
  int destroyed = 0;
  const app::WindowConfig& window_config = config().windows.at(0);
  auto made = Window::create(nullptr, window_config, config().default_window_icon, false, env,
                             [&destroyed](Window&) { ++destroyed; });
  ASSERT_TRUE(made) << made.error().message;
  std::unique_ptr<Window> window = std::move(made).value();
  ASSERT_NE(window->webview(), nullptr);
  WebKitWebView* view = window->webview()->view();
  ASSERT_NE(view, nullptr);
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  ASSERT_TRUE(GTK_IS_WINDOW(toplevel));
  LoadRecord& loads = record_loads(view);
  ASSERT_TRUE(wait_for_load(loads));
  expect_finalized(toplevel, "the window's GtkWindow");
  expect_finalized(view, "the window's view");

  switch (GetParam().ending) {
    case Ending::Release:
      window->release();
      EXPECT_EQ(destroyed, 1);
      EXPECT_EQ(window->webview(), nullptr);
      break;
    case Ending::CloseRequest:
      // What the window manager's close button sends: the window closes
      // itself from the main loop.
      gtk_window_close(GTK_WINDOW(toplevel));
      ASSERT_TRUE(wait_until([&] { return destroyed == 1; }, kScriptBound, "the window to close"));
      EXPECT_EQ(window->webview(), nullptr);
      break;
    case Ending::PageClosesItself:
      // The page's window.close() takes the webview away; the window stays
      // and drops its webview from the main loop.
      webkit_web_view_evaluate_javascript(view, "window.close()", -1, nullptr, nullptr, nullptr,
                                          nullptr, nullptr);
      ASSERT_TRUE(wait_until([&] { return window->webview() == nullptr; }, kScriptBound,
                             "the window to drop its webview"));
      EXPECT_TRUE(wait_until([&] { return finalized(view); }, kFinalizeBound,
                             "the closed view to be finalized while its window stays"));
      EXPECT_EQ(destroyed, 0);
      EXPECT_FALSE(finalized(toplevel));
      break;
  }
  window.reset();
  release_objects();
}

INSTANTIATE_TEST_SUITE_P(Endings, WindowLifetime,
                         ::testing::Values(WindowCase{"release", Ending::Release},
                                           WindowCase{"close_request", Ending::CloseRequest},
                                           WindowCase{"page_closes_itself",
                                                      Ending::PageClosesItself}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qm::host::test
