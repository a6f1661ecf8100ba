// The loading page the baselines serve, embedded at build time from the
// program's own page: as it is (for the bare scheme baseline) and
// Brotli-compressed at the highest quality (for the hop baseline, which
// decompresses it per request as the program does).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace bench {

std::string_view loading_page_html();
std::span<const unsigned char> loading_page_brotli();

}  // namespace bench
