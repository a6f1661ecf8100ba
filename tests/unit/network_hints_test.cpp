// What is looked up and connected to ahead of the hand-over, from the
// compiled-in hosted address.
#include "app/network_hints.h"

#include <gtest/gtest.h>

#include <string>

namespace qm::app {
namespace {

TEST(NetworkHintsTest, HostToLookUpAndOriginToConnectTo) {
  struct Row {
    const char* name;
    const char* url;
    const char* dns_host;
    const char* origin;
  };
  const Row rows[] = {
      {"https name", "https://app.quillmere.com/", "app.quillmere.com",
       "https://app.quillmere.com"},
      {"path, query and fragment are not the origin's", "https://app.quillmere.com/a/b?c=d#e",
       "app.quillmere.com", "https://app.quillmere.com"},
      {"user information is not the origin's", "https://user:secret@app.quillmere.com/",
       "app.quillmere.com", "https://app.quillmere.com"},
      {"scheme and host in capitals", "HTTPS://App.Quillmere.COM/", "app.quillmere.com",
       "https://app.quillmere.com"},
      {"international name in its ASCII form",
       "https://b\xc3\xbc"
       "cher.example/",
       "xn--bcher-kva.example", "https://xn--bcher-kva.example"},

      // A connection is only reused for the same port.
      {"https default port written out", "https://app.quillmere.com:443/", "app.quillmere.com",
       "https://app.quillmere.com"},
      {"http default port written out", "http://app.quillmere.com:80/", "app.quillmere.com",
       "http://app.quillmere.com"},
      {"https on another port", "https://app.quillmere.com:8443/", "app.quillmere.com",
       "https://app.quillmere.com:8443"},
      {"http on the https port", "http://app.quillmere.com:443/", "app.quillmere.com",
       "http://app.quillmere.com:443"},

      // Nothing to look up, still a connection to open.
      {"IPv4 literal", "http://127.0.0.1:47391/", "", "http://127.0.0.1:47391"},
      {"IPv6 literal keeps its brackets", "https://[::1]:8443/", "", "https://[::1]:8443"},
      {"localhost", "http://localhost:3000/", "", "http://localhost:3000"},
      {"localhost in capitals", "http://LOCALHOST/", "", "http://localhost"},
      {"localhost with a trailing dot", "http://localhost./", "", "http://localhost."},
      {"a name under localhost", "http://app.localhost/", "", "http://app.localhost"},
      {"a name merely ending in localhost", "https://notlocalhost/", "notlocalhost",
       "https://notlocalhost"},
      {"localhost as a subdomain", "https://localhost.quillmere.com/", "localhost.quillmere.com",
       "https://localhost.quillmere.com"},

      // Neither.
      {"the local scheme", "kiln://localhost/", "", ""},
      {"another scheme with a host", "ftp://files.quillmere.com/", "", ""},
      {"a scheme without a host", "javascript:alert(1)", "", ""},
      {"no host", "https:///path", "", ""},
      {"not absolute", "app.quillmere.com", "", ""},
      {"empty", "", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const NetworkHints hints = network_hints(row.url);
    EXPECT_EQ(hints.dns_host, row.dns_host);
    EXPECT_EQ(hints.preconnect_origin, row.origin);
  }
}

TEST(NetworkHintsTest, OnlyTheWindowThatHandsOverConnectsAhead) {
  struct Row {
    const char* label;
    const char* first_address;
    bool connects;
  };
  const Row rows[] = {
      {"main", "kiln://localhost", true},
      {"main", "kiln://localhost/index.html", true},
      // A main window configured to open a web page never hands over.
      {"main", "https://app.quillmere.com/", false},
      {"main", "kiln-other://localhost", false},
      // Another window's loading page is not replaced by the hosted one.
      {"settings", "kiln://localhost", false},
      {"Main", "kiln://localhost", false},
      {"", "kiln://localhost", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.label) + " " + row.first_address);
    EXPECT_EQ(connects_ahead(row.label, row.first_address), row.connects);
  }
}

}  // namespace
}  // namespace qm::app
