/*
 * Parses a version from its right end inwards: build metadata is cut off at the first '+', the
 * pre-release at the first '-' of what is left, and the remainder must be three numbers. Each step
 * shortens the same view, so their order matters. The first step that fails returns its error, and
 * the partly filled value is dropped.
 */
#include "app/semver.h"

#include <charconv>

namespace qm::app {
namespace {

bool is_alnum_or_hyphen(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// A numeric core part: digits only, no leading zero unless it is "0".
bool parse_number(std::string_view part, std::uint64_t& out) {
  if (part.empty() || (part.size() > 1 && part[0] == '0')) return false;
  for (char c : part)
    if (c < '0' || c > '9') return false;
  auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), out);
  // A number beyond 64 bits makes from_chars report an error, so 18446744073709551616 is refused
  // rather than wrapped.
  return ec == std::errc() && ptr == part.data() + part.size();
}

// Dot-separated identifiers of [0-9A-Za-z-]; numeric pre-release identifiers
// may not have leading zeros.
bool valid_identifiers(std::string_view text, bool numeric_rule) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    std::string_view id = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (id.empty()) return false;
    bool numeric = true;
    for (char c : id) {
      if (!is_alnum_or_hyphen(c)) return false;
      if (c < '0' || c > '9') numeric = false;
    }
    // With the rule on, "0" and "01a" pass but "01" fails.
    if (numeric_rule && numeric && id.size() > 1 && id[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  std::string_view rest = text;
  // Build metadata may contain hyphens, so it goes first: in "1.0.0+a-b" an earlier search for '-'
  // would take "b" as the pre-release.
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    v.build = std::string(rest.substr(plus + 1));
    if (!valid_identifiers(v.build, false)) return Error{"invalid build metadata in version"};
    rest = rest.substr(0, plus);
  }
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(rest.substr(dash + 1));
    if (!valid_identifiers(v.pre, true)) return Error{"invalid pre-release in version"};
    rest = rest.substr(0, dash);
  }
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    std::size_t dot = rest.find('.');
    if ((i < 2) == (dot == std::string_view::npos))
      return Error{"version must have the form major.minor.patch"};
    std::string_view part = rest.substr(0, dot);
    if (!parse_number(part, *parts[i])) return Error{"invalid number in version"};
    rest = i < 2 ? rest.substr(dot + 1) : std::string_view{};
  }
  return v;
}

}  // namespace qm::app
