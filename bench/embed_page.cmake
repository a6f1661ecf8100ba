# Writes OUTPUT, a C++ source defining the functions of bench/loading_page.h
# from the files HTML (the page) and BROTLI (its compressed form).
function(to_array file var)
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" length)
  math(EXPR bytes "${length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  set(${var} "${hex}" PARENT_SCOPE)
  set(${var}_size ${bytes} PARENT_SCOPE)
endfunction()
to_array(${HTML} html)
to_array(${BROTLI} brotli)
file(WRITE ${OUTPUT} "// Generated from the loading page; do not edit.
#include \"bench/loading_page.h\"
namespace bench {
namespace {
const unsigned char kHtml[] = {${html}};
const unsigned char kBrotli[] = {${brotli}};
}  // namespace
std::string_view loading_page_html() {
  return {reinterpret_cast<const char*>(kHtml), ${html_size}};
}
std::span<const unsigned char> loading_page_brotli() { return {kBrotli, ${brotli_size}}; }
}  // namespace bench
")
