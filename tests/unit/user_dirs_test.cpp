/*
 * Checks how the download directory is read from the text of a user-dirs.dirs file, and where that
 * file is looked for. The parser is handed the text, the key and the home directory as arguments,
 * so no test touches the disk or the environment. Its cases run as one parameterized test, and the
 * remaining checks are ordinary tests.
 */
#include "app/user_dirs.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qm::app {
namespace {

// One file text and the directory it should yield; an empty optional means that the text gives no
// usable entry.
struct UserDirsCase {
  const char* name;
  const char* file;
  std::optional<std::string> expected;
};

class UserDirsParse : public testing::TestWithParam<UserDirsCase> {};

// The home directory is fixed at /home/ann, so a leading $HOME in a case must come out as that
// path.
TEST_P(UserDirsParse, ReadsDownloadDirectory) {
  const UserDirsCase& c = GetParam();
  EXPECT_EQ(parse_user_dir(c.file, "XDG_DOWNLOAD_DIR", "/home/ann"), c.expected);
}

// The texts are escaped twice, for C++ and for the file: \\\" here is \" in the file and a bare
// quote in the result. A value must be absolute or start with $HOME as a whole word, so $HOMEDIR/x
// is dropped and not read as $HOME plus DIR/x.
const UserDirsCase kUserDirsCases[] = {
    {"HomeRelative", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "/home/ann/Downloads"},
    {"HomeAlone", "XDG_DOWNLOAD_DIR=\"$HOME\"\n", "/home/ann"},
    {"HomeWithSlashOnly", "XDG_DOWNLOAD_DIR=\"$HOME/\"\n", "/home/ann"},
    {"Absolute", "XDG_DOWNLOAD_DIR=\"/srv/inbox\"\n", "/srv/inbox"},
    {"Unquoted", "XDG_DOWNLOAD_DIR=/srv/inbox\n", "/srv/inbox"},
    {"QuotedWithSpacesAndEscapes", "XDG_DOWNLOAD_DIR=\"$HOME/My \\\"Files\\\" \\\\ here\"\n",
     "/home/ann/My \"Files\" \\ here"},
    {"NonAsciiAndNoTrailingNewline", "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"",
     "/home/ann/Téléchargements"},
    {"AmongOtherEntriesAndComments",
     "# This file is written by xdg-user-dirs-update\n"
     "#XDG_DOWNLOAD_DIR=\"$HOME/commented\"\n"
     "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
     "  XDG_DOWNLOAD_DIR = \"$HOME/dl\"  \n"
     "XDG_MUSIC_DIR=\"$HOME/Music\"\n",
     "/home/ann/dl"},
    {"LastAssignmentWins", "XDG_DOWNLOAD_DIR=\"/a\"\nXDG_DOWNLOAD_DIR=\"/b\"\n", "/b"},
    {"CrLfLines", "XDG_DOWNLOAD_DIR=\"/srv/dl\"\r\n", "/srv/dl"},
    {"OnlyComment", "# XDG_DOWNLOAD_DIR=\"/srv/dl\"\n", std::nullopt},
    {"MissingEntry", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", std::nullopt},
    {"LongerKeyWithSamePrefix", "XDG_DOWNLOAD_DIRS=\"/srv/dl\"\n", std::nullopt},
    {"RelativeValueIgnored", "XDG_DOWNLOAD_DIR=\"Downloads\"\n", std::nullopt},
    {"HomeLookalikeIgnored", "XDG_DOWNLOAD_DIR=\"$HOMEDIR/x\"\n", std::nullopt},
    {"UnterminatedQuoteIgnored", "XDG_DOWNLOAD_DIR=\"/srv/dl\n", std::nullopt},
    {"NoEqualsSign", "XDG_DOWNLOAD_DIR \"/srv/dl\"\n", std::nullopt},
    {"EmptyFile", "", std::nullopt},
};

// The case name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores, without spaces.
INSTANTIATE_TEST_SUITE_P(Cases, UserDirsParse, testing::ValuesIn(kUserDirsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UserDirsFilePath, ConfigHomeMustBeAbsolute) {
  struct Row {
    const char* name;
    const char* config_home;
    const char* expected;
  } rows[] = {
      {"set", "/cfg", "/cfg/user-dirs.dirs"},
      {"unset", nullptr, "/home/ann/.config/user-dirs.dirs"},
      {"empty", "", "/home/ann/.config/user-dirs.dirs"},
      {"relative", "cfg", "/home/ann/.config/user-dirs.dirs"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(user_dirs_file_path(row.config_home, "/home/ann"), row.expected);
  }
}

// With no home directory to put in, $HOME/dl must not turn into /dl at the root of the file
// system.
TEST(UserDirsParse, HomeRelativeWithoutHomeGivesNothing) {
  EXPECT_EQ(parse_user_dir("XDG_DOWNLOAD_DIR=\"$HOME/dl\"\n", "XDG_DOWNLOAD_DIR", ""),
            std::nullopt);
}

}  // namespace
}  // namespace qm::app
