/*
 * Checks how the website data directory is chosen, created and tested for writing. The choice
 * takes its inputs as arguments, so its table needs no change to the environment. The tests that
 * create files share a fixture with a temporary root, which is deleted afterwards. In the last
 * table each row creates a directory, arranges an obstacle or none, and then expects
 * prepare_website_data either to leave just the cookie file or to name the path that failed.
 */
#include "app/data_dir.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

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
  // The order is the configured directory, then an absolute xdg path, then home. {} is an unset
  // value and "" a set but empty one, and both are passed over. A configured directory is used as
  // it stands, while the other two get the identifier appended: "/data" becomes
  // "/data/com.example.desktop". A relative xdg path is ignored rather than resolved, so without a
  // home there is no result.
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

// GoogleTest builds a new fixture object for each test, so root_ is different every time and files
// or modes left by one test cannot affect the next.
class DataDirCreateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GErrorPtr error;
    // GLib replaces the X characters to get an unused name and creates the directory. The returned
    // string belongs to the caller, hence the owning pointer.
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
    // ASSERT_EQ cannot be used in a function that returns a value. The struct is zeroed first, so
    // a failed stat reads as mode 0 in addition to the reported failure.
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
  // The umask can only be read by setting it, so the line above sets it to 0 and this one puts it
  // back before anything else is created. With a mask of 022 the parents are expected to have
  // 0755.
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
  // Both rows expect ENOTDIR, although a bare mkdir on an existing file, as in the second row,
  // would report EEXIST.
  const Row rows[] = {
      {"parent is a file", file + "/sub/com.example.desktop"},
      {"directory is a file", file},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Result<void> result = create_data_directory(row.path);
    ASSERT_FALSE(result.ok());
    // The expected text comes from g_strerror too, so the check holds whatever language the system
    // messages are in.
    EXPECT_NE(result.error().message.find(g_strerror(ENOTDIR)), std::string::npos)
        << result.error().message;
  }
}

// Whether the website data can be kept: the cookie file is made private when
// missing, and a place WebKit could not write is named with the reason.
TEST_F(DataDirCreateTest, WebsiteDataThatCannotBeWrittenIsNamed) {
  // Root writes whatever the permission bits say, so those rows only show
  // the fault for other users; a read-only file system stops root as well.
  const bool bits_bind = geteuid() != 0;
  struct Row {
    const char* name;
    std::function<void(const std::string& dir, const std::string& cookies)> arrange;
    bool applies;
    std::string failing;  // "dir", "cookies" or "" when it can be kept
    int error = 0;
  };
  const Row rows[] = {
      {"fresh directory", [](const std::string&, const std::string&) {}, true, ""},
      {"existing cookie file",
       [](const std::string&, const std::string& cookies) {
         // A length of -1 tells GLib that the text ends at its terminating zero.
         ASSERT_TRUE(g_file_set_contents(cookies.c_str(), "kept", -1, nullptr));
       },
       true, ""},
      {"directory in place of the cookie file",
       [](const std::string&, const std::string& cookies) {
         ASSERT_EQ(g_mkdir(cookies.c_str(), 0700), 0);
       },
       true, "cookies", EISDIR},
      {"dangling link in place of the cookie file",
       [](const std::string& dir, const std::string& cookies) {
         // Opening such a link in the ordinary creating way would make its target and seem to
         // work, so this row requires the link to be reported as ENOENT.
         ASSERT_EQ(symlink((dir + "/nowhere").c_str(), cookies.c_str()), 0);
       },
       true, "cookies", ENOENT},
      {"read-only directory",
       [](const std::string& dir, const std::string&) { ASSERT_EQ(g_chmod(dir.c_str(), 0500), 0); },
       bits_bind, "dir", EACCES},
      {"read-only cookie file",
       [](const std::string&, const std::string& cookies) {
         ASSERT_TRUE(g_file_set_contents(cookies.c_str(), "", 0, nullptr));
         // The directory stays writable here, so the error has to name the cookie file and not the
         // directory.
         ASSERT_EQ(g_chmod(cookies.c_str(), 0400), 0);
       },
       bits_bind, "cookies", EACCES},
  };
  // Counts only the rows that run and gives each its own directory, so nothing carries over from
  // one row to the next.
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!row.applies) continue;
    std::string dir = root_ + "/case" + std::to_string(n++);
    std::string cookies = dir + "/cookies";
    ASSERT_TRUE(create_data_directory(dir).ok());
    // An ASSERT inside arrange leaves only the lambda; the failure is recorded and the row carries
    // on.
    row.arrange(dir, cookies);
    Result<void> result = prepare_website_data(dir, cookies);
    // Write permission is given back before an ASSERT below can leave the test, so TearDown can
    // delete whatever the directory holds.
    g_chmod(dir.c_str(), 0700);
    if (row.failing.empty()) {
      ASSERT_TRUE(result.ok()) << result.error().message;
      // One side is a std::string so that the characters are compared; two const char pointers
      // would be compared by address.
      const bool existed = row.name == std::string("existing cookie file");
      // A cookie file made here is private; one that was there keeps its mode.
      if (!existed) {
        // 077 selects the group and other bits, so the owner's own bits are left open.
        EXPECT_EQ(mode_of(cookies) & 077, 0u);
      }
      // The check leaves nothing behind but the cookie file.
      GPtr<GDir, g_dir_close> listing(g_dir_open(dir.c_str(), 0, nullptr));
      ASSERT_TRUE(listing);
      std::vector<std::string> names;
      while (const char* name = g_dir_read_name(listing.get())) names.emplace_back(name);
      // g_dir_read_name leaves out "." and "..", and with a single expected name the order of the
      // listing does not matter.
      EXPECT_EQ(names, std::vector<std::string>{"cookies"});
      gchar* contents = nullptr;
      ASSERT_TRUE(g_file_get_contents(cookies.c_str(), &contents, nullptr, nullptr));
      GCharPtr owned(contents);
      // "kept" shows that trying the file for writing did not truncate it.
      EXPECT_STREQ(contents, existed ? "kept" : "");
    } else {
      ASSERT_FALSE(result.ok());
      const std::string& path = row.failing == "dir" ? dir : cookies;
      EXPECT_EQ(result.error().message, path + ": " + g_strerror(row.error));
    }
  }
}

}  // namespace
}  // namespace qm::app
