// Building asset tables for tests from plain content.
#pragma once

#include <brotli/encode.h>

#include <string>
#include <utility>
#include <vector>

#include "app/asset_table.h"

namespace qm::app::testing {

inline std::string brotli_encode(const std::string& plain) {
  std::string out(BrotliEncoderMaxCompressedSize(plain.size()) + 16, '\0');
  std::size_t size = out.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                        plain.size(), reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                        reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

// Key to plain content; every entry is stored compressed.
inline AssetTable make_table(const std::vector<std::pair<std::string, std::string>>& plain) {
  AssetTable::Entries entries;
  for (const auto& [key, content] : plain) entries.emplace(key, brotli_encode(content));
  return AssetTable(std::move(entries));
}

}  // namespace qm::app::testing
