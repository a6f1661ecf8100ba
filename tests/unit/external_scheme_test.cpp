#include "app/external_scheme.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace qm::app {
namespace {

using namespace std::chrono_literals;
using Clock = ExternalSchemeGate::Clock;

// A frame's report of a press, at a time from the start of a case.
struct Report {
  FrameActivation press;
  // An offset that each test adds to its own start time. Rows list their reports in time order,
  // because they are noted in the order written.
  Clock::duration at;
};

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
    // kView leaves the load to the web view, kDesktop hands the address to another program and
    // kRefused does neither. An address without a scheme counts as kView here, while a new-window
    // request for one is refused.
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
      {"a handed-over scheme in upper case", "TEL:123", NavigationRoute::kDesktop},
      {"mixed case", "MailTo:someone@example.org", NavigationRoute::kDesktop},
      // Every other scheme is refused: help viewers, GVfs and file schemes,
      // other programs' schemes and ones nobody has heard of.
      {"an unknown scheme", "x-quillmere-test:thing", NavigationRoute::kRefused},
      {"ghelp opens any file", "ghelp:///etc/passwd", NavigationRoute::kRefused},
      {"help", "help:gnome-help", NavigationRoute::kRefused},
      {"man", "man:ls(1)", NavigationRoute::kRefused},
      {"info", "info:coreutils", NavigationRoute::kRefused},
      {"a network share", "smb://host/share/file.desktop", NavigationRoute::kRefused},
      {"sftp", "sftp://host/file", NavigationRoute::kRefused},
      {"ftp", "ftp://host/file", NavigationRoute::kRefused},
      {"trash", "trash:///", NavigationRoute::kRefused},
      {"dav+sd", "dav+sd://host/share", NavigationRoute::kRefused},
      {"davs+sd", "davs+sd://host/share", NavigationRoute::kRefused},
      {"google-drive", "google-drive://me@example.org/x", NavigationRoute::kRefused},
      {"gphoto2", "gphoto2://[usb:001,002]/", NavigationRoute::kRefused},
      {"recent", "recent:///", NavigationRoute::kRefused},
      {"burn", "burn:///", NavigationRoute::kRefused},
      {"cdda", "cdda://sr0/Track%201.wav", NavigationRoute::kRefused},
      {"obex", "obex://[00:11:22:33:44:55]/", NavigationRoute::kRefused},
      {"dns-sd", "dns-sd://local/", NavigationRoute::kRefused},
      {"GVfs scheme in upper case", "GPHOTO2://x/", NavigationRoute::kRefused},
      {"a scheme that starts like an allowed one", "mailtox:a@example.org",
       NavigationRoute::kRefused},
      {"another browser's scheme", "chrome://settings", NavigationRoute::kRefused},
      {"application links", "steam://run/1", NavigationRoute::kRefused},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh gate each time, so that no earlier launch holds this one back,
    // and a press in the page just before.
    ExternalSchemeGate gate;
    // One clock reading serves for both the press and the navigation, so the press has an age of
    // zero and cannot run out however slowly the test runs.
    const Clock::time_point now = Clock::now();
    gate.note_activation(FrameActivation::kMayLaunch, now);
    EXPECT_EQ(gate.decide(row.address, true, now).route, row.route);
  }
}

TEST(ExternalSchemeGate, NamesTheSchemeAndTheAddressForTheHandOver) {
  ExternalSchemeGate gate;
  const Clock::time_point now = Clock::now();
  gate.note_activation(FrameActivation::kMayLaunch, now);
  const NavigationDecision decision =
      gate.decide("MAILTO:a@example.org?Attach=/etc/passwd&subject=Hi", true, now);
  EXPECT_EQ(decision.route, NavigationRoute::kDesktop);
  // The scheme is reported in lower case, but the address keeps its own spelling, upper-case
  // MAILTO included, and loses only the Attach field.
  EXPECT_EQ(decision.scheme, "mailto");
  EXPECT_EQ(decision.address, "MAILTO:a@example.org?subject=Hi");
}

