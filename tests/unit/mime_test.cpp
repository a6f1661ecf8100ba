#include "app/mime.h"

#include <gtest/gtest.h>

namespace qm::app {
namespace {

using namespace std::string_literals;

std::string zip_with_first_entry(const std::string& name, const std::string& rest) {
  std::string header = "PK\x03\x04"s + std::string(26, '\0');
  return header + name + rest;
}

TEST(MimeTest, ChoiceFromPathAndContent) {
  const std::string html_page = "<!DOCTYPE html><html><body>x</body></html>";
  struct Row {
    const char* name;
    std::string path;
    std::string content;
    std::string expected;
  };
  const Row rows[] = {
      // SVG content sniffs as XML; the path decides instead.
      {"svg skips sniffing", "picture.svg", "<?xml version=\"1.0\"?><svg/>", "image/svg+xml"},
      {"xml elsewhere sniffs", "feed.rss", "<?xml version=\"1.0\"?><rss/>", "text/xml"},
      {"unknown bytes use extension", "data.bin", "\x01\x02\x03\x04"s, "application/octet-stream"},
      {"no extension", "readme", "just words", "text/html"},
      {"unlisted extension", "archive.weird", "just words", "text/html"},
      {"sniffed html beats extension", "app.js", html_page, "text/html"},
      {"html after white space", "page", "\n  <html lang=\"en\">", "text/html"},
      {"html tag any case", "x.css", "<HtMl>", "text/html"},
      {"tag prefix is not html", "x.css", "<htmlish>", "text/css"},
      {"script stays script", "app.mjs", "export const a = 1;", "text/javascript"},
      {"plain text extension", "notes.txt", "hello", "text/plain"},
      {"png under another name", "notes.txt", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, "image/png"},
      {"elf", "x.json",
       "\x7f"
       "ELF\x02\x01"s,
       "application/x-executable"},
      {"shell script", "run.txt", "#!/bin/sh\necho hi\n", "text/x-shellscript"},
      {"mp4 by content", "clip",
       "\0\0\0\x18"
       "ftypisom"s,
       "video/mp4"},
      {"m4a is audio", "clip",
       "\0\0\0\x18"
       "ftypM4A "s,
       "audio/mp4"},
      {"woff2 font", "f.css", "wOF2\0\1\0\0"s, "application/font-woff"},
      {"empty content", "style.less", "", "text/css"},
      {"ico extension", "favicon.ico", "no magic", "image/vnd.microsoft.icon"},
      {"last dot counts", "a.json.csv", "x", "text/csv"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(choose_mime(row.path, row.content), row.expected);
  }
}

TEST(MimeTest, SnifferTakesTheFirstMatchInItsOrder) {
  // A word-processing package is a ZIP archive too: the office signatures
  // come before the archive ones.
  std::string docx = zip_with_first_entry("[Content_Types].xml", "....word/document.xml....");
  std::string plain_zip = zip_with_first_entry("notes.txt", "hello");
  std::string epub = zip_with_first_entry("mimetype", "application/epub+zip");
  EXPECT_EQ(sniff_mime(docx),
            "application/vnd.openxmlformats-officedocument.wordprocessingml.document");
  EXPECT_EQ(sniff_mime(epub), "application/epub+zip");
  EXPECT_EQ(sniff_mime(plain_zip), "application/zip");
  // An HTML page that starts with "#!" is a shell script to the sniffer;
  // one that starts with a tag is HTML.
  EXPECT_EQ(sniff_mime("#!<html>"), "text/x-shellscript");
  EXPECT_EQ(sniff_mime("<html>#!"), "text/html");
  EXPECT_EQ(sniff_mime("hello world"), std::nullopt);
}

}  // namespace
}  // namespace qm::app
