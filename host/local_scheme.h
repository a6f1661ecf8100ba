// The local content scheme `kiln://localhost`: the compiled-in pages.
#pragma once

#include "app/asset_table.h"
#include "host/scheme_request.h"

namespace qm::host {

class LocalScheme final : public SchemeHandler {
 public:
  LocalScheme();

  // Answers from the embedded asset table with the requesting webview's
  // window origin. The method, headers and body do not matter: a POST is
  // answered like a GET.
  void handle(Webview* webview, SchemeRequest request, SchemeReply reply) override;

 private:
  app::AssetTable assets_;
};

}  // namespace qm::host