// What a mail program is handed: the recipients and every field but the
// ones that name files to attach, however the name is written.
TEST(DesktopAddress, DropsAttachmentFieldsFromMailAddresses) {
  // The rows fix how a field's name is found. Fields begin after a question mark, an ampersand or
  // a semicolon, and an attachment is also found behind an encoded %3F or %26. The name is
  // compared percent-decoded, without case or surrounding blanks, and ends at an equals sign or a
  // NUL: %20attach%09 counts as attach, and so does attach%00x. The whole name has to match, so
  // attached and x-attach stay.
  struct Row {
    const char* name;
    const char* address;
    // What is kept is copied as written, not decoded and encoded again, so Tom%20%26%20Jerry keeps
    // its %26. The first field kept follows the question mark, and when none is left the question
    // mark goes too. Only mailto addresses are edited: the sms and tel rows keep their attach
    // text.
    const char* handed_over;
  } rows[] = {
      {"no fields", "mailto:a@example.org", "mailto:a@example.org"},
      {"other fields are kept", "mailto:a@example.org?subject=Hi&body=Text&cc=b@example.org",
       "mailto:a@example.org?subject=Hi&body=Text&cc=b@example.org"},
      {"several recipients and fields kept in order",
       "mailto:a@example.org,b@example.org?bcc=c@example.org&in-reply-to=%3Cx@y%3E",
       "mailto:a@example.org,b@example.org?bcc=c@example.org&in-reply-to=%3Cx@y%3E"},
      {"attach alone", "mailto:a@example.org?attach=/etc/passwd", "mailto:a@example.org"},
      {"attachment", "mailto:a@example.org?attachment=file:///etc/passwd", "mailto:a@example.org"},
      {"first of several", "mailto:a@example.org?attach=/etc/passwd&subject=Hi&body=B",
       "mailto:a@example.org?subject=Hi&body=B"},
      {"in the middle", "mailto:a@example.org?subject=Hi&attach=/etc/passwd&body=B",
       "mailto:a@example.org?subject=Hi&body=B"},
      {"last", "mailto:a@example.org?subject=Hi&attachment=/etc/passwd",
       "mailto:a@example.org?subject=Hi"},
      {"several", "mailto:a@example.org?attach=/a&attach=/b&subject=Hi&attachment=/c&body=B",
       "mailto:a@example.org?subject=Hi&body=B"},
      {"upper case", "mailto:a@example.org?ATTACH=/etc/passwd&subject=Hi",
       "mailto:a@example.org?subject=Hi"},
      {"mixed case", "mailto:a@example.org?subject=Hi&AtTaChMeNt=/etc/passwd",
       "mailto:a@example.org?subject=Hi"},
      {"a percent-encoded letter", "mailto:a@example.org?%61ttach=/etc/passwd&subject=Hi",
       "mailto:a@example.org?subject=Hi"},
      {"every letter encoded, in upper-case hex",
       "mailto:a@example.org?%41%54%54%41%43%48=/etc/passwd", "mailto:a@example.org"},
      {"an encoded equals sign", "mailto:a@example.org?attach%3D/etc/passwd&subject=Hi",
       "mailto:a@example.org?subject=Hi"},
      {"blanks around the name", "mailto:a@example.org?%20attach%09=/etc/passwd",
       "mailto:a@example.org"},
      {"a NUL after the name", "mailto:a@example.org?attach%00x=/etc/passwd",
       "mailto:a@example.org"},
      {"a bare name", "mailto:a@example.org?attach&subject=Hi", "mailto:a@example.org?subject=Hi"},
      {"no recipient", "mailto:?attach=/etc/passwd&body=B", "mailto:?body=B"},
      {"behind a semicolon", "mailto:a@example.org?subject=Hi;attach=/etc/passwd",
       "mailto:a@example.org?subject=Hi"},
      {"behind a second question mark", "mailto:a@example.org?subject=Hi?attach=/etc/passwd",
       "mailto:a@example.org?subject=Hi"},
      {"behind an encoded question mark", "mailto:a@example.org%3Fattach=/etc/passwd",
       "mailto:a@example.org"},
      {"behind an encoded ampersand", "mailto:a@example.org?subject=Hi%26attach=/etc/passwd",
       "mailto:a@example.org?subject=Hi"},
      {"names that only contain the word are kept",
       "mailto:a@example.org?attached=1&x-attach=2&subject=attach=3",
       "mailto:a@example.org?attached=1&x-attach=2&subject=attach=3"},
      {"an encoded ampersand in a kept value is kept as written",
       "mailto:a@example.org?body=Tom%20%26%20Jerry",
       "mailto:a@example.org?body=Tom%20%26%20Jerry"},
      {"a mailto: scheme in upper case", "MAILTO:a@example.org?Attachment=/x",
       "MAILTO:a@example.org"},
      {"other schemes are handed over as they are", "sms:+441234567890?body=attach=/x",
       "sms:+441234567890?body=attach=/x"},
      {"tel", "tel:+44;attach=/x", "tel:+44;attach=/x"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(desktop_address(row.address), row.handed_over);
  }
}

// One gate seeing navigations one after the other, as a view does. A step
// with `press` has a new press reported just before it; one with only
// `gesture` is a navigation WebKit still counts as the last press's (its
// timers, or its handler's second navigation).
TEST(ExternalSchemeGate, LaunchesOncePerPressAndNeverWithoutOne) {
  const Clock::time_point start = Clock::now();
  struct Step {
    const char* name;
    const char* address;
    bool press;
    bool gesture;
    Clock::duration at;
    Refusal refusal;
    NavigationRoute route;
  } steps[] = {
      {"a page navigating by itself", "mailto:a@example.org", false, false, 0ms,
       Refusal::kNoGesture, NavigationRoute::kRefused},
      {"and again", "mailto:a@example.org", false, false, 10ms, Refusal::kNoGesture,
       NavigationRoute::kRefused},
      {"a refused one has not used up the next press", "mailto:a@example.org", true, true, 20ms,
       Refusal::kNone, NavigationRoute::kDesktop},
      {"a second one from the same press", "mailto:b@example.org", false, true, 30ms,
       Refusal::kSamePress, NavigationRoute::kRefused},
      {"another scheme from the same press's timer", "tel:123", false, true, 500ms,
       Refusal::kSamePress, NavigationRoute::kRefused},
      {"web addresses are not held back", "https://example.org/", false, false, 600ms,
       Refusal::kNone, NavigationRoute::kView},
      // Presses do not wait for each other: a second link right after the
      // first is opened.
      {"the next press, 100 ms later", "tel:123", true, true, 700ms, Refusal::kNone,
       NavigationRoute::kDesktop},
      {"and its second launch", "sms:123", false, true, 710ms, Refusal::kSamePress,
       NavigationRoute::kRefused},
      {"without a gesture even after a long time", "mailto:a@example.org", false, false, 60s,
       Refusal::kNoGesture, NavigationRoute::kRefused},
      {"a later press", "sms:123", true, true, 61s, Refusal::kNone, NavigationRoute::kDesktop},
  };
  ExternalSchemeGate gate;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.press) gate.note_activation(FrameActivation::kMayLaunch, start + step.at);
    const NavigationDecision decision = gate.decide(step.address, step.gesture, start + step.at);
    EXPECT_EQ(decision.route, step.route);
    EXPECT_EQ(decision.refusal, step.refusal);
  }
}

