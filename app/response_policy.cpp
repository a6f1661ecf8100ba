/*
 * Maps the facts about one answer to a decision, keeping no state.
 */
#include "app/response_policy.h"

namespace qm::app {

ResponseDecision decide_response(const ResponseFacts& facts) {
  if (facts.mime_type_supported && !facts.attachment) return {};
  return {ResponseAction::kDownload, facts.main_frame && !facts.server_page_shown};
}

}  // namespace qm::app
