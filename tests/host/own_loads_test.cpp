// A reload of the program's goes where WebKit sends it, the history's
// current item, and is let through as the program's own load: while a load
// is on its way the view's address may already be the new one while the
// history still stands at the loading page, and a reload marked with the
// view's address alone would be refused as a page's way back to it.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "host/webview.h"
#include "tests/host/host_test.h"

namespace qm::host::test {
namespace {

using HostOwnLoads = HostTest;

// A loopback port that takes connections and never answers: the kernel
// completes the handshake for the listening socket, nobody reads.
class SilentPort {
 public:
  SilentPort() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
  }
  ~SilentPort() {
    if (fd_ >= 0) close(fd_);
  }
  SilentPort(const SilentPort&) = delete;
  SilentPort& operator=(const SilentPort&) = delete;
  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

TEST_F(HostOwnLoads, AReloadWhileTheAddressRunsAheadOfTheHistoryLoadsTheLoadingPageAgain) {
  auto made =
      Webview::create(new_window_box(), app::WindowConfig::with_label("main"), environment());
  ASSERT_TRUE(made) << made.error().message;
  std::unique_ptr<Webview> webview = std::move(made).value();
  WebKitWebView* view = webview->view();
  LoadRecord& loads = record_loads(view);
  ASSERT_TRUE(wait_for_load(loads));
  ASSERT_STREQ(webkit_web_view_get_uri(view), "kiln://localhost");

  // A load the program starts itself (its error page, its reload after a
  // crash) makes the view's address the new one at once; the history
  // moves only when that load commits, which this server never lets it.
  const SilentPort silent;
  ASSERT_NE(silent.port(), 0);
  const std::string address = "http://127.0.0.1:" + std::to_string(silent.port()) + "/";
  webkit_web_view_load_uri(view, address.c_str());
  ASSERT_EQ(std::string(webkit_web_view_get_uri(view)), address);
  WebKitBackForwardListItem* current =
      webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view));
  ASSERT_NE(current, nullptr);
  ASSERT_STREQ(webkit_back_forward_list_item_get_uri(current), "kiln://localhost");

  const int committed = loads.committed;
  webview->reload(false);
  EXPECT_TRUE(wait_until([&] { return loads.committed > committed; }, kLoadBound,
                         "the loading page to commit again"));
  EXPECT_STREQ(webkit_web_view_get_uri(view), "kiln://localhost");
}

}  // namespace
}  // namespace qm::host::test