// The rest of a press (the button going up, its click) and the events a
// frame borrows from a press elsewhere are no new press.
TEST(ExternalSchemeGate, OnlyANewPressGivesANewLaunch) {
  const Clock::time_point start = Clock::now();
  ExternalSchemeGate gate;
  gate.note_activation(FrameActivation::kMayLaunch, start, true);
  ASSERT_EQ(gate.decide("mailto:a@example.org", true, start).refusal, Refusal::kNone);
  gate.note_activation(FrameActivation::kMayLaunch, start + 50ms, false);
  EXPECT_EQ(gate.decide("mailto:a@example.org", true, start + 60ms).refusal, Refusal::kSamePress);
  // Reports of no press at all launch nothing either.
  ExternalSchemeGate unpressed;
  unpressed.note_activation(FrameActivation::kMayLaunch, start, false);
  EXPECT_EQ(unpressed.decide("mailto:a@example.org", true, start).refusal, Refusal::kSamePress);
}

// Only a script faster than a person meets the bound: presses it makes up
// (a key held down repeats its press) launch at most four times a second.
TEST(ExternalSchemeGate, LaunchesAtMostFourTimesASecond) {
  const Clock::time_point start = Clock::now();
  ExternalSchemeGate gate;
  const auto press_and_launch = [&](Clock::duration at) {
    gate.note_activation(FrameActivation::kMayLaunch, start + at);
    return gate.decide("mailto:a@example.org", true, start + at).refusal;
  };
  for (int i = 0; i < 4; ++i) EXPECT_EQ(press_and_launch(i * 100ms), Refusal::kNone) << i;
  EXPECT_EQ(press_and_launch(400ms), Refusal::kTooFast);
  EXPECT_EQ(press_and_launch(999ms), Refusal::kTooFast);
  // A second after the first, one more may go.
  EXPECT_EQ(press_and_launch(1000ms), Refusal::kNone);
  EXPECT_EQ(press_and_launch(1001ms), Refusal::kTooFast);
}

