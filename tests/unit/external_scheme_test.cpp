#include "app/external_scheme.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace qm::app {
namespace {

using namespace std::chrono_literals;
using Clock = ExternalSchemeGate::Clock;

TEST(AddressScheme, ReadsTheSchemeInLowerCase) {
  struct Row {
    const char* name;
    const char* address;
    const char* scheme;
  } rows[] = {
      {"mailto", "mailto:someone@example.org", "mailto"},
      {"mixed case", "MailTo:someone@example.org", "mailto"},
      {"web address", "https://example.org/a:b", "https"},
      {"plus, minus and dot", "web+app.x-y:thing", "web+app.x-y"},
      {"digits after the first letter", "h323:host", "h323"},
      {"scheme only", "tel:", "tel"},
      {"no colon", "example.org/path", ""},
      {"empty", "", ""},
      {"starts with a colon", ":thing", ""},
      {"starts with a digit", "1tel:123", ""},
      {"space in the scheme", "mail to:x", ""},
      {"path before the colon", "/a/b:c", ""},
      {"non-ASCII letter", "m\xc3\xa4il:x", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(address_scheme(row.address), row.scheme);
  }
}

TEST(ExternalSchemeGate, RoutesEachSchemeOnAGesture) {
  struct Row {
    const char* name;
    const char* address;
    NavigationRoute route;
  } rows[] = {
      {"http", "http://127.0.0.1:8000/", NavigationRoute::kView},
      {"https in upper case", "HTTPS://example.org/", NavigationRoute::kView},
      {"about", "about:blank", NavigationRoute::kView},
      {"data", "data:text/html,hi", NavigationRoute::kView},
      {"blob", "blob:http://127.0.0.1/1234", NavigationRoute::kView},
      {"file", "file:///tmp/a.html", NavigationRoute::kView},
      {"resource", "resource:///org/example/a.html", NavigationRoute::kView},
      {"javascript never leaves the view", "javascript:alert(1)", NavigationRoute::kView},
      {"the loading page", "kiln://localhost/", NavigationRoute::kView},
      {"the command scheme", "ipc://localhost/cmd", NavigationRoute::kView},
      {"no scheme stays with WebKit", "not an address", NavigationRoute::kView},
      {"mailto", "mailto:someone@example.org?subject=Hi", NavigationRoute::kDesktop},
      {"tel", "tel:+441234567890", NavigationRoute::kDesktop},
      {"sms", "sms:+441234567890", NavigationRoute::kDesktop},
      {"an unknown scheme", "x-quillmere-test:thing", NavigationRoute::kDesktop},
      {"a scheme in upper case", "TEL:123", NavigationRoute::kDesktop},
      {"a network share", "smb://host/share/file.desktop", NavigationRoute::kRefused},
      {"sftp", "sftp://host/file", NavigationRoute::kRefused},
      {"ftp", "ftp://host/file", NavigationRoute::kRefused},
      {"trash", "trash:///", NavigationRoute::kRefused},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh gate each time, so that no earlier launch holds this one back.
    ExternalSchemeGate gate;
    EXPECT_EQ(gate.decide(row.address, true, Clock::now()).route, row.route);
  }
}

TEST(ExternalSchemeGate, NamesTheSchemeForTheHandOver) {
  ExternalSchemeGate gate;
  const NavigationDecision decision = gate.decide("MAILTO:a@example.org", true, Clock::now());
  EXPECT_EQ(decision.route, NavigationRoute::kDesktop);
  EXPECT_EQ(decision.scheme, "mailto");
}

// One gate seeing navigations one after the other, as a view does.
TEST(ExternalSchemeGate, LaunchesOncePerGestureAndNeverWithoutOne) {
  const Clock::time_point start = Clock::now();
  const auto interval = ExternalSchemeGate::kLaunchInterval;
  struct Step {
    const char* name;
    const char* address;
    bool gesture;
    Clock::duration at;
    NavigationRoute route;
  } steps[] = {
      {"a page navigating by itself", "mailto:a@example.org", false, 0ms,
       NavigationRoute::kRefused},
      {"and again", "mailto:a@example.org", false, 10ms, NavigationRoute::kRefused},
      {"a refused one has not used up the next click", "mailto:a@example.org", true, 20ms,
       NavigationRoute::kDesktop},
      {"a second one from the same click", "mailto:b@example.org", true, 30ms,
       NavigationRoute::kRefused},
      {"another scheme from the same click", "tel:123", true, 500ms, NavigationRoute::kRefused},
      {"web addresses are not held back", "https://example.org/", false, 600ms,
       NavigationRoute::kView},
      {"just before the interval ends", "mailto:a@example.org", true, 20ms + interval - 1ms,
       NavigationRoute::kRefused},
      {"once the interval has passed", "tel:123", true, 20ms + interval, NavigationRoute::kDesktop},
      {"without a gesture even after a long time", "mailto:a@example.org", false,
       20ms + 10 * interval, NavigationRoute::kRefused},
      {"a later click", "sms:123", true, 20ms + 11 * interval, NavigationRoute::kDesktop},
  };
  ExternalSchemeGate gate;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    EXPECT_EQ(gate.decide(step.address, step.gesture, start + step.at).route, step.route);
  }
}

}  // namespace
}  // namespace qm::app
