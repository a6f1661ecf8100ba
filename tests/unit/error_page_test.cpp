#include "app/load_recovery.h"

#include <gtest/gtest.h>

namespace qm::app {
namespace {

// Codes as WebKitGTK 2.50 reports them (see host/load_recovery.cpp for the
// compile-time checks of the named constants).
constexpr int kResolverNotFound = 0;       // G_RESOLVER_ERROR_NOT_FOUND
constexpr int kGioConnectionRefused = 39;  // G_IO_ERROR_CONNECTION_REFUSED
constexpr int kGioTimedOut = 24;           // G_IO_ERROR_TIMED_OUT
constexpr int kTlsBadCertificate = 2;      // G_TLS_ERROR_BAD_CERTIFICATE
constexpr int kPolicyInterrupted = 102;    // FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE
constexpr int kWebKitNetworkFailed = 399;  // WEBKIT_NETWORK_ERROR_FAILED

TEST(ClassifyLoadFailureTest, EachFailureGetsItsPage) {
  struct Row {
    const char* name;
    LoadFailure failure;
    ErrorPageKind kind;
  };
  // A failure is written as address, error domain, code and whether the network is up. The first
  // two rows differ in that flag alone, and it turns the same resolver error from Unreachable into
  // Offline. The download row leaves the flag out and gets its default, since its outcome does not
  // hang on it.
  const Row rows[] = {
      {"unknown name, network up",
       {"https://app.quillmere.com/", kResolverErrorDomain, kResolverNotFound, true},
       ErrorPageKind::Unreachable},
      {"unknown name, network down",
       {"https://app.quillmere.com/", kResolverErrorDomain, kResolverNotFound, false},
       ErrorPageKind::Offline},
      {"no route is offline whatever the monitor says",
       {"https://app.quillmere.com/", kGioErrorDomain, kGioNetworkUnreachable, true},
       ErrorPageKind::Offline},
      // A refusal travelled over some network: the server is down, even
      // when the monitor (which ignores loopback) reports none.
      {"refused with the monitor saying offline",
       {"http://127.0.0.1:48311/", kGioErrorDomain, kGioConnectionRefused, false},
       ErrorPageKind::Unreachable},
      {"timed out",
       {"https://a.test/x", kGioErrorDomain, kGioTimedOut, true},
       ErrorPageKind::Unreachable},
      {"WebKit's generic failure",
       {"http://a.test/", kWebKitNetworkErrorDomain, kWebKitNetworkFailed, true},
       ErrorPageKind::Unreachable},
      {"TLS failure",
       {"https://a.test/", kTlsErrorDomain, kTlsBadCertificate, true},
       ErrorPageKind::Insecure},
      {"upper-case scheme",
       {"HTTPS://a.test/", kGioErrorDomain, kGioTimedOut, true},
       ErrorPageKind::Unreachable},
      {"cancelled",
       {"https://a.test/", kWebKitNetworkErrorDomain, kWebKitNetworkErrorCancelled, false},
       ErrorPageKind::None},
      {"became a download",
       {"https://a.test/f.zip", kWebKitPolicyErrorDomain, kPolicyInterrupted},
       ErrorPageKind::None},
      {"the local loading page",
       {"kiln://localhost/", kGioErrorDomain, kGioTimedOut, true},
       ErrorPageKind::None},
      {"no address at all",
       {"", kGioErrorDomain, kGioConnectionRefused, true},
       ErrorPageKind::None},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(classify_load_failure(row.failure), row.kind);
  }
  // Offline, Unreachable and NotAnswering can pass with time, so they retry; a bad certificate or
  // a crashed page waits for the user.
  EXPECT_TRUE(retries_by_itself(ErrorPageKind::Offline));
  EXPECT_TRUE(retries_by_itself(ErrorPageKind::Unreachable));
  EXPECT_TRUE(retries_by_itself(ErrorPageKind::NotAnswering));
  EXPECT_FALSE(retries_by_itself(ErrorPageKind::Insecure));
  EXPECT_FALSE(retries_by_itself(ErrorPageKind::Crashed));
  // A try would only download the file again.
  EXPECT_FALSE(retries_by_itself(ErrorPageKind::SentFile));
}

TEST(ErrorPageTextTest, SaysWhatHappenedAndNamesTheHost) {
  struct Row {
    ErrorPageKind kind;
    const char* title;
  };
  const Row rows[] = {
      {ErrorPageKind::Offline, "You are offline"},
      {ErrorPageKind::Unreachable, "Quillmere can't reach its server"},
      {ErrorPageKind::NotAnswering, "Quillmere's server is not answering"},
      {ErrorPageKind::Insecure, "The connection isn't secure"},
      {ErrorPageKind::Crashed, "The page stopped unexpectedly"},
      {ErrorPageKind::SentFile, "Quillmere got a file instead of the application"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.title);
    const ErrorPageText text = error_page_text(row.kind, "app.quillmere.com:8443");
    EXPECT_EQ(text.title, row.title);
    // The host is named once, with its port.
    const auto at = text.message.find("app.quillmere.com:8443");
    EXPECT_NE(at, std::string::npos) << text.message;
    // The search leaves the port out, so a second mention is caught even without one. If the first
    // search found nothing, at + 1 wraps round from npos to 0 and this one scans the whole
    // message.
    EXPECT_EQ(text.message.find("app.quillmere.com", at + 1), std::string::npos) << text.message;
  }
  // With no third argument the wait named in the message is 30 seconds.
  EXPECT_EQ(error_page_text(ErrorPageKind::NotAnswering, "127.0.0.1:3000").message,
            "127.0.0.1:3000 has not answered for 30 seconds. Quillmere keeps trying by itself.");
  // A build with a shorter bound says the wait it had.
  EXPECT_EQ(error_page_text(ErrorPageKind::NotAnswering, "h", std::chrono::seconds(2)).message,
            "h has not answered for 2 seconds. Quillmere keeps trying by itself.");
}

TEST(ErrorPageTest, AddressHostKeepsPortsThatAreNotTheDefault) {
  struct Row {
    const char* uri;
    const char* host;
  };
  // A port is dropped only when it is the default of the address's own scheme: 443 goes with https
  // and 80 with http, while the swapped pairs keep theirs. IPv6 hosts keep their brackets, which
  // set the colons of the address apart from the one before the port. Addresses without a host
  // give an empty string.
  const Row rows[] = {
      {"https://app.quillmere.com/path?q", "app.quillmere.com"},
      {"https://app.quillmere.com:443/", "app.quillmere.com"},
      {"http://app.quillmere.com:80/", "app.quillmere.com"},
      {"HTTP://a.test:80/", "a.test"},
      {"http://127.0.0.1:3000/", "127.0.0.1:3000"},
      {"https://a.test:80/", "a.test:80"},
      {"http://a.test:443/", "a.test:443"},
      {"https://a.test:8443/x", "a.test:8443"},
      {"http://[::1]:3000/", "[::1]:3000"},
      {"http://[::1]:80/", "[::1]"},
      {"https://[2001:db8::1]/", "[2001:db8::1]"},
      {"not an address", ""},
      {"data:text/html,x", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.uri);
    EXPECT_EQ(address_host(row.uri), row.host);
  }
}

TEST(ErrorPageTest, StatusLineCountsDownOrSaysATryRuns) {
  EXPECT_EQ(retry_countdown_text(std::chrono::seconds(2)), "Trying again in 2 s");
  EXPECT_EQ(retry_countdown_text(std::chrono::seconds(60)), "Trying again in 60 s");
  EXPECT_EQ(kTryingText, "Trying again\u2026");
}

TEST(ErrorPageTest, SlotsAreFilledOnceWithEscapedText) {
  // The message holds a slot name of its own, which must come out as plain text: filled-in values
  // are not searched for slots again. The quotes in the address become &quot; and so cannot end
  // the data-x attribute. Names the renderer does not know, and the unclosed braces at the end,
  // stay as they are.
  const std::string page = render_error_page(
      "<title>{{title}}</title><p>{{message}}</p><a data-x=\"{{address}}\">"
      "<p data-s=\"{{retry_seconds}}\">{{status}}</p>{{host}}{{unknown}}{{",
      {"A <b> & \"c\"", "{{address}} 'x'"}, "https://a.test/\" onclick=\"x",
      std::chrono::seconds(8));
  EXPECT_EQ(page,
            "<title>A &lt;b&gt; &amp; &quot;c&quot;</title><p>{{address}} &#39;x&#39;</p>"
            "<a data-x=\"https://a.test/&quot; onclick=&quot;x\">"
            "<p data-s=\"8\">Trying again in 8 s</p>{{host}}{{unknown}}{{");
  // A page that waits for the user has no countdown.
  EXPECT_EQ(render_error_page("<p data-s=\"{{retry_seconds}}\">{{status}}</p>", {"t", "m"}, "a",
                              std::nullopt),
            "<p data-s=\"\"></p>");
}

TEST(ErrorPageTest, EmbeddedTemplateHasEverySlotAndTheButton) {
  const std::string page =
      error_page_html(ErrorPageKind::Unreachable, "https://a<b>.test/", std::chrono::seconds(60));
  // This works as a check for leftover slots because neither the address nor the texts passed in
  // contain braces, which would be kept.
  EXPECT_EQ(page.find("{{"), std::string::npos) << "an unfilled slot";
  EXPECT_NE(page.find("data-seconds=\"60\">Trying again in 60 s</p>"), std::string::npos);
  EXPECT_NE(page.find("<title>Quillmere can&#39;t reach its server</title>"), std::string::npos);
  EXPECT_NE(page.find("autofocus"), std::string::npos);
  // The angle brackets in the test address show that escaping also reaches the embedded template's
  // attribute.
  EXPECT_NE(page.find("data-address=\"https://a&lt;b&gt;.test/\""), std::string::npos);
  EXPECT_NE(page.find("prefers-color-scheme: dark"), std::string::npos);
}

}  // namespace
}  // namespace qm::app