// Which frame the user pressed in decides whether a gesture's navigation
// may launch: the presses reported (at the times given, from the start)
// before one navigation with a gesture at `at`.
TEST(ExternalSchemeGate, LaunchesOnlyAfterAPressInAFrameThatMay) {
  // The bound is inclusive: a press exactly this old still counts, and one a millisecond older
  // does not.
  const auto lifetime = ExternalSchemeGate::kActivationLifetime;
  struct Row {
    const char* name;
    // An empty list means that no press was reported, and the navigation is then refused although
    // its gesture flag is true.
    std::vector<Report> reports;
    Clock::duration at;
    NavigationRoute route;
  } rows[] = {
      {"a press in the page", {{FrameActivation::kMayLaunch, 0ms}}, 5ms, NavigationRoute::kDesktop},
      {"no press was reported (a frame the script does not run in)",
       {},
       5ms,
       NavigationRoute::kRefused},
      {"a press in a sandboxed frame",
       {{FrameActivation::kSandboxed, 0ms}},
       5ms,
       NavigationRoute::kRefused},
      {"the page's press is too old for this gesture",
       {{FrameActivation::kMayLaunch, 0ms}},
       lifetime + 1ms,
       NavigationRoute::kRefused},
      {"the page's press at the end of a gesture's life",
       {{FrameActivation::kMayLaunch, 0ms}},
       lifetime,
       NavigationRoute::kDesktop},
      {"a sandboxed frame pressed after the page",
       {{FrameActivation::kMayLaunch, 0ms}, {FrameActivation::kSandboxed, 10ms}},
       20ms,
       NavigationRoute::kRefused},
      // The sandboxed frame's timers still carry its gesture.
      {"the page pressed while a sandboxed frame's gesture lasts",
       {{FrameActivation::kSandboxed, 0ms}, {FrameActivation::kMayLaunch, 500ms}},
       510ms,
       NavigationRoute::kRefused},
      {"the page pressed once the sandboxed frame's gesture is over",
       {{FrameActivation::kSandboxed, 0ms}, {FrameActivation::kMayLaunch, lifetime + 1ms}},
       lifetime + 5ms,
       NavigationRoute::kDesktop},
  };
  // The two last rows show that a sandboxed press blocks for its whole lifetime, even when the
  // page is pressed later. At 510ms the page's press is 10ms old but the sandboxed one still
  // lives, so the launch is refused. At lifetime + 5ms the page's press is 4ms old and the
  // sandboxed one has run out, so it goes ahead.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Clock::time_point start = Clock::now();
    ExternalSchemeGate gate;
    for (const Report& report : row.reports) {
      gate.note_activation(report.press, start + report.at);
    }
    // The gesture flag is true in every row, which leaves the reported presses and their ages as
    // the only thing that differs.
    EXPECT_EQ(gate.decide("mailto:a@example.org", true, start + row.at).route, row.route);
  }
}

