#include "host/local_scheme.h"

#include "app/local_content.h"
#include "host/webview_environment.h"

namespace qm::host {

SchemeHandler make_local_scheme_handler(const WebviewEnvironment& environment) {
  // The method, headers and body do not matter: a POST is answered like a
  // GET, and its body is never read.
  return {
      .handle =
          [&environment](const std::string& label, const SchemeRequest& request,
                         SchemeReply reply) {
            auto origin = environment.origins.find(label);
            reply.send(app::answer_local_content(
                request.uri, origin != environment.origins.end() ? origin->second : std::string(),
                environment.assets));
          },
      .wants_body = {}};
}

}  // namespace qm::host
