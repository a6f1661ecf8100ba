#include "app/answer_wait.h"

namespace qm::app {

AnswerWatch answer_watch(LoadStep step, bool web_address, bool own_page) {
  switch (step) {
    case LoadStep::Started:
    case LoadStep::Redirected:
      // Each new request gets the whole wait; a load that asks no server
      // (the loading page, the error page, data:) ends any wait running.
      return web_address && !own_page ? AnswerWatch::Start : AnswerWatch::Stop;
    case LoadStep::ResponseArrived:
    case LoadStep::Committed:
    case LoadStep::Finished:
    case LoadStep::Failed:
      return AnswerWatch::Stop;
  }
  return AnswerWatch::Stop;
}

}  // namespace qm::app
