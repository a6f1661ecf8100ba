// Every private-scheme request is finished: whatever a handler does with its
// reply (answers it, fails it, forgets it, throws, answers from another
// thread or later from the main loop), the page's fetch settles and WebKit
// lets go of the request.
#include <nlohmann/json.hpp>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/glib_ptr.h"
#include "host/scheme_request.h"
#include "host/web_contexts.h"
#include "host/webview_registry.h"
#include "tests/host/host_test.h"

namespace qm::host::test {
namespace {

app::SchemeAnswer text_answer(std::string body, const char* type = "text/plain") {
  app::SchemeAnswer answer;
  answer.add_header("Content-Type", type);
  answer.body = std::move(body);
  return answer;
}

std::string path_of(const std::string& uri) {
  GUriPtr parsed(g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr));
  return parsed ? g_uri_get_path(parsed.get()) : "";
}

// A scheme whose paths each end their reply in another way.
class TestScheme final : public SchemeHandler {
 public:
  ~TestScheme() override {
    if (later_source_ != 0) g_source_remove(later_source_);
  }

  void handle(Webview*, SchemeRequest request, SchemeReply reply) override {
    const std::string path = path_of(request.uri);
    handled.push_back(request.method + " " + path);
    if (path == "/") {
      reply.send(text_answer("<!DOCTYPE html><title>scheme test</title>", "text/html"));
    } else if (path == "/send") {
      reply.send(text_answer("sent"));
    } else if (path == "/fail") {
      reply.fail(G_IO_ERROR, G_IO_ERROR_FAILED, "failed by the test");
    } else if (path == "/forget") {
      // The reply goes out of scope unanswered.
    } else if (path == "/throw") {
      throw std::runtime_error("thrown by the test");
    } else if (path == "/thread") {
      std::thread worker(
          [moved = std::move(reply)]() mutable { moved.send(text_answer("from a thread")); });
      worker.join();
    } else if (path == "/later") {
      held_.push_back(std::move(reply));
      if (later_source_ == 0) later_source_ = g_timeout_add(50, &TestScheme::answer_held, this);
    } else if (path == "/echo") {
      reply.send(text_answer(request.body));
    } else {
      reply.send(text_answer("no such path", "text/plain"));
    }
  }

  bool wants_body(const SchemeRequest& request) const override { return request.method == "POST"; }

  std::vector<std::string> handled;

 private:
  static gboolean answer_held(gpointer data) {
    auto* self = static_cast<TestScheme*>(data);
    for (SchemeReply& reply : self->held_) reply.send(text_answer("later"));
    self->held_.clear();
    self->later_source_ = 0;
    return G_SOURCE_REMOVE;
  }

  std::vector<SchemeReply> held_;
  guint later_source_ = 0;
};

struct FetchCase {
  const char* name;
  const char* method;
  const char* path;
  const char* body;  // null for none
  const char* settles;
};

constexpr FetchCase kCases[] = {
    {"send", "GET", "/send", nullptr, "resolved 200 sent"},
    {"fail", "GET", "/fail", nullptr, "rejected TypeError"},
    {"forget", "GET", "/forget", nullptr, "rejected TypeError"},
    {"throw", "GET", "/throw", nullptr, "rejected TypeError"},
    {"send from another thread", "GET", "/thread", nullptr, "resolved 200 from a thread"},
    {"send later from the main loop", "GET", "/later", nullptr, "resolved 200 later"},
    {"send after reading the body", "POST", "/echo", "a body", "resolved 200 a body"},
    {"forget after reading the body", "POST", "/forget", "another body", "rejected TypeError"},
    {"throw after reading the body", "POST", "/throw", "a third body", "rejected TypeError"},
};

class SchemeRequests : public HostTest {};

TEST_F(SchemeRequests, EveryFetchSettlesAndEveryRequestIsFinalized) {
  auto& webviews = keep(std::make_unique<WebviewRegistry>());
  auto& scheme = keep(std::make_unique<TestScheme>());
  auto& contexts = keep(
      std::make_unique<WebContexts>("com.quillmere.host-test", webviews,
                                    std::vector<WebContexts::Scheme>{{"qmtest", scheme}}, false));
  auto choice = contexts.for_window(app::WindowConfig::with_label("main"));
  ASSERT_TRUE(choice) << choice.error().message;
  WebKitWebContext* context = choice.value().context.get();

  GtkBox* box = new_window_box();
  GtkWidget* widget = webkit_web_view_new_with_context(context);
  gtk_box_pack_start(box, widget, TRUE, TRUE, 0);
  gtk_widget_show(widget);
  WebKitWebView* view = WEBKIT_WEB_VIEW(widget);
  LoadRecord& loads = record_loads(view);
  webkit_web_view_load_uri(view, "qmtest://localhost/");
  ASSERT_TRUE(wait_for_load(loads));

  // All fetches at once, each bounded in the page, so one that hangs shows
  // as "pending" instead of holding the others.
  nlohmann::json requests = nlohmann::json::array();
  for (const FetchCase& c : kCases) {
    nlohmann::json init = {{"method", c.method}, {"cache", "no-store"}};
    if (c.body != nullptr) init["body"] = c.body;
    requests.push_back({c.path, init});
  }
  const std::string script = "const requests = " + requests.dump() + R"(;
    const settle = (p) => p.then(async (r) => 'resolved ' + r.status + ' ' + await r.text(),
                                 (e) => 'rejected ' + e.name);
    const bounded = (p) => Promise.race([p, new Promise((r) => setTimeout(() => r('pending'), 10000))]);
    return await Promise.all(requests.map(([path, init]) => bounded(settle(fetch(path, init)))));)";
  const nlohmann::json settled = nlohmann::json::parse(run_async(view, script), nullptr, false);
  ASSERT_TRUE(settled.is_array()) << settled.dump();
  ASSERT_EQ(settled.size(), std::size(kCases));
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(kCases[i].name);
    EXPECT_EQ(settled[i], std::string(kCases[i].settles));
  }

  // Each fetch reached the handler once, the page's own load too.
  std::vector<std::string> expected_handled = {"GET /"};
  for (const FetchCase& c : kCases)
    expected_handled.push_back(std::string(c.method) + " " + c.path);
  std::vector<std::string> handled = scheme.handled;
  std::sort(handled.begin() + 1, handled.end());
  std::sort(expected_handled.begin() + 1, expected_handled.end());
  EXPECT_EQ(handled, expected_handled);
  EXPECT_EQ(requests_of("qmtest").size(), std::size(kCases) + 1);

  // WebKit lets go of a request once it is finished; the view and its
  // context still live, so nothing else could have dropped them.
  EXPECT_TRUE(wait_requests_finalized());
  expect_finalized(view, "the test view");
  expect_finalized(context, "the test scheme's context");
}

}  // namespace
}  // namespace qm::host::test
