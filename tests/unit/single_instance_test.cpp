/*
 * Exercises the rules for starting once: how the automation setting and a launcher's startup id
 * are read, how a data directory is locked, and what the user is told when it is taken. The text
 * checks are plain tables of input and expected result. The lock tests share a fixture that gives
 * each test its own temporary directory, and they play both sides, since one lock object is kept
 * alive while another is acquired in the same process. A lock lasts as long as the object that
 * holds it, so scopes and explicit destruction decide when the next acquire can succeed.
 */
#include "app/single_instance.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/glib_ptr.h"

namespace qm::app {
namespace {

using std::chrono::milliseconds;
using State = DataDirectoryLock::State;

// The match is exact: case, a trailing space or another word for yes turns it down, and so does an
// absent value.
TEST(SingleInstanceTest, AutomationOnlyForExactlyTrue) {
  EXPECT_TRUE(automation_requested("true"));
  for (const char* value : {"", "1", "TRUE", "True", "true ", "yes"}) {
    SCOPED_TRACE(value);
    EXPECT_FALSE(automation_requested(std::string_view(value)));
  }
  EXPECT_FALSE(automation_requested(std::nullopt));
}

// The result is optional so that a time of 0 stays distinct from no time at all: "_TIME0" gives 0,
// while "x_TIME" gives nothing.
TEST(SingleInstanceTest, StartupTime) {
  struct Row {
    const char* id;
    std::optional<std::uint32_t> expected;
  };
  // 4294967295 is the largest 32-bit value and is accepted; one more gives nothing instead of
  // wrapping round to 0. A sign is not a digit, so "_TIME-5" has no time.
  const Row rows[] = {
      {"gnome-shell/quillmere/2331-0-host_TIME1234567", 1234567},
      {"_TIME0", 0},
      {"launcher_TIME4294967295", 4294967295u},
      // The last "_TIME" counts; anything after the digits is ignored.
      {"a_TIME1_TIME2", 2},
      {"x_TIME99-suffix", 99},
      {"x_TIME4294967296", std::nullopt},  // beyond 32 bits
      {"x_TIME", std::nullopt},
      {"x_TIME-5", std::nullopt},
      {"x_TIMEabc", std::nullopt},
      {"no time here", std::nullopt},
      {"", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(startup_time(row.id), row.expected);
  }
}

// An id passes when it is 1 to kStartupIdLimit bytes long and each byte is printable ASCII, space
// to tilde. The time suffix is not required, as the activation token row shows.
TEST(SingleInstanceTest, AcceptableStartupId) {
  struct Row {
    const char* name;
    std::string id;
    bool accepted;
  };
  // The ids are std::string and not C strings because of the row with a NUL inside: the explicit
  // length of 9 keeps the bytes after the NUL, which a plain literal would lose, leaving the
  // acceptable "id".
  const Row rows[] = {
      {"launcher id", "gnome-shell/quillmere/2331-0-host_TIME1234567", true},
      {"time only", "_TIME12345", true},
      {"activation token", "a2f4c1e0-5b7d-4e8a-9c3f-1d2e3f4a5b6c", true},
      {"all printable", std::string(" ~!\"#$%&'()*+,-./09:;<=>?@AZ[\\]^_`az{|}"), true},
      {"at the bound", std::string(kStartupIdLimit, 'x'), true},
      {"empty", "", false},
      {"over the bound", std::string(kStartupIdLimit + 1, 'x'), false},
      {"16 MiB", std::string(16u << 20, 'x'), false},
      {"newline", "id_TIME1\n", false},
      {"tab", "id\t_TIME1", false},
      {"escape", "id\x1b[2J_TIME1", false},
      {"delete", "id\x7f_TIME1", false},
      {"NUL inside", std::string("id\0_TIME1", 9), false},
      {"non-ASCII", "caf\xc3\xa9_TIME1", false},
      {"invalid UTF-8", "id\xff_TIME1", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(acceptable_startup_id(row.id), row.accepted);
  }
}

// Gives each test a fresh directory to lock and the path of the note in which a holder leaves its
// process id. The note is not created here, so a test can put something else at that name first.
class DataDirectoryLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GErrorPtr error;
    GCharPtr dir(g_dir_make_tmp("qm-lock-XXXXXX", out(error)));
    // The message is evaluated only when the assertion fails, so the error is not dereferenced
    // after a success, when it is null.
    ASSERT_TRUE(dir) << error.get()->message;
    dir_ = dir.get();
    holder_file_ = dir_ + "/" + kHolderFileName;
  }
  // Also called from inside a test to clear the directory between rows, so it must not depend on
  // running once at the end.
  void TearDown() override {
    // Whatever a test left at the note's name: a file, a link, a FIFO or a
    // directory.
    if (g_unlink(holder_file_.c_str()) != 0) g_rmdir(holder_file_.c_str());
    g_rmdir(dir_.c_str());
  }

  std::string dir_;
  std::string holder_file_;
};

// Follows one lock through its life: held, moved, refused to a second taker, then free again once
// the moved-to object is destroyed. A wait of 0 makes each acquire answer without waiting for a
// holder to end.
TEST_F(DataDirectoryLockTest, OneHolderAtATime) {
  std::vector<DataDirectoryLock> kept;
  {
    DataDirectoryLock first = DataDirectoryLock::acquire(dir_, milliseconds(0));
    ASSERT_EQ(first.state(), State::Held) << first.reason();
    // Moving the lock keeps it held.
    kept.push_back(std::move(first));
  }
  // flock locks belong to the open file description, so a second open in
  // this process stands for another process.
  DataDirectoryLock second = DataDirectoryLock::acquire(dir_, milliseconds(0));
  EXPECT_EQ(second.state(), State::InUse);
  EXPECT_EQ(second.holder(), ::getpid());

  // Destroys the lock that was moved into the vector, which is what releases the directory. The
  // refused second object is still alive here and must not keep the third from succeeding.
  kept.clear();
  DataDirectoryLock third = DataDirectoryLock::acquire(dir_, milliseconds(0));
  EXPECT_EQ(third.state(), State::Held) << third.reason();
}

TEST_F(DataDirectoryLockTest, HoldsWhateverStandsAtTheNoteName) {
  // Nothing at the note's name can open the directory to a second holder;
  // the holder's id is known only where a plain file could be written.
  GErrorPtr error;
  // The link target lies outside the locked directory, so it survives the clearing between rows
  // and can be checked once after the loop.
  GCharPtr elsewhere_dir(g_dir_make_tmp("qm-lock-target-XXXXXX", out(error)));
  ASSERT_TRUE(elsewhere_dir) << error.get()->message;
  const std::string elsewhere = std::string(elsewhere_dir.get()) + "/target";
  ASSERT_TRUE(g_file_set_contents(elsewhere.c_str(), "kept", -1, nullptr));

  struct Row {
    const char* name;
    // A std::function and not a function pointer, because the link rows capture the target's path.
    // Each returns 0 on success, like the system calls it wraps.
    std::function<int(const std::string&)> make;
    bool holder_known;
  };
  const Row rows[] = {
      {"nothing", [](const std::string&) { return 0; }, true},
      {"an old note",
       [](const std::string& p) {
         return g_file_set_contents(p.c_str(), "1\n", -1, nullptr) ? 0 : -1;
       },
       true},
      {"a directory", [](const std::string& p) { return ::mkdir(p.c_str(), 0700); }, false},
      {"a link to a file",
       [&](const std::string& p) { return ::symlink(elsewhere.c_str(), p.c_str()); }, false},
      {"a dangling link",
       [&](const std::string& p) { return ::symlink((elsewhere + "-absent").c_str(), p.c_str()); },
       false},
      {"a FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600); }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(row.make(holder_file_), 0) << std::strerror(errno);
    {
      // The inner scope ends both locks before the directory is removed and made again for the
      // next row.
      DataDirectoryLock first = DataDirectoryLock::acquire(dir_, milliseconds(0));
      ASSERT_EQ(first.state(), State::Held) << first.reason();
      DataDirectoryLock second = DataDirectoryLock::acquire(dir_, milliseconds(0));
      EXPECT_EQ(second.state(), State::InUse);
      // Both locks belong to this process, so a readable note names our own id. Where no plain
      // file could be written the second taker still gets InUse, only without an id.
      EXPECT_EQ(second.holder(),
                row.holder_known ? std::optional<pid_t>(::getpid()) : std::nullopt);
    }
    // Removes the note and the directory, then the same path is made again empty. The fixture's
    // own TearDown after the test needs the directory to be there only for its last removal.
    TearDown();
    ASSERT_EQ(::mkdir(dir_.c_str(), 0700), 0);
  }
  // No link was followed to write the id somewhere else.
  gchar* contents = nullptr;
  ASSERT_TRUE(g_file_get_contents(elsewhere.c_str(), &contents, nullptr, nullptr));
  EXPECT_STREQ(GCharPtr(contents).get(), "kept");
  EXPECT_FALSE(g_file_test((elsewhere + "-absent").c_str(), G_FILE_TEST_EXISTS));
  g_unlink(elsewhere.c_str());
  g_rmdir(elsewhere_dir.get());
}

TEST_F(DataDirectoryLockTest, ALinkedDirectoryIsTheDirectory) {
  // A user who moved the data and left a link: both paths meet one lock.
  const std::string link = dir_ + "-link";
  ASSERT_EQ(::symlink(dir_.c_str(), link.c_str()), 0);
  DataDirectoryLock through_link = DataDirectoryLock::acquire(link, milliseconds(0));
  ASSERT_EQ(through_link.state(), State::Held) << through_link.reason();
  // The temporary lock is destroyed at the end of this statement; through_link stays alive
  // meanwhile and is what makes the answer InUse.
  EXPECT_EQ(DataDirectoryLock::acquire(dir_, milliseconds(0)).state(), State::InUse);
  // TearDown knows only the real directory, so the link beside it has to be removed here.
  g_unlink(link.c_str());
}

TEST_F(DataDirectoryLockTest, WaitsForAHolderThatIsEnding) {
  // Kept behind a pointer so that the other thread can end the lock at a chosen moment by
  // resetting it.
  auto holder =
      std::make_unique<DataDirectoryLock>(DataDirectoryLock::acquire(dir_, milliseconds(0)));
  ASSERT_EQ(holder->state(), State::Held);
  std::thread ending([&holder] {
    std::this_thread::sleep_for(milliseconds(150));
    holder.reset();
  });
  // The holder ends after about 150 ms, well inside the 10 seconds allowed, so acquire has to keep
  // trying after its first refusal. The long limit leaves room for a slow machine.
  DataDirectoryLock next = DataDirectoryLock::acquire(dir_, milliseconds(10000));
  // Must come before the end of the test, because the thread uses the local holder by reference.
  ending.join();
  EXPECT_EQ(next.state(), State::Held) << next.reason();
}

TEST_F(DataDirectoryLockTest, HolderThatWroteNoProcessId) {
  // A holder that could not write its id, with an empty note left.
  ASSERT_TRUE(g_file_set_contents(holder_file_.c_str(), "", 0, nullptr));
  const int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Takes the lock directly on the directory, without acquire, so that nobody writes an id into
  // the empty note. The lock lasts until the descriptor is closed.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  DataDirectoryLock lock = DataDirectoryLock::acquire(dir_, milliseconds(50));
  EXPECT_EQ(lock.state(), State::InUse);
  EXPECT_EQ(lock.holder(), std::nullopt);
  ::close(fd);
}

// Unavailable is distinct from InUse: there is no other holder, the path just cannot be opened as
// a directory. One path does not exist, the other is a regular file made inside the loop.
TEST_F(DataDirectoryLockTest, NoDirectoryToLock) {
  for (const std::string& path : {dir_ + "/absent", holder_file_}) {
    SCOPED_TRACE(path);
    if (path == holder_file_) {
      ASSERT_TRUE(g_file_set_contents(path.c_str(), "", 0, nullptr));
    }
    DataDirectoryLock lock = DataDirectoryLock::acquire(path, milliseconds(0));
    EXPECT_EQ(lock.state(), State::Unavailable);
    // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
    // system's own error text open.
    EXPECT_EQ(lock.reason().rfind("cannot open it: ", 0), 0u) << lock.reason();
  }
}

// The process id appears in parentheses only when it is known; without it the sentence closes up
// with no gap.
TEST(SingleInstanceTest, InUseMessage) {
  EXPECT_EQ(data_directory_in_use_message("/home/u/.local/share/com.quillmere.desktop", 4321),
            "quillmere: another Quillmere (process 4321) is using "
            "/home/u/.local/share/com.quillmere.desktop; close it first: two at once would "
            "lose each other's website data");
  EXPECT_EQ(data_directory_in_use_message("/d", std::nullopt),
            "quillmere: another Quillmere is using /d; close it first: two at once would lose "
            "each other's website data");
}

TEST(SingleInstanceTest, LockFailedMessage) {
  EXPECT_EQ(data_directory_lock_failed_message("/d", "flock: No locks available"),
            "quillmere: cannot lock /d (flock: No locks available); without the lock a second "
            "Quillmere could lose this one's website data");
}

}  // namespace
}  // namespace qm::app
