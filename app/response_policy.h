// What the view does with a frame's answer before it reads the body: show
// it, or save it as a download. An answer the view cannot show would
// otherwise be dropped without a word (WebKit's own rule ignores it), and the
// server's file would be lost.
#pragma once

namespace qm::app {

struct ResponseFacts {
  bool mime_type_supported = true;  // the view can show this type
  bool attachment = false;          // Content-Disposition: attachment
  bool main_frame = true;           // the main frame's own document
  // The main frame shows a page of the server's. While it shows the
  // loading page or the program's error page, the answer is the one the
  // hand-over (or a try from the error page) was waiting for.
  bool server_page_shown = true;
};

enum class ResponseAction {
  kLeave,     // WebKit's own rule decides: the view shows the answer
  kDownload,  // saved as a download; the frame keeps its page
};

struct ResponseDecision {
  ResponseAction action = ResponseAction::kLeave;
  // The window has no page of the server's to stay on: the program's
  // error page says a file came instead, while the file is saved.
  bool error_page = false;
  bool operator==(const ResponseDecision&) const = default;
};

// Answers the view cannot show, and attachments, are saved in every frame,
// as browsers save a frame's navigation to a file they cannot show: a frame
// could already start a download with an attachment, so this gives a page
// no power it did not have. Everything else is shown.
ResponseDecision decide_response(const ResponseFacts& facts);

}  // namespace qm::app
