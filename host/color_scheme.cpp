// Temporary: no portal access yet.
#include "host/color_scheme.h"

namespace qm::host {
std::optional<app::Theme> read_color_scheme() { return std::nullopt; }
void apply_color_scheme(app::Theme) {}
Result<void> start_color_scheme_watch() { return {}; }
}  // namespace qm::host
