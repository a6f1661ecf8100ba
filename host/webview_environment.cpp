#include "host/webview_environment.h"

#include "host/local_scheme.h"

namespace qm::host {

WebviewEnvironment::WebviewEnvironment(const app::AppConfig& app_config)
    : config(app_config), assets(app::AssetTable::embedded()) {
  scheme_handlers.emplace("kiln", make_local_scheme_handler(*this));
}

void WebviewEnvironment::release() {
  views.clear();
  contexts.clear();
}

}  // namespace qm::host
