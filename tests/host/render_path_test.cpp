// The look at /dev/dri that decides the drawing path, on directories made
// for the test.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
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

}  // namespace
}  // namespace qm::host
