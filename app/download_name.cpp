#include "app/download_name.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qm::app {
namespace {

constexpr std::string_view kUnknown = "Unknown";

// Enough for any real directory; a bound so that a directory that answers
// EEXIST for everything cannot keep the main thread looping.
constexpr unsigned kMaxNumber = 100000;

}  // namespace

std::string safe_file_name(std::string_view suggested) {
  if (size_t slash = suggested.rfind('/'); slash != std::string_view::npos)
    suggested.remove_prefix(slash + 1);
  std::string name;
  for (char c : suggested) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) continue;
    name.push_back(c);
  }
  if (name.find_first_not_of('.') == std::string::npos) return std::string(kUnknown);
  return name;
}

FileNameParts split_file_name(std::string_view name) {
  size_t dot = name.find('.');
  if (dot == std::string_view::npos) return {std::string(name), {}};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot))};
}

std::string apply_data_address_rule(std::string stem, std::string_view address) {
  if (!address.starts_with("data:")) return stem;
  size_t slash = address.find('/');
  if (slash == std::string_view::npos) return stem;
  size_t comma = address.find(',', slash + 1);
  if (comma == std::string_view::npos) return stem;
  std::string prefix(address.substr(slash + 1, comma - slash - 1));
  prefix.push_back(',');
  if (stem.starts_with(prefix)) return std::string(kUnknown);
  return stem;
}

std::string numbered_file_name(const FileNameParts& parts, unsigned n) {
  if (n == 0) return parts.stem + parts.extension;
  return parts.stem + " (" + std::to_string(n) + ")" + parts.extension;
}

FileNameParts download_file_name(std::string_view suggested, std::string_view address) {
  FileNameParts parts = split_file_name(safe_file_name(suggested));
  parts.stem = apply_data_address_rule(std::move(parts.stem), address);
  return parts;
}

Result<std::string> choose_download_path(
    std::string_view base, const FileNameParts& parts,
    const std::function<Result<Claim>(const std::string& path)>& claim) {
  std::string prefix(base);
  if (!prefix.empty() && prefix.back() != '/') prefix.push_back('/');
  for (unsigned n = 0; n <= kMaxNumber; ++n) {
    std::string candidate = prefix + numbered_file_name(parts, n);
    Result<Claim> answer = claim(candidate);
    if (!answer) return answer.error();
    if (answer.value() == Claim::kTaken) return candidate;
  }
  return Error{"no free file name for " + numbered_file_name(parts, 0) + " in " + prefix};
}

Result<Claim> create_file_exclusively(const std::string& path) {
  // O_EXCL also refuses a dangling symbolic link, so the download can never
  // be steered through a link to somewhere else.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd >= 0) {
    ::close(fd);
    return Claim::kTaken;
  }
  if (errno == EEXIST) return Claim::kExists;
  return Error{path + ": " + std::strerror(errno)};
}

Result<std::string> reserve_download_path(std::string_view base, std::string_view suggested,
                                          std::string_view address) {
  return choose_download_path(base, download_file_name(suggested, address),
                              create_file_exclusively);
}

}  // namespace qm::app
