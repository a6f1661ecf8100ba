/*
 * Checks the words shown when a download cannot be written to its folder, and those that name the
 * folder to the user. An errno value picks the sentence; the folder's path is shortened against
 * the home directory.
 */
#include "app/download_notice.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace qm::app {
namespace {

TEST(DownloadFolderProblem, WhatKeptAFileOutOfTheFolderInPlainWords) {
  struct Row {
    int error_number;
    const char* words;
  } rows[] = {
      {ENOTDIR, "the download folder is a file, not a folder"},
      {EACCES, "you may not write in the download folder"},
      {EROFS, "the download folder is on a disk that cannot be written"},
      {ENOSPC, "the disk is full"},
      {EEXIST, "the download folder has no free name for it"},
      {0, "the file could not be written in the download folder"},
      {EIO, "the file could not be written in the download folder"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.error_number);
    // Zero and an errno without a sentence of its own, such as EIO, both get the general one.
    const std::string words = download_folder_problem(row.error_number);
    EXPECT_EQ(words, row.words);
    EXPECT_EQ(words.find('/'), std::string::npos) << "no path";
  }
}

// The flag, not the path, adds the explanation: both folders lie under the home directory and are
// shortened alike.
TEST(DownloadFolderForPeople, SaysWhyAFileIsWhereTheProgramStarted) {
  EXPECT_EQ(download_folder_for_people("/home/u/Downloads", "/home/u", false), "~/Downloads");
  EXPECT_EQ(download_folder_for_people("/home/u/work", "/home/u", true),
            "~/work, where Quillmere was started (no download folder is set)");
}

}  // namespace
}  // namespace qm::app
