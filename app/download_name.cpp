#include "app/download_name.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qm::app {
namespace {

constexpr std::string_view kUnknown = "Unknown";

// Enough for any real directory; a bound so that a directory that answers
// EEXIST for everything cannot keep the main thread looping.
constexpr unsigned kMaxNumber = 100000;

// The first `size` bytes of `text`, or fewer so that no UTF-8 character is
// cut in two.
std::string utf8_prefix(const std::string& text, size_t size) {
  if (size >= text.size()) return text;
  while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xc0) == 0x80) --size;
  return text.substr(0, size);
}

// The ways to read a name, best first: split at the first ".", at the last
// ".", and with no extension at all.
std::vector<FileNameParts> readings(const FileNameParts& parts) {
  std::string whole = parts.stem + parts.extension;
  std::vector<FileNameParts> result{parts};
  if (size_t dot = whole.rfind('.'); dot != std::string::npos && dot != parts.stem.size())
    result.push_back({whole.substr(0, dot), whole.substr(dot)});
  if (!parts.extension.empty()) result.push_back({whole, {}});
  return result;
}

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

std::vector<std::string> download_file_set(const std::string& name) {
  return {name, name + std::string(kPartialSuffix), name + std::string(kBackupSuffix)};
}

std::string fitted_file_name(const FileNameParts& parts, unsigned n, size_t name_max) {
  std::string number = n == 0 ? std::string() : " (" + std::to_string(n) + ")";
  size_t fixed = kBackupSuffix.size() + number.size();
  if (fixed >= name_max) return {};
  size_t room = name_max - fixed;  // For the stem and the extension.
  if (parts.stem.size() + parts.extension.size() <= room)
    return parts.stem + number + parts.extension;
  for (const FileNameParts& reading : readings(parts)) {
    // An extension is kept only if at least one byte of the stem stays
    // beside it.
    if (reading.extension.size() >= room) continue;
    return utf8_prefix(reading.stem, room - reading.extension.size()) + number + reading.extension;
  }
  return {};  // Not reached: the last reading has no extension.
}

size_t file_name_limit(const std::string& directory) {
  long limit = ::pathconf(directory.empty() ? "." : directory.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<size_t>(limit) : kDefaultNameMax;
}

Result<std::string> choose_download_path(
    std::string_view base, const FileNameParts& parts, size_t name_max,
    const std::function<Result<Claim>(const std::string& path)>& claim) {
  std::string prefix(base);
  if (!prefix.empty() && prefix.back() != '/') prefix.push_back('/');
  for (unsigned n = 0; n <= kMaxNumber; ++n) {
    std::string name = fitted_file_name(parts, n, name_max);
    if (name.empty()) break;  // Even the numbering is longer than the limit.
    std::string candidate = prefix + name;
    Result<Claim> answer = claim(candidate);
    if (!answer) return answer.error();
    if (answer.value() == Claim::kTaken) return candidate;
  }
  return Error{"no free file name for " + numbered_file_name(parts, 0) + " in " + prefix, EEXIST};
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
  const int saved = errno;
  return Error{path + ": " + std::strerror(saved), saved};
}

Result<Claim> claim_download_files(const std::string& path) {
  std::vector<std::string> taken;
  for (const std::string& file : download_file_set(path)) {
    Result<Claim> answer = create_file_exclusively(file);
    if (!answer || answer.value() == Claim::kExists) {
      // Each of these was created empty by this call a moment ago.
      for (const std::string& mine : taken) ::unlink(mine.c_str());
      return answer;
    }
    taken.push_back(file);
  }
  return Claim::kTaken;
}

void remove_unused_claims(const std::string& path, bool keep_destination) {
  std::vector<std::string> files = download_file_set(path);
  for (size_t i = keep_destination ? 1 : 0; i < files.size(); ++i) {
    // The names were claimed exclusively for this download, so an empty
    // regular file there is a claim that nothing was written into; anything
    // else is left alone.
    struct stat info;
    if (::lstat(files[i].c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0)
      ::unlink(files[i].c_str());
  }
}

Result<std::string> reserve_download_path(std::string_view base, std::string_view suggested,
                                          std::string_view address) {
  std::string directory(base);
  return choose_download_path(base, download_file_name(suggested, address),
                              file_name_limit(directory), claim_download_files);
}

}  // namespace qm::app
