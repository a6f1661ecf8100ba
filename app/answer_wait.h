// How long a hosted load may wait for its server's answer. A server that
// took the connection and never sends response headers would otherwise keep
// the loading page (or the error page's "Trying again…") up for good.
#pragma once

#include <chrono>

namespace qm::app {

// The wait for response headers after a request, or its latest redirect,
// went out. Once headers have arrived the load is never cut: a body that
// arrives slowly is still an answer.
inline constexpr std::chrono::seconds kNoAnswerBound{30};

// What happened to the main frame's load, as the wait sees it.
enum class LoadStep {
  Started,          // a request went out
  Redirected,       // the server answered with a redirect; a new request went out
  ResponseArrived,  // the main resource has its response headers
  Committed,        // the document has begun (comes after the headers)
  Finished,
  Failed,
};

enum class AnswerWatch {
  Start,  // (re)start the wait from now
  Stop,   // no wait runs
};

// `web_address`: the load goes to http or https. `own_page`: the load is one
// of the program's own pages (the error page shown under the failed
// address), which asks no server.
AnswerWatch answer_watch(LoadStep step, bool web_address, bool own_page);

}  // namespace qm::app
