// Records the lines the program logs under its domain while a capture
// lives, whatever G_MESSAGES_DEBUG says, and keeps them off standard error.
#pragma once

#include <glib.h>

#include <string>
#include <vector>

namespace qm::testing {

class LogCapture {
 public:
  struct Line {
    GLogLevelFlags level;
    std::string text;
  };

  LogCapture()
      : id_(g_log_set_handler(
            "quillmere",
            static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
            &LogCapture::record, this)) {}
  ~LogCapture() { g_log_remove_handler("quillmere", id_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<Line>& lines() const { return lines_; }

 private:
  static void record(const gchar*, GLogLevelFlags level, const gchar* message, gpointer self) {
    static_cast<LogCapture*>(self)->lines_.push_back(
        {static_cast<GLogLevelFlags>(level & G_LOG_LEVEL_MASK), message});
  }

  guint id_;
  std::vector<Line> lines_;
};

}  // namespace qm::testing
