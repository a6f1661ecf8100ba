#include "host/wait_indicator.h"

#include "app/glib_ptr.h"
#include "app/main_thread.h"

namespace qm::host {
namespace {

// A round card in the theme's own window colours, light or dark, so the
// spinner reads on any page below it. The theme's named colours follow
// GTK's dark preference as the rest of the window does.
constexpr const char* kCardStyle =
    ".quillmere-wait { background-color: @theme_bg_color; color: @theme_fg_color;"
    " border: 1px solid @borders; border-radius: 20px; padding: 8px; }";
constexpr int kSpinnerSize = 24;
constexpr int kMargin = 16;

}  // namespace

std::unique_ptr<WaitIndicator> WaitIndicator::attach(GtkOverlay* overlay,
                                                     std::chrono::milliseconds shown_after) {
  return std::unique_ptr<WaitIndicator>(new WaitIndicator(overlay, shown_after));
}

WaitIndicator::WaitIndicator(GtkOverlay* overlay, std::chrono::milliseconds shown_after)
    : shown_after_(shown_after) {
  assert_main_thread("WaitIndicator");
  card_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_halign(card_, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(card_, GTK_ALIGN_START);
  gtk_widget_set_margin_top(card_, kMargin);
  gtk_widget_set_can_focus(card_, FALSE);
  GtkStyleContext* style = gtk_widget_get_style_context(card_);
  gtk_style_context_add_class(style, "quillmere-wait");
  auto provider = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), kCardStyle, -1, nullptr);
  gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

  spinner_ = gtk_spinner_new();
  gtk_widget_set_size_request(spinner_, kSpinnerSize, kSpinnerSize);
  gtk_widget_set_can_focus(spinner_, FALSE);
  // Assistive technology hears what the spinner stands for, not "animation".
  if (AtkObject* accessible = gtk_widget_get_accessible(spinner_))
    atk_object_set_name(accessible, "Loading");
  gtk_container_add(GTK_CONTAINER(card_), spinner_);
  gtk_widget_show(spinner_);

  gtk_overlay_add_overlay(overlay, card_);
  // Presses on the card reach the view below, as if the card were not there.
  gtk_overlay_set_overlay_pass_through(overlay, card_, TRUE);
  gtk_widget_set_no_show_all(card_, TRUE);
  gtk_widget_hide(card_);
  destroyed_ = connect<void(GtkWidget*)>(card_, "destroy", [this](GtkWidget*) {
    delay_.stop();
    card_ = nullptr;
    spinner_ = nullptr;
  });
}

void WaitIndicator::set_waiting(bool waiting) {
  assert_main_thread("WaitIndicator::set_waiting");
  if (waiting == waiting_) return;
  waiting_ = waiting;
  if (!waiting) {
    delay_.stop();
    show(false);
    return;
  }
  delay_.start(shown_after_, [this] { show(true); });
}

void WaitIndicator::show(bool shown) {
  if (card_ == nullptr || shown == (gtk_widget_get_visible(card_) != FALSE)) return;
  g_debug("window: %s", shown ? "the server is slow to answer, the wait indicator shows"
                              : "the wait indicator hides");
  if (shown) {
    gtk_spinner_start(GTK_SPINNER(spinner_));
    gtk_widget_show(card_);
  } else {
    gtk_spinner_stop(GTK_SPINNER(spinner_));
    gtk_widget_hide(card_);
  }
}

}  // namespace qm::host
