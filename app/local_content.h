// The local content scheme: `kiln://localhost/...` served from the asset
// table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/asset_table.h"
#include "app/config.h"
#include "app/scheme_answer.h"

namespace qm::app {

inline constexpr std::string_view kLocalBase = "kiln://localhost";

// The address a window opens first: an application path under the local
// base ("index.html" is the bare base), any other kind as configured.
std::string first_address(const WindowUrl& url);

// Scheme, "://", host and ":port" when the address names a port explicitly;
// empty when the address does not parse.
std::string window_origin(std::string_view address);

// The request path P for the raw path after the base: one trailing "/"
// dropped, percent-decoded, invalid UTF-8 replaced by U+FFFD, one leading
// "/" dropped; "index.html" when nothing is left.
std::string resolve_request_path(std::string_view raw_path);

// The asset keys tried for P, in order.
std::vector<std::string> lookup_candidates(std::string_view path);

// `text` as valid UTF-8, every invalid byte replaced by U+FFFD.
std::string repair_utf8(std::string_view text);

// The whole answer to a request for `uri`.
SchemeAnswer answer_local_content(std::string_view uri, std::string_view origin,
                                  const AssetTable& assets);

}  // namespace qm::app
