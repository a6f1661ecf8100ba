// The compiled-in page files, keyed by path ("/index.html"), stored
// Brotli-compressed and decompressed anew on every lookup.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qm::app {

class AssetTable {
 public:
  // Key to compressed bytes.
  using Entries = std::map<std::string, std::string, std::less<>>;

  explicit AssetTable(Entries compressed);
  // The table the build embedded into the program.
  static AssetTable embedded();

  // The decompressed content stored under exactly `key`. An entry whose bytes
  // do not decompress counts as absent.
  std::optional<std::string> get(std::string_view key) const;

 private:
  Entries compressed_;
};

// Decodes a complete Brotli stream; nothing when it is damaged or truncated.
std::optional<std::string> brotli_decode(std::string_view compressed);

}  // namespace qm::app
