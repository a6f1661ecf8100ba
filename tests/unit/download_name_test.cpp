/*
 * Follows a suggested download name until its files are claimed on disk. The name is split into
 * stem and extension, then numbered and shortened to the file system's limit, and then claimed
 * together with the partial and backup files that belong to it. If one file of that set is already
 * there, the next number is tried. Tables check the text steps on strings alone, and the disk
 * tests work in temporary directories. The empty files of a claim act as placeholders, which
 * remove_unused_claims clears away afterwards.
 */
#include "app/download_name.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/glib_ptr.h"
#include "app/user_dirs.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;

// A fresh directory removed with everything in it when the test ends.
class TempDir {
 public:
  TempDir() {
    GErrorPtr error;
    GCharPtr path(g_dir_make_tmp("qm-download-XXXXXX", out(error)));
    // A constructor cannot use ASSERT, so a failure is only recorded here. The error is tested
    // before its message is read because it may be null.
    EXPECT_TRUE(path) << (error ? error->message : "");
    path_ = path.get();
  }
  ~TempDir() {
    std::error_code ignored;
    // The error_code overload reports failure without throwing, which matters in a destructor.
    // remove_all deletes symbolic links themselves and does not follow them, so a link to a file
    // in another directory leaves that file alone.
    fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  // Joins plain text, so a name may contain slashes, as in "a/b/Downloads", and the result can be
  // passed on as a std::string.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void touch(const std::string& path) {
  // The content lets later checks tell a file that was there before from an empty claim. The
  // temporary stream is closed at the end of the statement, so the text is on file when the
  // function returns.
  std::ofstream(path) << "old";
}

std::string read(const std::string& path) {
  // A file that cannot be opened reads as "", the same as an empty one.
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to be in the namespace of
// FileNameParts. That is why the unnamed namespace is closed above and opened again below.
void PrintTo(const FileNameParts& parts, std::ostream* os) {
  *os << "{\"" << parts.stem << "\", \"" << parts.extension << "\"}";
}

namespace {

struct NameCase {
  const char* name;
  const char* suggested;
  const char* address;
  FileNameParts expected;
};

class DownloadFileName : public testing::TestWithParam<NameCase> {};

TEST_P(DownloadFileName, SplitsAndAppliesRules) {
  const NameCase& c = GetParam();
  EXPECT_EQ(download_file_name(c.suggested, c.address), c.expected);
}

// Only the part after the last slash counts, and control characters go before the dots are judged:
// ".\n." turns into ".." and so gives "Unknown". The split is at the first dot, so
// "archive.tar.gz" has the extension ".tar.gz" and ".bashrc" has an empty stem. With a data:
// address, a stem that merely repeats the address, such as "plain,hello", is replaced by "Unknown"
// while its extension stays. "plain" without a comma is kept, and so is the same text under an
// http address.
const NameCase kNameCases[] = {
    {"PlainWithExtension", "report.pdf", "http://127.0.0.1/r", {"report", ".pdf"}},
    {"SplitAtFirstDot", "archive.tar.gz", "http://127.0.0.1/a", {"archive", ".tar.gz"}},
    {"NoDot", "README", "http://127.0.0.1/a", {"README", ""}},
    {"LeadingDot", ".bashrc", "http://127.0.0.1/a", {"", ".bashrc"}},
    {"DataAddressSubtypeStem", "plain,hello", "data:text/plain,hello", {"Unknown", ""}},
    {"DataAddressKeepsExtension", "plain,hello.txt", "data:text/plain,hello", {"Unknown", ".txt"}},
    {"DataAddressRealName", "notes.txt", "data:text/plain,hello", {"notes", ".txt"}},
    {"DataAddressNeedsComma", "plain", "data:text/plain,hello", {"plain", ""}},
    {"DataAddressWithoutSlash", "plain,x", "data:,plain", {"plain,x", ""}},
    {"DataAddressWithParameters",
     "plain;charset=utf-8,hi",
     "data:text/plain;charset=utf-8,hi",
     {"Unknown", ""}},
    {"SubtypeStemOnOtherAddress",
     "plain,hello",
     "http://127.0.0.1/plain,hello",
     {"plain,hello", ""}},
    // The suggested name is outside input: none of these may leave the
    // download directory.
    {"ParentDirectories", "../../etc/passwd", "http://127.0.0.1/a", {"passwd", ""}},
    {"AbsolutePath", "/tmp/evil.sh", "http://127.0.0.1/a", {"evil", ".sh"}},
    {"TrailingSlash", "dir/", "http://127.0.0.1/a", {"Unknown", ""}},
    {"DotDot", "..", "http://127.0.0.1/a", {"Unknown", ""}},
    {"OnlyDots", "....", "http://127.0.0.1/a", {"Unknown", ""}},
    {"SlashDotDot", "a/..", "http://127.0.0.1/a", {"Unknown", ""}},
    {"Empty", "", "http://127.0.0.1/a", {"Unknown", ""}},
    {"ControlCharacters", "a\nb\tc\x7f.txt", "http://127.0.0.1/a", {"abc", ".txt"}},
    {"OnlyControlCharacters", "\r\n", "http://127.0.0.1/a", {"Unknown", ""}},
    {"ControlCharactersAroundDots", ".\n.", "http://127.0.0.1/a", {"Unknown", ""}},
    {"BackslashIsAFileNameCharacter", "..\\x", "http://127.0.0.1/a", {"", "..\\x"}},
};

// The row names become test names, so they have to be unique and made of letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P(Cases, DownloadFileName, testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NumberedFileName, CountsBeforeTheExtension) {
  FileNameParts parts{"archive", ".tar.gz"};
  // Number 0 stands for the name without any number; counting in the visible name starts at 1.
  EXPECT_EQ(numbered_file_name(parts, 0), "archive.tar.gz");
  EXPECT_EQ(numbered_file_name(parts, 1), "archive (1).tar.gz");
  EXPECT_EQ(numbered_file_name(parts, 12), "archive (12).tar.gz");
  EXPECT_EQ(numbered_file_name({"Unknown", ""}, 2), "Unknown (2)");
}

// name_max is the limit for the longest file of the set, not for the expected name, which
// therefore has to be shorter by the backup suffix.
struct FitCase {
  const char* name;
  FileNameParts parts;
  unsigned n;
  size_t name_max;
  std::string expected;
};

// Without this GoogleTest would print the object as raw bytes in its messages.
void PrintTo(const FitCase& c, std::ostream* os) {
  *os << c.name;
}

class FittedFileName : public testing::TestWithParam<FitCase> {};

// Take 50 times "a" with ".pdf", number 1 and a limit of 40. The backup suffix takes 12 bytes, the
// extension 4 and " (1)" another 4, which leaves 20 for the stem. With "é" and a limit of 41 there
// are 25 bytes for the stem; 12 characters use 24 of them and the last byte stays unused.
TEST_P(FittedFileName, KeepsTheWholeFileSetWithinTheLimit) {
  const FitCase& c = GetParam();
  // The stem is cut before the extension. If the extension is too long, as with "a", 30 times "b"
  // and ".gz", only ".gz" is kept whole: 28 - 3 leaves 25 bytes, which hold "a." and 23 times "b".
  // If that does not help either, the end of the whole name is cut, so "report.pdf" with 2 bytes
  // to spare gives "re".
  std::string name = fitted_file_name(c.parts, c.n, c.name_max);
  EXPECT_EQ(name, c.expected);
  // An empty result means that no name fits: with a limit of 14 only 2 bytes remain, and " (1)"
  // alone needs 4.
  if (!name.empty()) {
    EXPECT_LE(name.size() + kBackupSuffix.size(), c.name_max);
    EXPECT_TRUE(g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr));
  }
}

// The count is in pieces, not bytes: 12 times "é" is 24 bytes long in UTF-8.
std::string repeat(std::string_view piece, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += piece;
  return text;
}

// With a limit of 40 bytes the longest file, "<name>.wkdownload~", leaves
// 28 bytes for the name, less its numbering.
const FitCase kFitCases[] = {
    {"Fits", {"report", ".pdf"}, 0, 40, "report.pdf"},
    {"FitsNumbered", {"report", ".pdf"}, 3, 40, "report (3).pdf"},
    {"ExactlyFits", {repeat("a", 24), ".pdf"}, 0, 40, repeat("a", 24) + ".pdf"},
    {"OneByteOver", {repeat("a", 25), ".pdf"}, 0, 40, repeat("a", 24) + ".pdf"},
    {"NumberingShortensMore", {repeat("a", 50), ".pdf"}, 1, 40, repeat("a", 20) + " (1).pdf"},
    {"KeepsDoubleExtension", {repeat("a", 50), ".tar.gz"}, 0, 40, repeat("a", 21) + ".tar.gz"},
    // 25 bytes of stem would cut the 13th "é" in two.
    {"TwoByteCharacters", {repeat("é", 20), ".pdf"}, 0, 41, repeat("é", 12) + ".pdf"},
    {"ThreeByteCharacters", {repeat("€", 10), ".pdf"}, 0, 42, repeat("€", 8) + ".pdf"},
    {"FourByteCharacters", {repeat("𝄞", 10), ""}, 0, 43, repeat("𝄞", 7)},
    // An extension that leaves no stem is read from the last "." instead.
    {"LongFirstExtensionKeepsLastOne",
     {"a", "." + repeat("b", 30) + ".gz"},
     0,
     40,
     "a." + repeat("b", 23) + ".gz"},
    // And with no usable extension the whole name is the stem.
    {"ExtensionOnlyDot", {"a", "." + repeat("b", 40)}, 0, 40, "a." + repeat("b", 26)},
    {"LeadingDotName", {"", "." + repeat("c", 40)}, 0, 40, "." + repeat("c", 27)},
    {"ExtensionLeavingOneByte", {"abc", "." + repeat("d", 26)}, 0, 40, "a." + repeat("d", 26)},
    {"TinyLimit", {"report", ".pdf"}, 0, 14, "re"},
    {"NumberingAloneTooLong", {"report", ".pdf"}, 1, 14, ""},
    // The name that used to be lost: 250 bytes and ".bin" in a 255-byte
    // file system.
    {"LongNameIn255", {repeat("L", 250), ".bin"}, 0, 255, repeat("L", 239) + ".bin"},
    {"LongNameIn255Numbered", {repeat("L", 250), ".bin"}, 12, 255, repeat("L", 234) + " (12).bin"},
};

INSTANTIATE_TEST_SUITE_P(Cases, FittedFileName, testing::ValuesIn(kFitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every name in `dir`, links and directories included.
std::set<std::string> listing(const TempDir& dir) {
  // A directory is read in no particular order, so a set is used to make two listings comparable.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    names.insert(entry.path().filename().string());
  return names;
}

TEST(ReserveDownloadPath, ClaimsAFreshFileSetPastExistingFilesDirectoriesAndLinks) {
  // Every row has a victim file outside the download directory; links to
  // it stand where WebKit would otherwise write.
  struct Row {
    const char* name;
    // The four lists name what is put into the download directory before the call. Dangling links
    // point to a name that does not exist and victim links to a file with content, so a write
    // through either would leave a trace outside the directory.
    std::vector<std::string> files;
    std::vector<std::string> directories;
    std::vector<std::string> dangling_links;
    std::vector<std::string> victim_links;
    std::string suggested;
    // The first number whose whole set is free wins. In "NumberedPartialTaken", number 0 is
    // blocked by the file itself, 1 by a backup and 2 by a directory at the partial name, so the
    // result is "trap (3).bin".
    std::string expected;
  } rows[] = {
      {"Free", {}, {}, {}, {}, "report.pdf", "report.pdf"},
      {"TwoTaken", {"report.pdf", "report (1).pdf"}, {}, {}, {}, "report.pdf", "report (2).pdf"},
      {"GapIsReused", {"report.pdf", "report (2).pdf"}, {}, {}, {}, "report.pdf", "report (1).pdf"},
      {"DoubleExtension", {"archive.tar.gz"}, {}, {}, {}, "archive.tar.gz", "archive (1).tar.gz"},
      {"DirectoryCounts", {}, {"report.pdf"}, {}, {}, "report.pdf", "report (1).pdf"},
      {"DanglingLinkCounts", {}, {}, {"report.pdf"}, {}, "report.pdf", "report (1).pdf"},
      {"LinkToVictimCounts", {}, {}, {}, {"report.pdf"}, "report.pdf", "report (1).pdf"},
      {"HostileName", {"passwd"}, {}, {}, {}, "../../passwd", "passwd (1)"},
      // The partial file and its backup count as much as the name itself.
      {"PartialIsLinkToVictim", {}, {}, {}, {"trap.bin.wkdownload"}, "trap.bin", "trap (1).bin"},
      {"PartialIsDanglingLink", {}, {}, {"trap.bin.wkdownload"}, {}, "trap.bin", "trap (1).bin"},
      {"PartialIsDirectory", {}, {"trap.bin.wkdownload"}, {}, {}, "trap.bin", "trap (1).bin"},
      {"PartialIsFile", {"trap.bin.wkdownload"}, {}, {}, {}, "trap.bin", "trap (1).bin"},
      {"BackupIsFile", {"trap.bin.wkdownload~"}, {}, {}, {}, "trap.bin", "trap (1).bin"},
      {"BackupIsLinkToVictim", {}, {}, {}, {"trap.bin.wkdownload~"}, "trap.bin", "trap (1).bin"},
      {"NumberedPartialTaken",
       {"trap.bin", "trap (1).bin.wkdownload~"},
       {"trap (2).bin.wkdownload"},
       {},
       {},
       "trap.bin",
       "trap (3).bin"},
      {"LongNameIsShortened", {}, {}, {}, {}, repeat("L", 250) + ".bin", repeat("L", 239) + ".bin"},
      {"LongerThanTheLimit", {}, {}, {}, {}, repeat("L", 300) + ".bin", repeat("L", 239) + ".bin"},
      {"ShortenedNameTaken",
       {repeat("L", 239) + ".bin"},
       {},
       {},
       {},
       repeat("L", 250) + ".bin",
       repeat("L", 235) + " (1).bin"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir outside;
    std::string victim = outside / "victim";
    touch(victim);
    TempDir dir;
    // The expected lengths depend on this: 255 - 12 - 4 for ".bin" leaves 239 bytes of stem, and "
    // (1)" brings that down to 235.
    ASSERT_EQ(file_name_limit(dir.path()), 255u) << "the rows assume a 255-byte limit";
    for (const auto& f : row.files) touch(dir / f);
    for (const auto& d : row.directories) fs::create_directory(dir / d);
    for (const auto& l : row.dangling_links) fs::create_symlink(outside / "nowhere", dir / l);
    for (const auto& l : row.victim_links) fs::create_symlink(victim, dir / l);
    // Taken after the scene is set and before the call, so that any difference afterwards is the
    // work of the claim.
    std::set<std::string> before = listing(dir);

    Result<std::string> path = reserve_download_path(dir.path(), row.suggested, "http://x/");
    ASSERT_TRUE(path.ok()) << path.error().message;
    EXPECT_EQ(path.value(), dir / row.expected);

    // Exactly the claimed set was added, each an empty regular file, and
    // nothing that was there changed.
    std::set<std::string> expected = before;
    for (const std::string& file : download_file_set(row.expected)) {
      expected.insert(file);
      // symlink_status looks at the entry itself, so a link that leads to a regular file would not
      // pass.
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / file))) << file;
      EXPECT_EQ(fs::file_size(dir / file), 0u) << file;
    }
    // Comparing the full listing also catches files left over from numbers that were tried and
    // given up, such as half of a claimed set.
    EXPECT_EQ(listing(dir), expected);
    for (const auto& f : row.files) EXPECT_EQ(read(dir / f), "old") << f;
    EXPECT_EQ(read(victim), "old");
    // Creating a file through a dangling link would have brought its target into being.
    EXPECT_FALSE(fs::exists(fs::symlink_status(outside / "nowhere")));
  }
}

// A claim is removed only while it is still an empty regular file. The destination has an extra
// rule: keep_destination spares it even when empty, because a finished download may have no bytes.
// Without that flag it goes if empty and stays if something was written.
TEST(RemoveUnusedClaims, RemovesOnlyEmptyClaimsLeftBehind) {
  struct Row {
    const char* name;
    bool keep_destination;
    std::string destination;  // Written into "report.pdf" after the claim; "" leaves it empty.
    bool backup_replaced;     // "report.pdf.wkdownload~" replaced by a directory.
    std::set<std::string> left;
  } rows[] = {
      {"FailedLeavesNothing", false, "", false, {}},
      {"FinishedKeepsEmptyDownload", true, "", false, {"report.pdf"}},
      {"FinishedKeepsDownload", true, "data", false, {"report.pdf"}},
      {"WrittenDestinationStays", false, "data", false, {"report.pdf"}},
      {"OtherKindOfFileStays", false, "", true, {"report.pdf.wkdownload~"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    // Creates the whole set as empty files, so the partial and backup files exist in each row
    // until the clean-up.
    ASSERT_TRUE(claim_download_files(dir / "report.pdf").ok());
    // The stream is a temporary and closes here, so the data counts towards the file size before
    // the clean-up looks at it.
    if (!row.destination.empty()) std::ofstream(dir / "report.pdf") << row.destination;
    if (row.backup_replaced) {
      fs::remove(dir / "report.pdf.wkdownload~");
      fs::create_directory(dir / "report.pdf.wkdownload~");
    }
    remove_unused_claims(dir / "report.pdf", row.keep_destination);
    EXPECT_EQ(listing(dir), row.left);
  }
}

TEST(ReserveDownloadPath, SameNameTwiceGivesTwoFiles) {
  TempDir dir;
  auto first = reserve_download_path(dir.path(), "report.pdf", "http://x/");
  // No data has been written for the first download; its empty claim alone makes the name taken.
  // The trailing slash on the directory must not lead to a doubled slash in the returned path.
  auto second = reserve_download_path(dir.path() + "/", "report.pdf", "http://x/");
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(first.value(), dir / "report.pdf");
  EXPECT_EQ(second.value(), dir / "report (1).pdf");
}

TEST(ReserveDownloadPath, MissingDirectoryIsAnError) {
  TempDir dir;
  // "gone" was not created, so the claim has nowhere to put its files and must fail instead of
  // making the directory.
  auto path = reserve_download_path(dir / "gone", "report.pdf", "http://x/");
  EXPECT_FALSE(path.ok());
}

TEST(ChooseDownloadPath, EmptyBaseGivesTheNameAlone) {
  std::set<std::string> existing = {"Unknown", "Unknown (1)"};
  std::vector<std::string> asked;
  // The callback stands in for the disk. kExists sends the search on to the next number, and
  // kTaken means that this call has just claimed the name, which ends the search.
  auto path = choose_download_path("", {"Unknown", ""}, kDefaultNameMax,
                                   [&](const std::string& p) -> Result<Claim> {
                                     asked.push_back(p);
                                     return existing.count(p) ? Claim::kExists : Claim::kTaken;
                                   });
  ASSERT_TRUE(path.ok());
  EXPECT_EQ(path.value(), "Unknown (2)");
  // The recorded paths show that numbers are tried in order from 0, each once, that nothing is
  // asked after success, and that an empty base adds no leading slash.
  EXPECT_EQ(asked, (std::vector<std::string>{"Unknown", "Unknown (1)", "Unknown (2)"}));
}

TEST(ChooseDownloadPath, GivesUpWhenEverythingExists) {
  // The callback refuses every name, so this test can only finish if the search has an upper
  // bound.
  auto path =
      choose_download_path("/d", {"a", ""}, kDefaultNameMax,
                           [](const std::string&) -> Result<Claim> { return Claim::kExists; });
  EXPECT_FALSE(path.ok());
}

TEST(DownloadDirectory, UserDirsEntryElseWorkingDirectory) {
  TempDir config;
  TempDir downloads;
  // The variable applies to the whole process, so it is removed again at the end of the test.
  // Pointing it at an empty directory keeps the user's own user-dirs.dirs out of the result.
  ASSERT_EQ(g_setenv("XDG_CONFIG_HOME", config.path().c_str(), TRUE), TRUE);
  fs::path cwd = fs::current_path();

  // The second member is true only when the directory came from an entry in user-dirs.dirs, and
  // false when the working directory took its place.
  EXPECT_EQ(download_directory(), (DownloadDirectory{cwd.string(), false})) << "no user-dirs.dirs";

  std::ofstream(config / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << downloads.path() << "\"\n";
  EXPECT_EQ(download_directory(), (DownloadDirectory{downloads.path(), true}));

  // Opening the stream again truncates the file, so the download entry written before is gone. The
  // changed result also shows that the file is read anew and not remembered.
  std::ofstream(config / "user-dirs.dirs") << "XDG_DESKTOP_DIR=\"/x\"\n";
  EXPECT_EQ(download_directory(), (DownloadDirectory{cwd.string(), false})) << "no download entry";
  g_unsetenv("XDG_CONFIG_HOME");
}

// Uses lstat and keeps the file type bits, so a link is seen as a link and the S_IS macros can be
// applied to the result.
mode_t mode_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode;
}

TEST(MakeDownloadDirectory, MakesOnlyWhatIsMissingAndLeavesWhatExists) {
  TempDir dir;
  // A missing folder and its missing parent are made, for the user alone,
  // and a download then lands there.
  ASSERT_TRUE(make_download_directory(dir / "a/b/Downloads").ok());
  for (const char* made : {"a", "a/b", "a/b/Downloads"}) {
    SCOPED_TRACE(made);
    EXPECT_TRUE(S_ISDIR(mode_of(dir / made)));
    // 07777 takes in the set-user, set-group and sticky bits too, so none of those may be set
    // either.
    EXPECT_EQ(mode_of(dir / made) & 07777, 0700u);
  }
  EXPECT_TRUE(reserve_download_path(dir / "a/b/Downloads", "r.pdf", "http://x/").ok());

  // An existing folder keeps its mode; again is no error.
  ::mkdir((dir / "open").c_str(), 0755);
  ::chmod((dir / "open").c_str(), 0755);
  ASSERT_TRUE(make_download_directory(dir / "open").ok());
  // The chmod after mkdir makes 0755 exact whatever the umask is, so a different mode here would
  // come from make_download_directory.
  EXPECT_EQ(mode_of(dir / "open") & 07777, 0755u);

  // A file, or a link to nowhere, at the path stays what it is; the
  // download then fails at its claim, as it did before.
  touch(dir / "file");
  // Success here does not promise a usable directory, only that there was nothing to make; callers
  // learn of the obstacle from reserve_download_path.
  ASSERT_TRUE(make_download_directory(dir / "file").ok());
  EXPECT_TRUE(S_ISREG(mode_of(dir / "file")));
  EXPECT_FALSE(reserve_download_path(dir / "file", "r.pdf", "http://x/").ok());
  fs::create_symlink(dir / "elsewhere", dir / "link");
  ASSERT_TRUE(make_download_directory(dir / "link").ok());
  EXPECT_TRUE(S_ISLNK(mode_of(dir / "link")));
  // exists follows links, but this path is the link's target itself, which must not have been
  // created through the link.
  EXPECT_FALSE(fs::exists(dir / "elsewhere"));

  // Below a file nothing is made, and the download fails at its claim.
  EXPECT_TRUE(make_download_directory(dir / "file/Downloads").ok());
  EXPECT_TRUE(S_ISREG(mode_of(dir / "file")));
  EXPECT_FALSE(reserve_download_path(dir / "file/Downloads", "r.pdf", "http://x/").ok());
}

}  // namespace
}  // namespace qm::app
