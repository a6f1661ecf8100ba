/*
 * Holds assets compressed and inflates one on request. The embedded bytes are copied into a map
 * when the table is built, and a lookup hands the stored bytes to the decoder. Each successful
 * lookup returns a fresh string, so the table itself stays unchanged.
 */
#include "app/asset_table.h"

#include <brotli/decode.h>

#include <array>
#include <memory>

#include "resources/embedded.h"

namespace qm::app {

std::optional<std::string> brotli_decode(std::string_view compressed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;

  std::string output;
  std::array<std::uint8_t, 4096> buffer{};
  auto* next_in = reinterpret_cast<const std::uint8_t*>(compressed.data());
  std::size_t available_in = compressed.size();
  // The decoder advances next_in and lowers available_in itself, so only the output window is
  // reset each round.
  for (;;) {
    std::uint8_t* next_out = buffer.data();
    std::size_t available_out = buffer.size();
    BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Appended before the result is examined, since the round that reports success can also have
    // produced bytes.
    output.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        return output;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        // The output buffer is full: a 10000-byte asset needs at least three rounds of 4096.
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // truncated: all input was given
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

AssetTable::AssetTable(Entries compressed) : compressed_(std::move(compressed)) {}

AssetTable AssetTable::embedded() {
  Entries entries;
  for (const auto& asset : resources::embedded_assets())
    entries.emplace(
        std::string(asset.key),
        std::string(reinterpret_cast<const char*>(asset.brotli.data()), asset.brotli.size()));
  return AssetTable(std::move(entries));
}

std::optional<std::string> AssetTable::get(std::string_view key) const {
  auto found = compressed_.find(key);
  if (found == compressed_.end()) return std::nullopt;
  return brotli_decode(found->second);
}

}  // namespace qm::app
