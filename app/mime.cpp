/*
 * Picks a MIME type for content from its leading bytes and, failing that, from the extension of
 * its path. choose_mime joins the two: sniff_mime walks a table that pairs each type with a test
 * on the content, and mime_for_extension has an answer for whatever is left. The tests rest on
 * starts_with_at, whose length check lets content of any size through, empty included. The
 * signature table is the one thing kept between calls, built on first use and not changed
 * afterwards.
 */
#include "app/mime.h"

#include <glib.h>

#include <array>
#include <functional>

namespace qm::app {
namespace {

using Bytes = std::string_view;

// The size check has to come first, because substr throws when the offset lies past the end. Short
// content simply does not match: "ustar" at offset 257 needs at least 262 bytes.
bool starts_with_at(Bytes content, std::size_t offset, Bytes magic) {
  return content.size() >= offset + magic.size() && content.substr(offset, magic.size()) == magic;
}

bool starts(Bytes content, Bytes magic) {
  return starts_with_at(content, 0, magic);
}

// An ISO base media file ("....ftyp" + brand).
bool ftyp_brand(Bytes content, std::initializer_list<Bytes> brands) {
  // The first four bytes are the box size, which differs from file to file, so matching begins at
  // offset 4. Only the brand at offset 8 is compared; the compatible brands that may follow are
  // not looked at.
  if (!starts_with_at(content, 4, "ftyp")) return false;
  for (Bytes brand : brands)
    if (starts_with_at(content, 8, brand)) return true;
  return false;
}

// Bytes 4 to 7 hold the chunk size and are skipped. The form at offset 8 is what tells WebP, AVI
// and WAVE apart, as all three begin with "RIFF".
bool riff(Bytes content, Bytes form) {
  return starts(content, "RIFF") && starts_with_at(content, 8, form);
}

bool mpeg_audio_frame(Bytes content) {
  if (content.size() < 2) return false;
  // Where plain char is signed, the byte 0xFF would read as -1 and never equal 0xFF, hence the
  // casts.
  auto b0 = static_cast<unsigned char>(content[0]);
  auto b1 = static_cast<unsigned char>(content[1]);
  return b0 == 0xFF && (b1 == 0xFB || b1 == 0xF3 || b1 == 0xF2);
}

// Office Open XML packages are ZIP files whose first entry is the content
// type list; the part folder names the application.
bool ooxml(Bytes content, Bytes folder) {
  if (!starts(content, "PK\x03\x04")) return false;
  // A ZIP local file header has 30 fixed bytes, so the name of the first entry begins at offset
  // 30.
  if (!starts_with_at(content, 30, "[Content_Types].xml") &&
      !starts_with_at(content, 30, "_rels/.rels"))
    return false;
  // Searching only the first 8192 bytes bounds the cost for large files; substr shortens the range
  // for smaller ones. When the folder name does not turn up there, the content goes on down the
  // table and ends as application/zip.
  return content.substr(0, 8192).find(folder) != Bytes::npos;
}

// OpenDocument files are ZIP files whose first entry, "mimetype", holds the
// type uncompressed.
bool opendocument(Bytes content, Bytes type) {
  // The entry name begins at 30 and "mimetype" has 8 letters, so its data begins at 38. EPUB files
  // are laid out the same way and use this test too.
  return starts(content, "PK\x03\x04") && starts_with_at(content, 30, "mimetype") &&
         starts_with_at(content, 38, type);
}

// HTML as browsers recognise it: after leading white space, one of the
// usual opening tags (any case) followed by a space or ">", or a comment.
bool html(Bytes content) {
  std::size_t start = 0;
  // Content that is empty or all white space leaves start equal to the size; substr then gives an
  // empty view and no tag matches.
  while (start < content.size() &&
         std::string_view(" \t\n\f\r").find(content[start]) != Bytes::npos)
    ++start;
  Bytes rest = content.substr(start);
  static constexpr std::array<Bytes, 17> kTags = {"<!DOCTYPE HTML",
                                                  "<HTML",
                                                  "<HEAD",
                                                  "<SCRIPT",
                                                  "<IFRAME",
                                                  "<H1",
                                                  "<DIV",
                                                  "<FONT",
                                                  "<TABLE",
                                                  "<A",
                                                  "<STYLE",
                                                  "<TITLE",
                                                  "<B",
                                                  "<BODY",
                                                  "<BR",
                                                  "<P",
                                                  "<!--"};
  for (Bytes tag : kTags) {
    // The comparison is <= because the byte after the tag is read below and must exist: "<P" alone
    // does not match, "<P>" does. It also keeps the compare within the content, which need not end
    // in a NUL.
    if (rest.size() <= tag.size()) continue;
    if (g_ascii_strncasecmp(rest.data(), tag.data(), tag.size()) != 0) continue;
    char after = rest[tag.size()];
    // The byte after the tag stops "<A" from matching "<ARTICLE>" and "<B" from matching
    // "<BLOCKQUOTE>". A comment opener needs no such byte, since any text may follow it.
    if (tag == "<!--" || after == ' ' || after == '>') return true;
  }
  return false;
}

// A std::function lets plain byte prefixes, lambdas and named functions such as html share one
// table.
struct Signature {
  const char* type;
  std::function<bool(Bytes)> matches;
};

// The lambda captures the view and not the bytes, so `bytes` must outlive the table, as string
// literals do. Pass literals with the sv suffix: "\0asm"sv has four bytes, while a plain "\0asm"
// would stop at the NUL, become empty and match everything.
Signature magic(const char* type, Bytes bytes) {
  return {type, [bytes](Bytes content) { return starts(content, bytes); }};
}

// Tried in this order; the first match wins.
const std::vector<Signature>& signatures() {
  using namespace std::string_view_literals;
  // Order matters where signatures overlap. The Office, OpenDocument and EPUB entries must stay
  // ahead of application/zip, which shares their first four bytes and would take them all.
  // Literals such as "\x7f" "ELF" are split because a hex escape runs on through every hex digit,
  // and E is one.
  static const std::vector<Signature> table = {
      // Executables.
      magic("application/wasm", "\0asm"sv),
      magic("application/x-executable",
            "\x7f"
            "ELF"sv),
      magic("application/vnd.microsoft.portable-executable", "MZ"sv),
      magic("application/x-mach-binary", "\xcf\xfa\xed\xfe"sv),
      magic("application/x-mach-binary", "\xce\xfa\xed\xfe"sv),
      magic("application/vnd.android.dex", "dex\n"sv),
      // Images.
      magic("image/jpeg", "\xff\xd8\xff"sv),
      magic("image/png", "\x89PNG\r\n\x1a\n"sv),
      magic("image/gif", "GIF87a"sv),
      magic("image/gif", "GIF89a"sv),
      {"image/webp", [](Bytes c) { return riff(c, "WEBP"); }},
      magic("image/bmp", "BM"sv),
      magic("image/tiff", "II*\0"sv),
      magic("image/tiff", "MM\0*"sv),
      magic("image/vnd.microsoft.icon", "\0\0\1\0"sv),
      {"image/avif",
       [](Bytes c) {
         return ftyp_brand(c, {"avif", "avis"});
       }},
      {"image/heif",
       [](Bytes c) {
         // A file whose main brand is "mif1" is reported as HEIF even if it lists "avif" among its
         // compatible brands.
         return ftyp_brand(c, {"heic", "heix", "mif1"});
       }},
      magic("image/jxl", "\xff\x0a"sv),
      magic("image/vnd.adobe.photoshop", "8BPS"sv),
      // Video.
      {"video/quicktime", [](Bytes c) { return ftyp_brand(c, {"qt  "}); }},
      {"video/mp4",
       [](Bytes c) {
         // Brands are exactly four bytes, padded with spaces where shorter. An "M4A " file matches
         // none of these and goes on to audio/mp4 further down.
         return ftyp_brand(c, {"isom", "iso2", "mp41", "mp42", "avc1", "dash"});
       }},
      magic("video/webm", "\x1a\x45\xdf\xa3"sv),
      {"video/x-msvideo", [](Bytes c) { return riff(c, "AVI "); }},
      magic("video/mpeg", "\0\0\1\xba"sv),
      magic("video/mpeg", "\0\0\1\xb3"sv),
      magic("video/x-flv", "FLV\x01"sv),
      // Audio.
      {"audio/mp4", [](Bytes c) { return ftyp_brand(c, {"M4A "}); }},
      magic("audio/mpeg", "ID3"sv),
      {"audio/mpeg", mpeg_audio_frame},
      magic("audio/x-flac", "fLaC"sv),
      {"audio/x-wav", [](Bytes c) { return riff(c, "WAVE"); }},
      magic("audio/ogg", "OggS"sv),
      magic("audio/midi", "MThd"sv),
      magic("audio/amr", "#!AMR"sv),
      // Fonts.
      magic("application/font-woff", "wOFF"sv),
      magic("application/font-woff", "wOF2"sv),
      magic("application/font-sfnt", "\0\1\0\0\0"sv),
      magic("application/font-sfnt", "OTTO"sv),
      // Office documents.
      {"application/vnd.openxmlformats-officedocument.wordprocessingml.document",
       [](Bytes c) { return ooxml(c, "word/"); }},
      {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
       [](Bytes c) { return ooxml(c, "xl/"); }},
      {"application/vnd.openxmlformats-officedocument.presentationml.presentation",
       [](Bytes c) { return ooxml(c, "ppt/"); }},
      {"application/vnd.oasis.opendocument.text",
       [](Bytes c) { return opendocument(c, "application/vnd.oasis.opendocument.text"); }},
      {"application/vnd.oasis.opendocument.spreadsheet",
       [](Bytes c) { return opendocument(c, "application/vnd.oasis.opendocument.spreadsheet"); }},
      magic("application/x-ole-storage", "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"sv),
      magic("application/pdf", "%PDF-"sv),
      magic("application/rtf", "{\\rtf"sv),
      // Archives.
      {"application/epub+zip", [](Bytes c) { return opendocument(c, "application/epub+zip"); }},
      magic("application/zip", "PK\x03\x04"sv),
      magic("application/gzip", "\x1f\x8b"sv),
      magic("application/x-bzip2", "BZh"sv),
      magic("application/x-7z-compressed", "7z\xbc\xaf\x27\x1c"sv),
      magic("application/x-xz",
            "\xfd"
            "7zXZ\0"sv),
      magic("application/vnd.rar", "Rar!\x1a\x07"sv),
      magic("application/zstd", "\x28\xb5\x2f\xfd"sv),
      {"application/x-tar", [](Bytes c) { return starts_with_at(c, 257, "ustar"); }},
      // Markup and scripts.
      {"text/html", html},
      magic("text/xml", "<?xml"sv),
      magic("text/x-shellscript", "#!"sv),
  };
  return table;
}

}  // namespace

// Empty content matches no entry, so it gives nullopt.
std::optional<std::string> sniff_mime(std::string_view content) {
  for (const Signature& signature : signatures())
    if (signature.matches(content)) return std::string(signature.type);
  return std::nullopt;
}

std::string mime_for_extension(std::string_view path) {
  // The last dot of the whole path counts: "app.min.js" gives "js", while "v1.2/page" gives
  // "2/page", which is not in the table and ends as text/html.
  std::size_t dot = path.rfind('.');
  std::string_view extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
  struct Entry {
    std::string_view extension;
    const char* type;
  };
  static constexpr Entry kTable[] = {
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"bin", "application/octet-stream"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  };
  // The comparison is exact and case-sensitive, so "CSS" is not found under "css".
  for (const Entry& entry : kTable)
    if (entry.extension == extension) return entry.type;
  return "text/html";
}

// Content wins over the name: PNG bytes under "photo.txt" are served as image/png. A script in
// "main.js" that matches no signature gets text/javascript from the extension.
std::string choose_mime(std::string_view path, std::string_view content) {
  // SVG is XML text; sniffing would call it XML and the page would not
  // render it as an image.
  if (!path.ends_with(".svg")) {
    // Plain text tells nothing the extension does not say better.
    if (auto sniffed = sniff_mime(content); sniffed && *sniffed != "text/plain") return *sniffed;
  }
  return mime_for_extension(path);
}

}  // namespace qm::app
