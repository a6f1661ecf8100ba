/*
 * Checks that a window's size and maximized flag survive being saved and that anything doubtful on
 * disk is ignored. Formatting and parsing are tested on strings first; the file tests then add
 * what surrounds them: directory and file modes, replacement of an older file, size limits, links
 * and special files. The file tests work below a temporary root that the fixture removes as a
 * whole. Reading and writing report failure through their result, so most checks simply test
 * whether there is a value.
 */
#include "app/window_state.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "app/glib_ptr.h"

namespace qm::app {
namespace {

// Parsing is all or nothing: version 1, both sizes from 1 to 32767 and a true or false flag must
// be there, or no state comes back. No field is filled in with a default.
TEST(WindowStateParse, TakesOnlyWellFormedStates) {
  struct Row {
    const char* name;
    std::string text;
    std::optional<SavedWindowState> expected;  // nothing: ignored
  };
  // Puts the group header in front, so that the rows show just the keys; the row for another group
  // spells out its own header.
  auto file = [](const std::string& body) { return "[Window]\n" + body; };
  // The garbage row gives its length of 11 because the bytes contain NULs. The last row holds a
  // valid state and a long comment, so its length is the reason for refusing it.
  const Row rows[] = {
      {"normal", file("version=1\nwidth=900\nheight=600\nmaximized=false\n"),
       SavedWindowState{900, 600, false}},
      {"maximized", file("version=1\nwidth=1000\nheight=700\nmaximized=true\n"),
       SavedWindowState{1000, 700, true}},
      {"largest size", file("version=1\nwidth=32767\nheight=32767\nmaximized=false\n"),
       SavedWindowState{32767, 32767, false}},
      {"another version", file("version=2\nwidth=900\nheight=600\nmaximized=false\n"), {}},
      {"no version", file("width=900\nheight=600\nmaximized=false\n"), {}},
      {"zero width", file("version=1\nwidth=0\nheight=600\nmaximized=false\n"), {}},
      {"negative height", file("version=1\nwidth=900\nheight=-600\nmaximized=false\n"), {}},
      {"huge size", file("version=1\nwidth=100000\nheight=100000\nmaximized=false\n"), {}},
      {"beyond 64 bits",
       file("version=1\nwidth=99999999999999999999999\nheight=600\nmaximized=false\n"),
       {}},
      {"not a whole number", file("version=1\nwidth=900.5\nheight=600\nmaximized=false\n"), {}},
      {"number with a unit", file("version=1\nwidth=900px\nheight=600\nmaximized=false\n"), {}},
      {"no height", file("version=1\nwidth=900\nmaximized=false\n"), {}},
      {"maximized not a boolean", file("version=1\nwidth=900\nheight=600\nmaximized=2\n"), {}},
      {"no maximized flag", file("version=1\nwidth=900\nheight=600\n"), {}},
      {"another group", "[Other]\nversion=1\nwidth=900\nheight=600\nmaximized=false\n", {}},
      {"garbage", std::string("\x89PNG\r\n\x1a\n\0\0\xff", 11), {}},
      {"empty", "", {}},
      {"over the size limit",
       file("version=1\nwidth=900\nheight=600\nmaximized=false\n#" +
            std::string(kWindowStateFileLimit, 'x') + "\n"),
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto parsed = parse_window_state(row.text);
    if (row.expected) {
      ASSERT_TRUE(parsed) << parsed.error().message;
      EXPECT_EQ(parsed.value(), *row.expected);
    } else {
      EXPECT_FALSE(parsed);
    }
  }
}

// The second state uses the smallest and the largest accepted size, so the writer and the parser
// have to agree on both ends of the range.
TEST(WindowStateParse, ReadsWhatItWrites) {
  for (const SavedWindowState& state :
       {SavedWindowState{900, 600, false}, SavedWindowState{1, 32767, true}}) {
    auto parsed = parse_window_state(format_window_state(state));
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ(parsed.value(), state);
  }
}

// Provides a temporary root and, below it, a state directory that does not exist yet. Tests that
// place their own files there must create it first; the writing test leaves that to the code under
// test.
class WindowStateFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GError* raw = nullptr;
    root_.reset(g_dir_make_tmp("qm-window-state-XXXXXX", &raw));
    // Takes ownership only after the call, because GLib fills in the raw pointer during it.
    GErrorPtr error(raw);
    ASSERT_TRUE(root_) << (error ? error->message : "");
    dir_ = std::string(root_.get()) + "/state/com.example.app";
    path_ = dir_ + "/" + kWindowStateFileName;
  }
  void TearDown() override {
    // TearDown runs even when SetUp failed, and then there is no root to remove.
    if (root_) {
      const std::string command = "rm -rf '" + std::string(root_.get()) + "'";
      EXPECT_EQ(std::system(command.c_str()), 0);
    }
  }
  static void put(const std::string& path, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the text is on file when this
    // returns. It opens through links, so a link left at the path would have its target
    // overwritten.
    std::ofstream(path, std::ios::binary) << text;
  }
  // A good state followed by a comment, `size` bytes in all.
  static std::string padded(std::size_t size) {
    // The comment sign hides the filler from the parser. The size must exceed the length of the
    // state itself, or resizing would cut into it; one byte is kept back for the final line break.
    std::string text = format_window_state({900, 600, false}) + "#";
    text.resize(size - 1, 'x');
    return text + "\n";
  }
  static std::string contents(const std::string& path) {
    gchar* text = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &text, &length, nullptr)) return {};
    GCharPtr owned(text);
    return std::string(text, length);
  }
  static mode_t mode_of(const std::string& path) {
    // lstat describes a link itself and not its target, which lets a test tell a replaced link
    // from one that is still there.
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode;
  }

  GCharPtr root_;
  std::string dir_, path_;
};

