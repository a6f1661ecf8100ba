// Build-time tool: writes a C++ source holding the asset table, the error
// page template and the default window icon.
//
//   qm_embed OUT.cpp --asset /index.html=path/index.html --error-page path/error.html
//            --icon path/32x32.png
//
// Assets are compressed with Brotli at the highest quality; the icon PNG is
// decoded with gdk-pixbuf into 8-bit RGBA rows without padding.
//
// The error page template is compiled in beside the table, not in it: the
// program renders it itself, and the local scheme serves only the table.
//
// Every input is required: at least one asset, each a readable, non-empty
// file under a key of its own starting with "/", the error page and the
// icon. A build that
// lost one of them fails here with the reason instead of compiling a
// program that shows a blank window.
#include <brotli/encode.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "qm_embed: %s\n", message.c_str());
  std::exit(1);
}

std::vector<unsigned char> read_file(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) fail("cannot open " + path);
  std::vector<unsigned char> bytes;
  unsigned char chunk[65536];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + got);
  // A directory opens, but reading it fails.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) fail("cannot read " + path);
  if (bytes.empty()) fail(path + " is empty");
  return bytes;
}

std::string array_text(const std::string& name, const std::vector<unsigned char>& bytes) {
  std::ostringstream out;
  out << "alignas(16) const unsigned char " << name << "[" << (bytes.empty() ? 1 : bytes.size())
      << "] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 20 == 0) out << "\n ";
    out << ' ' << static_cast<unsigned>(bytes[i]) << ',';
  }
  if (bytes.empty()) out << "0";
  out << "\n};\n";
  return out.str();
}

std::vector<unsigned char> brotli(const std::vector<unsigned char>& input) {
  std::size_t size = BrotliEncoderMaxCompressedSize(input.size());
  std::vector<unsigned char> output(size == 0 ? 64 : size);
  size = output.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                             input.size(), input.data(), &size, output.data())) {
    fail("brotli compression failed");
  }
  output.resize(size);
  return output;
}

std::string escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: qm_embed OUT.cpp --asset KEY=FILE [--asset KEY=FILE]... --error-page FILE "
                 "--icon PNG\n");
    return 2;
  }
  std::ostringstream body;
  std::ostringstream table;
  std::string icon_text;
  std::string error_page_text;
  std::set<std::string> keys;
  int count = 0;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--asset" && i + 1 < argc) {
      std::string spec = argv[++i];
      auto eq = spec.find('=');
      if (eq == std::string::npos || eq + 1 == spec.size() || spec[0] != '/')
        fail("--asset wants /KEY=FILE, got " + spec);
      std::string key = spec.substr(0, eq);
      if (!keys.insert(key).second) fail("asset key " + key + " given twice");
      auto raw = read_file(spec.substr(eq + 1));
      auto packed = brotli(raw);
      std::string name = "asset_" + std::to_string(count++);
      body << array_text(name, packed);
      table << "  {\"" << escape(key) << "\", {" << name << ", " << packed.size() << "}, "
            << raw.size() << "},\n";
    } else if (arg == "--error-page" && i + 1 < argc) {
      if (!error_page_text.empty()) fail("--error-page given twice");
      auto raw = read_file(argv[++i]);
      auto packed = brotli(raw);
      body << array_text("error_page", packed);
      error_page_text =
          "std::span<const unsigned char> embedded_error_page() { return {error_page, " +
          std::to_string(packed.size()) + "}; }\n";
    } else if (arg == "--icon" && i + 1 < argc) {
      if (!icon_text.empty()) fail("--icon given twice");
      GError* error = nullptr;
      GdkPixbuf* loaded = gdk_pixbuf_new_from_file(argv[++i], &error);
      if (loaded == nullptr) fail(error->message);
      GdkPixbuf* pixbuf = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
      g_object_unref(loaded);
      const int width = gdk_pixbuf_get_width(pixbuf);
      const int height = gdk_pixbuf_get_height(pixbuf);
      const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
      const auto row_bytes = static_cast<std::size_t>(width) * 4;
      const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
      std::vector<unsigned char> rgba;
      for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y)
        rgba.insert(rgba.end(), pixels + y * stride, pixels + y * stride + row_bytes);
      g_object_unref(pixbuf);
      body << array_text("icon_rgba", rgba);
      icon_text = "EmbeddedIcon embedded_window_icon() { return {" + std::to_string(width) + ", " +
                  std::to_string(height) + ", {icon_rgba, " + std::to_string(rgba.size()) +
                  "}}; }\n";
    } else {
      std::fprintf(stderr, "qm_embed: unknown argument %s\n", arg.c_str());
      return 2;
    }
  }
  if (count == 0) fail("no --asset given: the program needs its pages");
  if (error_page_text.empty()) fail("no --error-page given: the program needs its error page");
  if (icon_text.empty()) fail("no --icon given: the program needs its window icon");
  std::ofstream out(argv[1], std::ios::binary);
  out << "// Generated by qm_embed. Do not edit.\n#include \"resources/embedded.h\"\n\n"
      << "namespace qm::resources {\nnamespace {\n"
      << body.str() << "const EmbeddedAsset assets[] = {\n"
      << table.str() << "};\n}  // namespace\n\n"
      << "std::span<const EmbeddedAsset> embedded_assets() { return {assets, " << count << "}; }\n"
      << error_page_text << icon_text << "\n}  // namespace qm::resources\n";
  out.close();
  if (!out) fail(std::string("cannot write ") + argv[1]);
  return 0;
}
