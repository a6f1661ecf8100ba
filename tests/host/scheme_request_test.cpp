// Every private-scheme request is finished: whatever a handler does with its
// reply (answers it, fails it, forgets it, throws, answers from another
// thread or later from the main loop), the page's fetch settles and WebKit
// lets go of the request. Bodies are never read, a Blob body included (reading
// one crashes WebKit), and while the most requests that may wait are
// waiting, one more is answered at once, without reaching its handler.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/glib_ptr.h"
#include "app/waiting_requests.h"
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
    } else if (path == "/hold") {
      kept.push_back(std::move(reply));
    } else {
      reply.send(text_answer("no such path", "text/plain"));
    }
  }

  std::vector<std::string> handled;
  // The replies of "/hold", unanswered until the test answers them.
  std::vector<SchemeReply> kept;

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
  bool blob = false;  // the body is sent as a Blob of that text
};

constexpr FetchCase kCases[] = {
    {"send", "GET", "/send", nullptr, "resolved 200 sent"},
    {"fail", "GET", "/fail", nullptr, "rejected TypeError"},
    {"forget", "GET", "/forget", nullptr, "rejected TypeError"},
    {"throw", "GET", "/throw", nullptr, "rejected TypeError"},
    {"send from another thread", "GET", "/thread", nullptr, "resolved 200 from a thread"},
    {"send later from the main loop", "GET", "/later", nullptr, "resolved 200 later"},
    {"send with a body", "POST", "/send", "a body", "resolved 200 sent"},
    {"send with a Blob body", "POST", "/send", "a Blob", "resolved 200 sent", true},
    {"forget with a body", "POST", "/forget", "another body", "rejected TypeError"},
    {"throw with a Blob body", "POST", "/throw", "another Blob", "rejected TypeError", true},
};

class SchemeRequests : public HostTest {
 protected:
  // A shown view of a context of its own with the test scheme, its page
  // loaded; null (and a failure) when it could not be made.
  WebKitWebView* open_test_page() {
    auto& webviews = keep(std::make_unique<WebviewRegistry>());
    scheme_ = &keep(std::make_unique<TestScheme>());
    auto& contexts = keep(std::make_unique<WebContexts>(
        "com.quillmere.host-test", webviews, std::vector<WebContexts::Scheme>{{"qmtest", *scheme_}},
        false));
    auto choice = contexts.for_window(app::WindowConfig::with_label("main"));
    EXPECT_TRUE(choice) << choice.error().message;
    if (!choice) return nullptr;
    context_ = choice.value().context.get();

    GtkBox* box = new_window_box();
    GtkWidget* widget = webkit_web_view_new_with_context(context_);
    gtk_box_pack_start(box, widget, TRUE, TRUE, 0);
    gtk_widget_show(widget);
    WebKitWebView* view = WEBKIT_WEB_VIEW(widget);
    LoadRecord& loads = record_loads(view);
    webkit_web_view_load_uri(view, "qmtest://localhost/");
    EXPECT_TRUE(wait_for_load(loads));
    return loads.finished > 0 ? view : nullptr;
  }

  TestScheme* scheme_ = nullptr;
  WebKitWebContext* context_ = nullptr;
};

TEST_F(SchemeRequests, EveryFetchSettlesAndEveryRequestIsFinalized) {
  WebKitWebView* view = open_test_page();
  ASSERT_NE(view, nullptr);
  TestScheme& scheme = *scheme_;
  WebKitWebContext* context = context_;

  // All fetches at once, each bounded in the page, so one that hangs shows
  // as "pending" instead of holding the others.
  nlohmann::json requests = nlohmann::json::array();
  for (const FetchCase& c : kCases) {
    nlohmann::json init = {{"method", c.method}, {"cache", "no-store"}};
    if (c.body != nullptr) init["body"] = c.body;
    requests.push_back({c.path, init, c.blob});
  }
  const std::string script = "const requests = " + requests.dump() + R"(;
    const settle = (p) => p.then(async (r) => 'resolved ' + r.status + ' ' + await r.text(),
                                 (e) => 'rejected ' + e.name);
    const bounded = (p) => Promise.race([p, new Promise((r) => setTimeout(() => r('pending'), 10000))]);
    return await Promise.all(requests.map(([path, init, blob]) => {
      if (blob) init.body = new Blob([init.body]);
      return bounded(settle(fetch(path, init)));
    }));)";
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

TEST_F(SchemeRequests, OneBeyondTheWaitingBoundIsAnsweredAtOnceWithoutTheHandler) {
  WebKitWebView* view = open_test_page();
  ASSERT_NE(view, nullptr);
  TestScheme& scheme = *scheme_;

  // The most that may wait, each held by the handler; the page keeps their
  // fetches to read once they are answered.
  const std::size_t bound = app::kMaxWaitingRequests;
  ASSERT_EQ(
      run_async(view, "window.held = Array.from({ length: " + std::to_string(bound) +
                          R"( }, () => fetch('/hold', { method: 'POST', body: new Blob(['x']) })
        .then(async (r) => r.status + ' ' + await r.text(), (e) => 'rejected ' + e.name));
      return 'sent';)"),
      "\"sent\"");
  ASSERT_TRUE(wait_until([&] { return scheme.kept.size() == bound; }, kScriptBound,
                         "the held requests to reach the handler"));

  // Bounded in the page: a request that waited for a place would show as
  // "pending", since the held ones are not answered while it runs.
  const std::string one_more = R"(
    const answer = fetch('/send', { method: 'POST', body: 'x' }).then(
        async (r) => [r.status, r.headers.get('Access-Control-Allow-Origin'), await r.text()],
        (e) => ['rejected', e.name]);
    return await Promise.race([answer, new Promise((r) => setTimeout(() => r('pending'), 5000))]);)";
  const nlohmann::json beyond = nlohmann::json::parse(run_async(view, one_more), nullptr, false);
  EXPECT_EQ(beyond, nlohmann::json::array({500, "*", app::too_many_waiting_text()}));
  EXPECT_EQ(std::count(scheme.handled.begin(), scheme.handled.end(), "POST /send"), 0)
      << "the request beyond the bound reached its handler";

  // An answered request gives its place back; then the next one is handled.
  scheme.kept.front().send(text_answer("held"));
  scheme.kept.erase(scheme.kept.begin());
  EXPECT_EQ(nlohmann::json::parse(run_async(view, one_more), nullptr, false),
            nlohmann::json::array({200, nullptr, "sent"}));

  // A reply dropped unanswered gives its place back as well.
  scheme.kept.erase(scheme.kept.begin());
  for (SchemeReply& reply : scheme.kept) reply.send(text_answer("held"));
  scheme.kept.clear();
  const nlohmann::json held = nlohmann::json::parse(
      run_async(view, "return await Promise.all(window.held);"), nullptr, false);
  ASSERT_TRUE(held.is_array()) << held.dump();
  std::vector<std::string> fates = held.get<std::vector<std::string>>();
  std::sort(fates.begin(), fates.end());
  std::vector<std::string> expected(bound - 1, "200 held");
  expected.insert(expected.begin(), "rejected TypeError");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(fates, expected);
  EXPECT_EQ(nlohmann::json::parse(run_async(view, one_more), nullptr, false),
            nlohmann::json::array({200, nullptr, "sent"}));
  EXPECT_TRUE(wait_requests_finalized());
}

}  // namespace
}  // namespace qm::host::test