// The first read must come before any write, while the directories are still absent.
TEST_F(WindowStateFileTest, WritesAFileItReadsBack) {
  // A missing file is ignored.
  EXPECT_FALSE(read_window_state_file(path_));

  ASSERT_TRUE(write_window_state_file(dir_, {900, 600, false}));
  // The directories made on the way are the owner's only.
  EXPECT_EQ(mode_of(dir_) & 0777, 0700u);
  // The parent directory is checked too, since the write had to create both levels.
  EXPECT_EQ(mode_of(std::string(root_.get()) + "/state") & 0777, 0700u);
  EXPECT_EQ(mode_of(path_) & 0777, 0600u);
  auto read = read_window_state_file(path_);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read.value(), (SavedWindowState{900, 600, false}));

  // A second write replaces the first and leaves no temporary file behind.
  ASSERT_TRUE(write_window_state_file(dir_, {1000, 700, true}));
  // Differs from the first state in all three fields, so an old value left behind would show.
  EXPECT_EQ(read_window_state_file(path_).value(), (SavedWindowState{1000, 700, true}));
  GDir* listing = g_dir_open(dir_.c_str(), 0, nullptr);
  ASSERT_NE(listing, nullptr);
  int entries = 0;
  while (g_dir_read_name(listing) != nullptr) ++entries;
  g_dir_close(listing);
  // g_dir_read_name leaves out the dot entries, so the one name counted is the state file.
  EXPECT_EQ(entries, 1);
}

// Each row but the directory and FIFO involves a readable, valid state at its start, so the
// refusal has to come from the kind of file or its size.
TEST_F(WindowStateFileTest, IgnoresWhatIsNotAPlainSmallFile) {
  ASSERT_EQ(g_mkdir_with_parents(dir_.c_str(), 0700), 0);
  const std::string good = std::string(root_.get()) + "/good";
  put(good, format_window_state({900, 600, false}));

  struct Row {
    const char* name;
    // Returns void because the ASSERT macros used inside the lambdas can only return without a
    // value.
    std::function<void()> make;
  };
  const Row rows[] = {
      {"a link to a good file", [&] { ASSERT_EQ(::symlink(good.c_str(), path_.c_str()), 0); }},
      // Opening a FIFO for reading would wait for a writer: the test would
      // hang here if the file were opened blocking.
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0); }},
      {"a directory", [&] { ASSERT_EQ(g_mkdir(path_.c_str(), 0700), 0); }},
      {"16 MiB",
       [&] {
         put(path_, format_window_state({900, 600, false}));
         // Extends the file with zero bytes to 16777216 without writing them out.
         ASSERT_EQ(::truncate(path_.c_str(), 16 << 20), 0);
       }},
      {"one byte over the limit", [&] { put(path_, padded(kWindowStateFileLimit + 1)); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.make();
    EXPECT_FALSE(read_window_state_file(path_));
    // Clears the name for the next row. A link left here would lead the later put calls into the
    // good file, and a FIFO would block them.
    ASSERT_EQ(std::system(("rm -rf '" + path_ + "'").c_str()), 0);
  }
  // The limit itself is still read.
  put(path_, padded(kWindowStateFileLimit));
  // Together with the row one byte longer, this fixes the limit as inclusive.
  EXPECT_TRUE(read_window_state_file(path_));
}

// Covers a link at two levels, with different outcomes: at the file's name the write succeeds and
// replaces the link, at the directory's name it fails.
TEST_F(WindowStateFileTest, NeverWritesThroughALink) {
  ASSERT_EQ(g_mkdir_with_parents(dir_.c_str(), 0700), 0);
  const std::string elsewhere = std::string(root_.get()) + "/elsewhere";
  put(elsewhere, "precious\n");

  // A link in the file's place is replaced by the new file.
  ASSERT_EQ(::symlink(elsewhere.c_str(), path_.c_str()), 0);
  ASSERT_TRUE(write_window_state_file(dir_, {900, 600, false}));
  // Reads the mode without following links, so a regular file here means that the link is gone;
  // the next check shows that its target kept its text.
  EXPECT_TRUE(S_ISREG(mode_of(path_)));
  EXPECT_EQ(contents(elsewhere), "precious\n");

  // A state directory that is a link is not written into at all.
  const std::string linked_dir = std::string(root_.get()) + "/linked";
  const std::string target_dir = std::string(root_.get()) + "/target";
  ASSERT_EQ(g_mkdir(target_dir.c_str(), 0700), 0);
  ASSERT_EQ(::symlink(target_dir.c_str(), linked_dir.c_str()), 0);
  EXPECT_FALSE(write_window_state_file(linked_dir, {900, 600, false}));
  // The failed result alone would not show that nothing was written, so the link's target
  // directory is looked at as well.
  EXPECT_FALSE(g_file_test((target_dir + "/" + kWindowStateFileName).c_str(), G_FILE_TEST_EXISTS));
}

}  // namespace
}  // namespace qm::app