// A new-window request never loads in the view: web addresses go to the
// browser, the desktop schemes to their handlers, the rest nowhere. Each
// row on a fresh gate after a press in the page.
TEST(ExternalSchemeGate, RoutesNewWindowRequestsByScheme) {
  // The same address can go different ways in decide and here: about:blank, data: and kiln:
  // addresses stay in the view as navigations but are refused as new windows, and web addresses go
  // to the desktop instead of the view. The https+x row makes sure that the whole scheme is
  // compared, not its beginning.
  struct Row {
    const char* name;
    const char* address;
    NavigationRoute route;
    // Tells apart the reasons behind kRefused. In this table it is kScheme for each refused row,
    // as the press, gesture, method and time would all allow a launch.
    Refusal refusal;
  } rows[] = {
      {"https", "https://example.org/help", NavigationRoute::kDesktop, Refusal::kNone},
      {"http on loopback", "http://127.0.0.1:8000/a", NavigationRoute::kDesktop, Refusal::kNone},
      {"web scheme in upper case", "HTTPS://example.org/", NavigationRoute::kDesktop,
       Refusal::kNone},
      {"mailto", "mailto:a@example.org", NavigationRoute::kDesktop, Refusal::kNone},
      {"the loading page", "kiln://localhost/", NavigationRoute::kRefused, Refusal::kScheme},
      {"the command scheme", "ipc://localhost/plugin%3Awindow", NavigationRoute::kRefused,
       Refusal::kScheme},
      {"about", "about:blank", NavigationRoute::kRefused, Refusal::kScheme},
      {"data", "data:text/html,<p>hi", NavigationRoute::kRefused, Refusal::kScheme},
      {"blob", "blob:https://example.org/1234", NavigationRoute::kRefused, Refusal::kScheme},
      {"file", "file:///etc/passwd", NavigationRoute::kRefused, Refusal::kScheme},
      {"javascript", "javascript:alert(1)", NavigationRoute::kRefused, Refusal::kScheme},
      {"a help viewer", "ghelp:///etc/passwd", NavigationRoute::kRefused, Refusal::kScheme},
      {"a scheme that starts like a web one", "https+x://example.org/", NavigationRoute::kRefused,
       Refusal::kScheme},
      {"no scheme", "example.org/help", NavigationRoute::kRefused, Refusal::kScheme},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ExternalSchemeGate gate;
    const Clock::time_point now = Clock::now();
    gate.note_activation(FrameActivation::kMayLaunch, now);
    const NavigationDecision decision = gate.decide_new_window(row.address, "GET", true, now);
    EXPECT_EQ(decision.route, row.route);
    EXPECT_EQ(decision.refusal, row.refusal);
    if (row.route == NavigationRoute::kDesktop) {
      // The address comes back unchanged because none of these rows has an attachment field to
      // strip. For refused rows the test leaves the address unchecked.
      EXPECT_EQ(decision.address, row.address);
    }
  }
}

