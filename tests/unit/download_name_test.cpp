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
    EXPECT_TRUE(path) << (error ? error->message : "");
    path_ = path.get();
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void touch(const std::string& path) {
  std::ofstream(path) << "old";
}

std::string read(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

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

INSTANTIATE_TEST_SUITE_P(Cases, DownloadFileName, testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NumberedFileName, CountsBeforeTheExtension) {
  FileNameParts parts{"archive", ".tar.gz"};
  EXPECT_EQ(numbered_file_name(parts, 0), "archive.tar.gz");
  EXPECT_EQ(numbered_file_name(parts, 1), "archive (1).tar.gz");
  EXPECT_EQ(numbered_file_name(parts, 12), "archive (12).tar.gz");
  EXPECT_EQ(numbered_file_name({"Unknown", ""}, 2), "Unknown (2)");
}

TEST(ReserveDownloadPath, SkipsExistingFilesDirectoriesAndLinks) {
  struct Row {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> directories;
    std::vector<std::string> dangling_links;
    const char* suggested;
    const char* expected;
  } rows[] = {
      {"Free", {}, {}, {}, "report.pdf", "report.pdf"},
      {"TwoTaken", {"report.pdf", "report (1).pdf"}, {}, {}, "report.pdf", "report (2).pdf"},
      {"GapIsReused", {"report.pdf", "report (2).pdf"}, {}, {}, "report.pdf", "report (1).pdf"},
      {"DoubleExtension", {"archive.tar.gz"}, {}, {}, "archive.tar.gz", "archive (1).tar.gz"},
      {"DirectoryCounts", {}, {"report.pdf"}, {}, "report.pdf", "report (1).pdf"},
      {"DanglingLinkCounts", {}, {}, {"report.pdf"}, "report.pdf", "report (1).pdf"},
      {"HostileName", {"passwd"}, {}, {}, "../../passwd", "passwd (1)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    for (const auto& f : row.files) touch(dir / f);
    for (const auto& d : row.directories) fs::create_directory(dir / d);
    for (const auto& l : row.dangling_links) fs::create_symlink(dir / "nowhere", dir / l);

    Result<std::string> path = reserve_download_path(dir.path(), row.suggested, "http://x/");
    ASSERT_TRUE(path.ok()) << path.error().message;
    EXPECT_EQ(path.value(), dir / row.expected);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path.value())));
    EXPECT_EQ(fs::file_size(path.value()), 0u);
    for (const auto& f : row.files) EXPECT_EQ(read(dir / f), "old") << f;
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
  }
}

TEST(ReserveDownloadPath, SameNameTwiceGivesTwoFiles) {
  TempDir dir;
  auto first = reserve_download_path(dir.path(), "report.pdf", "http://x/");
  auto second = reserve_download_path(dir.path() + "/", "report.pdf", "http://x/");
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(first.value(), dir / "report.pdf");
  EXPECT_EQ(second.value(), dir / "report (1).pdf");
}

TEST(ReserveDownloadPath, MissingDirectoryIsAnError) {
  TempDir dir;
  auto path = reserve_download_path(dir / "gone", "report.pdf", "http://x/");
  EXPECT_FALSE(path.ok());
}

TEST(ChooseDownloadPath, EmptyBaseGivesTheNameAlone) {
  std::set<std::string> existing = {"Unknown", "Unknown (1)"};
  std::vector<std::string> asked;
  auto path = choose_download_path("", {"Unknown", ""}, [&](const std::string& p) -> Result<Claim> {
    asked.push_back(p);
    return existing.count(p) ? Claim::kExists : Claim::kTaken;
  });
  ASSERT_TRUE(path.ok());
  EXPECT_EQ(path.value(), "Unknown (2)");
  EXPECT_EQ(asked, (std::vector<std::string>{"Unknown", "Unknown (1)", "Unknown (2)"}));
}

TEST(ChooseDownloadPath, GivesUpWhenEverythingExists) {
  auto path = choose_download_path(
      "/d", {"a", ""}, [](const std::string&) -> Result<Claim> { return Claim::kExists; });
  EXPECT_FALSE(path.ok());
}

TEST(DownloadBaseDirectory, UserDirsEntryElseWorkingDirectory) {
  TempDir config;
  TempDir downloads;
  ASSERT_EQ(g_setenv("XDG_CONFIG_HOME", config.path().c_str(), TRUE), TRUE);
  fs::path cwd = fs::current_path();

  EXPECT_EQ(download_base_directory(), cwd.string()) << "no user-dirs.dirs";

  std::ofstream(config / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << downloads.path() << "\"\n";
  EXPECT_EQ(download_base_directory(), downloads.path());

  std::ofstream(config / "user-dirs.dirs") << "XDG_DESKTOP_DIR=\"/x\"\n";
  EXPECT_EQ(download_base_directory(), cwd.string()) << "no download entry";
  g_unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace qm::app
