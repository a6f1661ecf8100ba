// Where a download is saved: the file name taken from the suggested name,
// the data: address rule, and the " (n)" numbering that never reuses the
// name of an existing file or directory.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/result.h"

namespace qm::app {

struct FileNameParts {
  std::string stem;
  std::string extension;  // With its leading ".", or empty.
  bool operator==(const FileNameParts&) const = default;
};

// The suggested name comes from the page and the server, so it must not
// choose the directory: keeps only what follows the last "/", drops control
// characters, and answers "Unknown" for a name that is then empty or made
// only of dots ("." and ".." name directories, not files).
std::string safe_file_name(std::string_view suggested);

// Splits at the first "." so that "archive.tar.gz" numbers as
// "archive (1).tar.gz".
FileNameParts split_file_name(std::string_view name);

// WebKit suggests "<subtype>,<data>" for a data: address such as
// data:text/plain,hello; such a stem becomes "Unknown".
std::string apply_data_address_rule(std::string stem, std::string_view address);

// stem + extension for n == 0, stem + " (n)" + extension after that.
std::string numbered_file_name(const FileNameParts& parts, unsigned n);

// The file name to number from: the safe name, split, with the data: rule.
FileNameParts download_file_name(std::string_view suggested, std::string_view address);

// What an attempt to take a path answered.
enum class Claim {
  kTaken,   // The path was free and is now ours.
  kExists,  // A file, directory or link of that name exists: try the next number.
};

// Tries base/stem+extension, then base/stem (1)+extension and so on, until
// `claim` takes one. A claim that fails for another reason (an unwritable or
// missing directory) ends the search with its error. An empty base gives the
// file name alone.
Result<std::string> choose_download_path(
    std::string_view base, const FileNameParts& parts,
    const std::function<Result<Claim>(const std::string& path)>& claim);

// Claims a path by creating it as an empty file with O_CREAT | O_EXCL, so two
// downloads of the same name started together never get the same file and
// nothing that exists is overwritten. The download then writes into it.
Result<Claim> create_file_exclusively(const std::string& path);

// choose_download_path with create_file_exclusively.
Result<std::string> reserve_download_path(std::string_view base, std::string_view suggested,
                                          std::string_view address);

}  // namespace qm::app
