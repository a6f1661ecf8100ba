#include "app/data_dir.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/glib_ptr.h"

namespace qm::app {
namespace {

using Opt = std::optional<std::string_view>;

TEST(DataDirTest, DirectoryRule) {
  struct Row {
    const char* name;
    Opt configured;
    Opt xdg;
    Opt home;
    std::optional<std::string> expected;
  };
  const Row rows[] = {
      {"xdg data home", {}, "/data", "/home/u", "/data/com.example.desktop"},
      {"configured wins", "/custom", "/data", "/home/u", "/custom"},
      {"xdg unset", {}, {}, "/home/u", "/home/u/.local/share/com.example.desktop"},
      {"xdg empty", {}, "", "/home/u", "/home/u/.local/share/com.example.desktop"},
      {"xdg relative", {}, "data", "/home/u", "/home/u/.local/share/com.example.desktop"},
      {"xdg relative dot", {}, "./data", "/home/u", "/home/u/.local/share/com.example.desktop"},
      {"xdg relative without home", {}, "data", {}, std::nullopt},
      {"no home", {}, {}, {}, std::nullopt},
      {"empty home", {}, {}, "", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(website_data_directory(row.configured, row.xdg, row.home, "com.example.desktop"),
              row.expected);
  }
}

class DataDirCreateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GErrorPtr error;
    GCharPtr dir(g_dir_make_tmp("qm-data-dir-XXXXXX", out(error)));
    ASSERT_TRUE(dir) << error->message;
    root_ = dir.get();
  }
  void TearDown() override {
    std::string command = "rm -rf '" + root_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  static mode_t mode_of(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(g_stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
  }
  std::string root_;
};

TEST_F(DataDirCreateTest, MakesMissingParentsAndAPrivateDirectory) {
  std::string path = root_ + "/a/b/com.example.desktop";
  ASSERT_TRUE(create_data_directory(path).ok());
  EXPECT_TRUE(g_file_test(path.c_str(), G_FILE_TEST_IS_DIR));
  EXPECT_EQ(mode_of(path), 0700u);
  // Parents are shared with other programs and keep the ordinary mode.
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(mode_of(root_ + "/a/b"), 0777u & ~mask);
  // A second start finds it and succeeds.
  EXPECT_TRUE(create_data_directory(path).ok());
}

TEST_F(DataDirCreateTest, FailureCarriesTheSystemError) {
  std::string file = root_ + "/plain-file";
  ASSERT_TRUE(g_file_set_contents(file.c_str(), "x", 1, nullptr));
  struct Row {
    const char* name;
    std::string path;
  };
  const Row rows[] = {
      {"parent is a file", file + "/sub/com.example.desktop"},
      {"directory is a file", file},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Result<void> result = create_data_directory(row.path);
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().message.find(g_strerror(ENOTDIR)), std::string::npos)
        << result.error().message;
  }
}

}  // namespace
}  // namespace qm::app