// A handler is given an address, never a request body: a form that posts
// into a new window is refused, and its refusal does not use up the click.
TEST(ExternalSchemeGate, SendsOnlyRequestsWithoutABodyToTheBrowser) {
  struct Row {
    const char* method;
    Refusal refusal;
  } rows[] = {
      {"GET", Refusal::kNone},    {"get", Refusal::kNone},    {"", Refusal::kNone},
      {"POST", Refusal::kMethod}, {"post", Refusal::kMethod}, {"PUT", Refusal::kMethod},
      {"GETX", Refusal::kMethod},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.method);
    ExternalSchemeGate gate;
    const Clock::time_point now = Clock::now();
    gate.note_activation(FrameActivation::kMayLaunch, now);
    EXPECT_EQ(gate.decide_new_window("https://example.org/form", row.method, true, now).refusal,
              row.refusal);
    EXPECT_EQ(gate.decide_new_window("https://example.org/next", "GET", true, now).refusal,
              row.refusal == Refusal::kNone ? Refusal::kSamePress : Refusal::kNone);
  }
}

TEST(ExternalSchemeGate, HandsNewWindowMailAddressesOverWithoutAttachments) {
  ExternalSchemeGate gate;
  const Clock::time_point now = Clock::now();
  gate.note_activation(FrameActivation::kMayLaunch, now);
  // New windows get the same stripping as navigations. The only field here is an attachment, so
  // its question mark goes with it.
  EXPECT_EQ(
      gate.decide_new_window("mailto:a@example.org?attach=/etc/passwd", "GET", true, now).address,
      "mailto:a@example.org");
}

// Which frames' presses let a new-window request reach the browser, and a
// mail handler, compared: a sandbox whose popups stay sandboxed lets the
// frame open the mail program but not the browser, which would show the
// page unsandboxed.
TEST(ExternalSchemeGate, OpensTheBrowserOnlyAfterAPressInAFrameThatMayEscape) {
  const auto lifetime = ExternalSchemeGate::kActivationLifetime;
  // The strictest press still within its lifetime decides. A kSchemeHandlersOnly press at 0ms
  // followed by a page press at 500ms still keeps the browser closed at 510ms, while mail may
  // open. Once the first press has run out, the page's press alone counts and both are allowed.
  struct Row {
    const char* name;
    std::vector<Report> reports;
    Clock::duration at;
    Refusal browser;
    // Expected both for a new window to a mailto address and for a plain navigation to one.
    Refusal mail;
  } rows[] = {
      {"a press in the page",
       {{FrameActivation::kMayLaunch, 0ms}},
       5ms,
       Refusal::kNone,
       Refusal::kNone},
      {"no press reported", {}, 5ms, Refusal::kFrame, Refusal::kFrame},
      {"a frame whose popups stay sandboxed",
       {{FrameActivation::kSchemeHandlersOnly, 0ms}},
       5ms,
       Refusal::kFrame,
       Refusal::kNone},
      {"a sandboxed frame",
       {{FrameActivation::kSandboxed, 0ms}},
       5ms,
       Refusal::kFrame,
       Refusal::kFrame},
      {"the page, then a frame whose popups stay sandboxed",
       {{FrameActivation::kMayLaunch, 0ms}, {FrameActivation::kSchemeHandlersOnly, 10ms}},
       20ms,
       Refusal::kFrame,
       Refusal::kNone},
      {"a frame whose popups stay sandboxed, then the page within its gesture",
       {{FrameActivation::kSchemeHandlersOnly, 0ms}, {FrameActivation::kMayLaunch, 500ms}},
       510ms,
       Refusal::kFrame,
       Refusal::kNone},
      {"that frame's gesture over before the page's press",
       {{FrameActivation::kSchemeHandlersOnly, 0ms}, {FrameActivation::kMayLaunch, lifetime + 1ms}},
       lifetime + 5ms,
       Refusal::kNone,
       Refusal::kNone},
      {"the page's press too old",
       {{FrameActivation::kMayLaunch, 0ms}},
       lifetime + 1ms,
       Refusal::kFrame,
       Refusal::kFrame},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Clock::time_point start = Clock::now();
    // The browser and mail requests need a gate each: on a shared one, a launch by the first would
    // make the second kTooSoon and hide the answer about the frame.
    ExternalSchemeGate browser_gate;
    ExternalSchemeGate mail_gate;
    for (const Report& report : row.reports) {
      browser_gate.note_activation(report.press, start + report.at);
      mail_gate.note_activation(report.press, start + report.at);
    }
    EXPECT_EQ(
        browser_gate.decide_new_window("https://example.org/", "GET", true, start + row.at).refusal,
        row.browser);
    EXPECT_EQ(
        mail_gate.decide_new_window("mailto:a@example.org", "GET", true, start + row.at).refusal,
        row.mail);
    // A navigation to mailto: in the frame itself follows the same rule.
    ExternalSchemeGate navigation_gate;
    // The reports are repeated on a third gate because mail_gate has already launched in the rows
    // that allow mail and would now answer kTooSoon.
    for (const Report& report : row.reports)
      navigation_gate.note_activation(report.press, start + report.at);
    EXPECT_EQ(navigation_gate.decide("mailto:a@example.org", true, start + row.at).refusal,
              row.mail);
  }
}

