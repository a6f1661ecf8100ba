/*
 * Looks up a request's address in the embedded assets and replies before returning.
 */
#include "host/local_scheme.h"

#include "app/local_content.h"
#include "host/webview.h"

namespace qm::host {

LocalScheme::LocalScheme() : assets_(app::AssetTable::embedded()) {}

void LocalScheme::handle(Webview* webview, SchemeRequest request, SchemeReply reply) {
  // A null webview gives an empty origin, and the request is still answered.
  reply.send(
      app::answer_local_content(request.uri, webview ? webview->origin() : std::string(), assets_));
}

}  // namespace qm::host
