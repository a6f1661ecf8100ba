// The hand-over from the loading page to the hosted application, and which
// loads of the program's own pages a view lets through.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/result.h"

namespace qm::app {

// `window.location.replace(<url>);` with `url` written as a JavaScript string
// literal (JSON-encoded), so that no character of the address can end the
// literal early. An error when `url` is not valid UTF-8.
Result<std::string> handover_script(std::string_view url);

// Whether `address` is one of the local content scheme's pages.
bool is_local_address(std::string_view address);

// Whether a commit of `committed` in the main window hands over: it does
// each time the main window's loading page (`loading_page`, its first
// address) commits, whatever brought it back (the first load, a reload key,
// the recovery after the web process ended). The two addresses are compared
// as the local scheme serves them, so "kiln://localhost" and
// "kiln://localhost/index.html" are the same page.
bool hands_over_at_commit(std::string_view committed, std::string_view loading_page);

// What a navigation is to the rule for the local scheme.
enum class LocalLoad {
  kWeb,      // not the local scheme: not this rule's to judge
  kOwn,      // a local page the program itself is loading
  kForeign,  // a local page a page's link, script or redirect asks for
};

// Whether a navigation goes ahead. A foreign load of a local page is
// refused, so no page can bring the loading page back, or show the
// program's pages in its place; only under automation does it go ahead,
// because a WebDriver client's loads reach the view like a page's and the
// client, which drives the whole program, is owed them (they still never
// hand over: only an own load's commit does).
bool local_load_allowed(LocalLoad load, bool automation);

// The loads of local pages the program itself started and WebKit has not
// yet asked about.
class OwnLocalLoads {
 public:
  // Called just before the program loads or reloads `address`; addresses
  // outside the local scheme need no mark and are not kept.
  void mark(std::string_view address);

  // What a navigation to `address` is: a local one is the program's own
  // only when the program marked it, and the mark is used up.
  LocalLoad judge(std::string_view address);

  // A page outside the local scheme committed: any load the program marked
  // and WebKit never asked about (one cancelled before it started) is over,
  // and its mark must not let a later navigation of that page through.
  void forget();

  std::size_t marked() const { return marks_.size(); }

 private:
  std::vector<std::string> marks_;
};

}  // namespace qm::app
