// The look at /dev/dri that decides the drawing path, on directories made
// for the test, and where the chosen path is put for WebKit.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "host/render_path.h"

namespace qm::host {
namespace {

class RenderNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qm-dri-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void add(const char* name, mode_t mode = 0666) {
    const std::string path = dir_ + "/" + name;
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, mode);
    ASSERT_GE(fd, 0) << path;
    close(fd);
  }

  std::string dir_;
};

TEST_F(RenderNodeTest, EmptyDirectoryHasNone) {
  EXPECT_FALSE(has_render_node(dir_.c_str()));
}

TEST_F(RenderNodeTest, DisplayNodesAloneAreNotRenderNodes) {
  add("card0");
  add("card1");
  std::filesystem::create_directory(dir_ + "/by-path");
  EXPECT_FALSE(has_render_node(dir_.c_str()));
}

TEST_F(RenderNodeTest, FindsARenderNodeBesideDisplayNodes) {
  add("card0");
  add("renderD128");
  EXPECT_TRUE(has_render_node(dir_.c_str()));
}

TEST_F(RenderNodeTest, ANodeTheUserCannotOpenDoesNotCount) {
  // The superuser may open any file, so the case cannot be made as root.
  if (geteuid() == 0) GTEST_SKIP() << "running as root";
  add("renderD128", 0000);
  EXPECT_FALSE(has_render_node(dir_.c_str()));
}

TEST_F(RenderNodeTest, MissingDirectoryHasNone) {
  EXPECT_FALSE(has_render_node((dir_ + "/absent").c_str()));
}

// Keeps WEBKIT_DISABLE_COMPOSITING_MODE as the test runner had it.
class RenderPathVariableTest : public ::testing::Test {
 protected:
  static constexpr const char* kName = "WEBKIT_DISABLE_COMPOSITING_MODE";
  void SetUp() override {
    if (const char* value = g_getenv(kName)) saved_ = value;
    g_unsetenv(kName);
  }
  void TearDown() override {
    if (saved_)
      g_setenv(kName, saved_->c_str(), TRUE);
    else
      g_unsetenv(kName);
  }

  // The variable's value in what a program launched through `context`
  // would get; nullopt when it is not there.
  static std::optional<std::string> launched_value(GAppLaunchContext* context) {
    gchar** environment = g_app_launch_context_get_environment(context);
    const gchar* value = g_environ_getenv(environment, kName);
    std::optional<std::string> result;
    if (value != nullptr) result = value;
    g_strfreev(environment);
    return result;
  }

  std::optional<std::string> saved_;
};

TEST_F(RenderPathVariableTest, NoCompositingIsPutInTheEnvironmentAndKeptFromLaunches) {
  apply_render_path(app::RenderPath::kNoCompositing);
  ASSERT_STREQ(g_getenv(kName), "1");
  GAppLaunchContext* context = g_app_launch_context_new();
  EXPECT_EQ(launched_value(context), "1") << "a plain launch context carries the variable";
  keep_render_path_from(context, app::RenderPath::kNoCompositing);
  EXPECT_EQ(launched_value(context), std::nullopt);
  g_object_unref(context);
}

TEST_F(RenderPathVariableTest, WebKitsDefaultChangesNothingAndKeepsTheUsersValue) {
  apply_render_path(app::RenderPath::kWebKitDefault);
  EXPECT_EQ(g_getenv(kName), nullptr);

  // The user's own "0" chose WebKit's path: it stays, for WebKit and for
  // launched programs alike.
  g_setenv(kName, "0", TRUE);
  apply_render_path(app::RenderPath::kWebKitDefault);
  EXPECT_STREQ(g_getenv(kName), "0");
  GAppLaunchContext* context = g_app_launch_context_new();
  keep_render_path_from(context, app::RenderPath::kWebKitDefault);
  EXPECT_EQ(launched_value(context), "0");
  g_object_unref(context);
}

}  // namespace
}  // namespace qm::host
