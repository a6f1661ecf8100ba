// Choosing the MIME type of served content: a sniffer over well-known file
// signatures, then a table of file extensions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm::app {

// The type whose signature the content starts with, trying the signatures in
// a fixed order (executables, images, video, audio, fonts, office documents,
// archives, HTML, XML, shell scripts) and taking the first match.
std::optional<std::string> sniff_mime(std::string_view content);

// The type for the text after the last "." of `path` (all of it when there
// is no "."); "text/html" for anything the table does not list.
std::string mime_for_extension(std::string_view path);

// The type to serve content under `path` with: the sniffed type unless the
// path names an SVG file or the sniffer finds nothing better than plain
// text, otherwise the extension's type.
std::string choose_mime(std::string_view path, std::string_view content);

}  // namespace qm::app
