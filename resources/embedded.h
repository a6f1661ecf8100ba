// Data compiled into the program at build time: the asset table (pages,
// Brotli-compressed), the error page template (Brotli-compressed, outside
// the table) and the default window icon (raw RGBA).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace qm::resources {

struct EmbeddedAsset {
  std::string_view key;                   // "/index.html"
  std::span<const unsigned char> brotli;  // stored form
  std::size_t original_size;              // length after decompression
};

struct EmbeddedIcon {
  int width;
  int height;
  std::span<const unsigned char> rgba;  // rows from the top, 4 bytes a pixel
};

std::span<const EmbeddedAsset> embedded_assets();
// The error page template, Brotli-compressed. It is no asset: the local
// scheme never serves it, the program fills it in and shows it itself.
std::span<const unsigned char> embedded_error_page();
EmbeddedIcon embedded_window_icon();

}  // namespace qm::resources
