#include "app/single_instance.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/glib_ptr.h"

namespace qm::app {
namespace {

using std::chrono::milliseconds;
using State = DataDirectoryLock::State;

TEST(SingleInstanceTest, AutomationOnlyForExactlyTrue) {
  EXPECT_TRUE(automation_requested("true"));
  for (const char* value : {"", "1", "TRUE", "True", "true ", "yes"}) {
    SCOPED_TRACE(value);
    EXPECT_FALSE(automation_requested(std::string_view(value)));
  }
  EXPECT_FALSE(automation_requested(std::nullopt));
}

TEST(SingleInstanceTest, StartupTime) {
  struct Row {
    const char* id;
    std::optional<std::uint32_t> expected;
  };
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

class DataDirectoryLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GErrorPtr error;
    GCharPtr dir(g_dir_make_tmp("qm-lock-XXXXXX", out(error)));
    ASSERT_TRUE(dir) << error.get()->message;
    dir_ = dir.get();
    lock_file_ = dir_ + "/" + kLockFileName;
  }
  void TearDown() override {
    g_unlink(lock_file_.c_str());
    g_rmdir(dir_.c_str());
  }

  std::string dir_;
  std::string lock_file_;
};

TEST_F(DataDirectoryLockTest, OneHolderAtATime) {
  std::vector<DataDirectoryLock> kept;
  {
    DataDirectoryLock first = DataDirectoryLock::acquire(dir_, milliseconds(0));
    ASSERT_EQ(first.state(), State::Held) << first.reason();
    // Moving the lock keeps it held.
    kept.push_back(std::move(first));
  }
  // flock locks belong to the open file, so a second open in this process
  // stands for another process.
  DataDirectoryLock second = DataDirectoryLock::acquire(dir_, milliseconds(0));
  EXPECT_EQ(second.state(), State::InUse);
  EXPECT_EQ(second.holder(), ::getpid());

  kept.clear();
  DataDirectoryLock third = DataDirectoryLock::acquire(dir_, milliseconds(0));
  EXPECT_EQ(third.state(), State::Held) << third.reason();
}

TEST_F(DataDirectoryLockTest, WaitsForAHolderThatIsEnding) {
  auto holder =
      std::make_unique<DataDirectoryLock>(DataDirectoryLock::acquire(dir_, milliseconds(0)));
  ASSERT_EQ(holder->state(), State::Held);
  std::thread ending([&holder] {
    std::this_thread::sleep_for(milliseconds(150));
    holder.reset();
  });
  DataDirectoryLock next = DataDirectoryLock::acquire(dir_, milliseconds(10000));
  ending.join();
  EXPECT_EQ(next.state(), State::Held) << next.reason();
}

TEST_F(DataDirectoryLockTest, HolderThatWroteNoProcessId) {
  // A holder of another program version, or one that could not write.
  const int fd = ::open(lock_file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  DataDirectoryLock lock = DataDirectoryLock::acquire(dir_, milliseconds(50));
  EXPECT_EQ(lock.state(), State::InUse);
  EXPECT_EQ(lock.holder(), std::nullopt);
  ::close(fd);
}

TEST_F(DataDirectoryLockTest, NothingToLock) {
  // No directory: nothing can be kept there either, so the start goes on.
  DataDirectoryLock missing = DataDirectoryLock::acquire(dir_ + "/absent", milliseconds(0));
  EXPECT_EQ(missing.state(), State::Unavailable);
  EXPECT_NE(missing.reason().find(dir_ + "/absent/instance.lock: "), std::string::npos)
      << missing.reason();

  // A link at the lock's name is not followed.
  ASSERT_EQ(::symlink("/tmp/elsewhere", lock_file_.c_str()), 0);
  DataDirectoryLock linked = DataDirectoryLock::acquire(dir_, milliseconds(0));
  EXPECT_EQ(linked.state(), State::Unavailable);
  EXPECT_FALSE(g_file_test("/tmp/elsewhere", G_FILE_TEST_EXISTS));
}

TEST(SingleInstanceTest, InUseMessage) {
  EXPECT_EQ(data_directory_in_use_message("/home/u/.local/share/com.quillmere.desktop", 4321),
            "quillmere: another Quillmere (process 4321) is using "
            "/home/u/.local/share/com.quillmere.desktop; close it first: two at once would "
            "lose each other's website data");
  EXPECT_EQ(data_directory_in_use_message("/d", std::nullopt),
            "quillmere: another Quillmere is using /d; close it first: two at once would lose "
            "each other's website data");
}

}  // namespace
}  // namespace qm::app
