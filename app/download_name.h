// Where a download is saved: the file name taken from the suggested name,
// the data: address rule, the " (n)" numbering that never reuses the name of
// an existing file, directory or link, the shortening that keeps every file
// a download needs within the file system's name limit, and the claim of
// those files.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

// WebKitGTK (2.50, through GLib's g_file_replace) writes a download into
// "<name>.wkdownload" beside the destination and renames it onto "<name>"
// when it is complete. Because the program claims that companion first,
// GLib finds it existing and keeps a backup of it as "<name>.wkdownload~"
// (unlinking whatever had that name, then hard-linking the companion
// there). Every one of these names is claimed before the download starts.
inline constexpr std::string_view kPartialSuffix = ".wkdownload";
inline constexpr std::string_view kBackupSuffix = ".wkdownload~";

// The file names one download of `name` touches in its directory: the name
// itself, the partial file and the partial file's backup, in that order.
std::vector<std::string> download_file_set(const std::string& name);

// Used when the directory does not say how long a file name may be.
inline constexpr size_t kDefaultNameMax = 255;

// The name for candidate `n`, shortened so that the longest file of its set
// (the backup) has at most `name_max` bytes. Only the stem is shortened, at
// a UTF-8 character boundary, so the extension and the numbering stay. An
// extension that leaves no room for one stem byte is not a type the desktop
// knows (the split is at the first ".", so "a.<250 bytes>" has a 250-byte
// extension): the name is split at its last "." instead, and if that
// extension is still too long, the whole name is shortened as a stem with
// no extension. A name never costs the download. Gives an empty string when
// even the numbering alone cannot fit.
std::string fitted_file_name(const FileNameParts& parts, unsigned n, size_t name_max);

// The longest file name the directory takes (pathconf _PC_NAME_MAX), or
// kDefaultNameMax when it does not say. An empty directory means ".".
size_t file_name_limit(const std::string& directory);

// What an attempt to take a path answered.
enum class Claim {
  kTaken,   // The path was free and is now ours.
  kExists,  // A file, directory or link of that name exists: try the next number.
};

// Tries base/stem+extension, then base/stem (1)+extension and so on, each
// fitted to `name_max`, until `claim` takes one. A claim that fails for
// another reason (an unwritable or missing directory) ends the search with
// its error. An empty base gives the file name alone.
Result<std::string> choose_download_path(
    std::string_view base, const FileNameParts& parts, size_t name_max,
    const std::function<Result<Claim>(const std::string& path)>& claim);

// Claims a path by creating it as an empty file with O_CREAT | O_EXCL |
// O_NOFOLLOW, so two downloads of the same name started together never get
// the same file, nothing that exists is overwritten and no link is followed.
Result<Claim> create_file_exclusively(const std::string& path);

// Claims every path of download_file_set(path) with create_file_exclusively.
// If one of them exists, or a claim fails, the files claimed so far are
// removed again, so a partly taken set leaves nothing behind.
Result<Claim> claim_download_files(const std::string& path);

// Removes those files of download_file_set(path) that are still empty
// regular files (the claims nobody wrote into); `keep_destination` spares
// "<name>" itself, which is the finished download even when it is empty.
void remove_unused_claims(const std::string& path, bool keep_destination);

// choose_download_path with claim_download_files and the directory's name
// limit: the path of "<name>", whose whole file set is now ours.
Result<std::string> reserve_download_path(std::string_view base, std::string_view suggested,
                                          std::string_view address);

}  // namespace qm::app
