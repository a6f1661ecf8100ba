// Page-supplied text in log lines, and the warning for a handler that threw.
#include "app/log.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "app/main_thread.h"
#include "tests/unit/log_capture.h"

namespace qm {
namespace {

TEST(LogTextTest, BoundsEscapesAndRepairsPageText) {
  struct Row {
    const char* name;
    std::string text;
    std::size_t limit;
    std::string logged;
  };
  const Row rows[] = {
      {"an address stays as it is", "https://app.quillmere.com/notes?id=4", 200,
       "https://app.quillmere.com/notes?id=4"},
      {"empty", "", 200, ""},
      {"exactly the limit is not cut", "abcdef", 6, "abcdef"},
      {"one byte over is cut", "abcdefg", 6, "abcdef…"},
      {"a long data: address keeps its first bytes", "data:text/html," + std::string(5000, 'x'), 20,
       "data:text/html,xxxxx…"},
      {"a character is never split", "ab\xc3\xa9\xc3\xa9", 5, "ab\xc3\xa9…"},
      {"a newline cannot start a forged line", "a\nquillmere-WARNING **: b", 200,
       "a\\x0aquillmere-WARNING **: b"},
      {"other controls are escaped", std::string("t\tr\re\x1b[31m\x7f", 11), 200,
       "t\\x09r\\x0de\\x1b[31m\\x7f"},
      {"a NUL does not end the text", std::string("a\0b", 3), 200,
       "a\xef\xbf\xbd"
       "b"},
      {"invalid UTF-8 is replaced",
       "a\xff"
       "b",
       200,
       "a\xef\xbf\xbd"
       "b"},
      {"an escape that does not fit is left out whole", "abcd\n", 6, "abcd…"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(log_text(row.text, row.limit), row.logged);
  }
}

TEST(LogTextTest, DefaultLimitBoundsAnyPageText) {
  const std::string logged = log_text(std::string(100000, 'u'));
  EXPECT_EQ(logged, std::string(kLogTextLimit, 'u') + "…");
}

// A task that throws is a fault on the host's side: a warning naming the
// task and, when there is one, the exception's text; the loop goes on.
TEST(WarnCurrentExceptionTest, AMainThreadTaskThatThrowsIsAWarning) {
  struct Row {
    const char* name;
    void (*work)();
    const char* text;
  };
  const Row rows[] = {
      {"std::exception", [] { throw std::runtime_error("the disk is gone"); },
       "main-thread task failed: the disk is gone"},
      {"anything else", [] { throw 42; }, "main-thread task failed"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::LogCapture log;
    bool after = false;
    ASSERT_TRUE(invoke_on_main(row.work));
    ASSERT_TRUE(invoke_on_main([&after] { after = true; }));
    for (int i = 0; i < 10 && !after; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_TRUE(after);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, G_LOG_LEVEL_WARNING);
    EXPECT_EQ(log.lines()[0].text, row.text);
  }
}

}  // namespace
}  // namespace qm