// New-window requests and navigations to the desktop schemes share the
// rule: a press's popup and its timers' mail links launch once.
TEST(ExternalSchemeGate, NewWindowsShareThePressAndNeedAGesture) {
  const Clock::time_point start = Clock::now();
  struct Step {
    const char* name;
    bool new_window;
    const char* address;
    bool press;
    bool gesture;
    Clock::duration at;
    Refusal refusal;
  } steps[] = {
      {"window.open without a gesture", true, "https://example.org/a", false, false, 0ms,
       Refusal::kNoGesture},
      {"a refused one has not used up the next press", true, "https://example.org/a", true, true,
       10ms, Refusal::kNone},
      {"a second window of the same press", true, "https://example.org/b", false, true, 20ms,
       Refusal::kSamePress},
      {"a mail link of the same press", false, "mailto:a@example.org", false, true, 30ms,
       Refusal::kSamePress},
      {"a kiln: window is refused for its scheme first", true, "kiln://localhost/", true, true,
       40ms, Refusal::kScheme},
      {"a kiln: refusal left that press its launch", true, "https://example.org/c", false, true,
       50ms, Refusal::kNone},
      {"a mail link's press", false, "mailto:a@example.org", true, true, 1100ms, Refusal::kNone},
      {"the window its timer opens", true, "https://example.org/d", false, true, 1200ms,
       Refusal::kSamePress},
  };
  ExternalSchemeGate gate;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.press) gate.note_activation(FrameActivation::kMayLaunch, start + step.at);
    const NavigationDecision decision =
        step.new_window ? gate.decide_new_window(step.address, "GET", step.gesture, start + step.at)
                        : gate.decide(step.address, step.gesture, start + step.at);
    EXPECT_EQ(decision.refusal, step.refusal);
    EXPECT_EQ(decision.route, step.refusal == Refusal::kNone ? NavigationRoute::kDesktop
                                                             : NavigationRoute::kRefused);
  }
}

TEST(ExternalSchemeGate, RefusesAddressesTooLongForAHandlerWithoutUsingTheClick) {
  ExternalSchemeGate gate;
  const Clock::time_point now = Clock::now();
  gate.note_activation(FrameActivation::kMayLaunch, now);
  const std::string base = "https://example.org/?q=";
  // Filled up to exactly kMaxAddress characters: the base has 23, and the rest are the letter a.
  // This length is still accepted, and a single further character is too long.
  const std::string longest =
      base + std::string(ExternalSchemeGate::kMaxAddress - base.size(), 'a');
  // The request that is too long has to come first. Had it used up the click, the one after it,
  // made at the same instant, would be refused as too soon.
  EXPECT_EQ(gate.decide_new_window(longest + "a", "GET", true, now).refusal, Refusal::kTooLong);
  EXPECT_EQ(gate.decide_new_window(longest, "GET", true, now).route, NavigationRoute::kDesktop);
}

