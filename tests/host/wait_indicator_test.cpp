// The wait indicator over the view: hidden until a wait has run for its
// delay, hidden at once when the wait ends, never in the way of the view's
// input or focus, and named for assistive technology.
#include <atk/atk.h>

#include "host/wait_indicator.h"
#include "tests/host/host_test.h"

namespace qm::host::test {
namespace {

constexpr std::chrono::milliseconds kDelay = 150ms;

class WaitIndicatorTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    GtkBox* box = new_window_box();
    overlay_ = GTK_OVERLAY(gtk_overlay_new());
    gtk_box_pack_start(box, GTK_WIDGET(overlay_), TRUE, TRUE, 0);
    GtkWidget* below = gtk_drawing_area_new();
    gtk_widget_set_can_focus(below, TRUE);
    gtk_container_add(GTK_CONTAINER(overlay_), below);
    gtk_widget_show_all(GTK_WIDGET(box));
    indicator_ = WaitIndicator::attach(overlay_, kDelay);
    ASSERT_NE(indicator_->widget(), nullptr);
    expect_finalized(indicator_->widget(), "the indicator's card");
  }

  void TearDown() override {
    indicator_.reset();
    HostTest::TearDown();
  }

  bool shown() const { return gtk_widget_get_visible(indicator_->widget()) != FALSE; }
  // Runs the main loop for `time`, so that a timer due in it would run.
  void run_for(std::chrono::milliseconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    static_cast<void>(
        wait_until([&] { return std::chrono::steady_clock::now() >= until; }, time + 5s, "time"));
  }

  GtkOverlay* overlay_ = nullptr;
  std::unique_ptr<WaitIndicator> indicator_;
};

// The spinner inside the card, found by its type.
GtkWidget* spinner_in(GtkWidget* card) {
  GtkWidget* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(card));
  for (GList* at = children; at != nullptr; at = at->next)
    if (GTK_IS_SPINNER(at->data)) found = GTK_WIDGET(at->data);
  g_list_free(children);
  return found;
}

TEST_F(WaitIndicatorTest, TakesNoInputNoFocusAndIsNamedLoading) {
  GtkWidget* card = indicator_->widget();
  EXPECT_FALSE(shown());
  EXPECT_TRUE(gtk_overlay_get_overlay_pass_through(overlay_, card));
  EXPECT_FALSE(gtk_widget_get_can_focus(card));
  GtkWidget* spinner = spinner_in(card);
  ASSERT_NE(spinner, nullptr);
  EXPECT_FALSE(gtk_widget_get_can_focus(spinner));
  EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(spinner)), "Loading");
  // A show_all of the window, as the window does at its map, leaves it hidden.
  gtk_widget_show_all(gtk_widget_get_toplevel(card));
  EXPECT_FALSE(shown());
}

TEST_F(WaitIndicatorTest, ShowsAfterTheDelayAndHidesAtOnce) {
  const auto began = std::chrono::steady_clock::now();
  indicator_->set_waiting(true);
  EXPECT_FALSE(shown());
  ASSERT_TRUE(wait_until([&] { return shown(); }, 5s, "the indicator shown"));
  EXPECT_GE(std::chrono::steady_clock::now() - began, kDelay);
  gboolean active = FALSE;
  g_object_get(spinner_in(indicator_->widget()), "active", &active, nullptr);
  EXPECT_TRUE(active) << "the spinner turns";
  // The wait going on changes nothing; its end hides the card at once.
  indicator_->set_waiting(true);
  EXPECT_TRUE(shown());
  indicator_->set_waiting(false);
  EXPECT_FALSE(shown());
}

TEST_F(WaitIndicatorTest, AWaitShorterThanTheDelayShowsNothing) {
  indicator_->set_waiting(true);
  run_for(kDelay / 2);
  indicator_->set_waiting(false);
  run_for(kDelay * 2);
  EXPECT_FALSE(shown());
}

TEST_F(WaitIndicatorTest, AWaitOutlivingTheWindowDrawsNothing) {
  indicator_->set_waiting(true);
  gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(overlay_)));
  EXPECT_EQ(indicator_->widget(), nullptr);
  run_for(kDelay * 2);
  indicator_->set_waiting(false);
}

}  // namespace
}  // namespace qm::host::test