// A window opened empty uses up its press when it is asked for; the
// address it is pointed at later goes to the browser only if it is a web
// address fetched with GET.
TEST(ExternalSchemeGate, AnEmptyWindowTakesItsPressAndSendsOnlyAWebAddressOn) {
  const Clock::time_point start = Clock::now();
  ExternalSchemeGate gate;
  EXPECT_EQ(gate.decide_blank_window(false, start), Refusal::kNoGesture);
  gate.note_activation(FrameActivation::kSandboxed, start);
  EXPECT_EQ(gate.decide_blank_window(true, start), Refusal::kFrame);
  gate.note_activation(FrameActivation::kMayLaunch, start + 2s);
  EXPECT_EQ(gate.decide_blank_window(true, start + 2s), Refusal::kNone);
  // The same press opens nothing more, empty or not.
  EXPECT_EQ(gate.decide_blank_window(true, start + 2s), Refusal::kSamePress);
  EXPECT_EQ(gate.decide_new_window("https://example.org/", "GET", true, start + 2s).refusal,
            Refusal::kSamePress);

  struct Row {
    const char* address;
    const char* method;
    Refusal refusal;
  } rows[] = {
      {"https://example.org/notebook", "GET", Refusal::kNone},
      {"http://127.0.0.1:8888/tree", "", Refusal::kNone},
      {"mailto:a@example.org", "GET", Refusal::kScheme},
      {"kiln://localhost/", "GET", Refusal::kScheme},
      {"javascript:alert(1)", "GET", Refusal::kScheme},
      {"https://example.org/form", "POST", Refusal::kMethod},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.address);
    const NavigationDecision decision =
        ExternalSchemeGate::blank_window_navigation(row.address, row.method);
    EXPECT_EQ(decision.refusal, row.refusal);
    EXPECT_EQ(decision.route, row.refusal == Refusal::kNone ? NavigationRoute::kDesktop
                                                            : NavigationRoute::kRefused);
  }
  const std::string long_address =
      "https://example.org/?q=" + std::string(ExternalSchemeGate::kMaxAddress, 'a');
  EXPECT_EQ(ExternalSchemeGate::blank_window_navigation(long_address, "GET").refusal,
            Refusal::kTooLong);
}

TEST(FrameActivationReport, ReadsEachReportAndTakesAnythingElseAsSandboxed) {
  struct Row {
    const char* report;
    FrameActivation activation;
    bool press;  // the frame's own press, which may make a download
  } rows[] = {
      {"may-launch", FrameActivation::kMayLaunch, false},
      {"scheme-handlers-only", FrameActivation::kSchemeHandlersOnly, false},
      {"sandboxed", FrameActivation::kSandboxed, false},
      {"may-launch press", FrameActivation::kMayLaunch, true},
      {"scheme-handlers-only press", FrameActivation::kSchemeHandlersOnly, true},
      {"sandboxed press", FrameActivation::kSandboxed, true},
      {"", FrameActivation::kSandboxed, false},
      {"press", FrameActivation::kSandboxed, false},
      {"May-Launch", FrameActivation::kSandboxed, false},
      {"may-launch ", FrameActivation::kSandboxed, false},
      {"may-launch press ", FrameActivation::kSandboxed, false},
      {"may-launch  press", FrameActivation::kSandboxed, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.report);
    EXPECT_EQ(frame_activation_from_report(row.report), row.activation);
    EXPECT_EQ(report_is_press(row.report), row.press);
  }
}

}  // namespace
}  // namespace qm::app
