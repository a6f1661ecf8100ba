#include "host/file_drop.h"

#include <optional>
#include <string>

#include "app/glib_ptr.h"

namespace qm::host {
namespace {

// The target info that WebKit's drop targets give a list of URIs.
constexpr guint kUriListInfo = 2;
// Below GTK's redraw and event work, so the "drag-drop" that GTK sends right
// after "drag-leave" always comes first.
constexpr gint kDeferredLeavePriority = 200;

// What a deferred leave's idle source carries: its drop handler and its own
// source id, which the handler forgets once the leave has run.
struct DeferredLeave {
  FileDrop* drop;
  guint id;
};

}  // namespace

void FileDrop::motion(gint x, gint y) {
  state_.motion({x, y});
}

void FileDrop::data_received(GtkSelectionData* data, guint info) {
  if (info != kUriListInfo) return;
  GStrvPtr uris(gtk_selection_data_get_uris(data));
  std::vector<std::string> list;
  for (char** uri = uris.get(); uri != nullptr && *uri != nullptr; ++uri) list.emplace_back(*uri);
  state_.uris_received(list);
}

void FileDrop::leave() {
  if (state_.leave()) schedule_deferred_leave();
}

gboolean FileDrop::drop(GdkDragContext* context, gint x, gint y, guint time) {
  const std::optional<app::DragReport> report = state_.drop({x, y});
  if (!report) return FALSE;
  g_debug("file drop: taken, %zu files", report->paths.size());
  gdk_drop_finish(context, TRUE, time);
  // Answering handled stops the emission before WebKit's own handler, so
  // the page gets no drop and does not open the file.
  return TRUE;
}

FileDrop::~FileDrop() {
  for (guint id : pending_) g_source_remove(id);
}

void FileDrop::schedule_deferred_leave() {
  auto* pending = new DeferredLeave{this, 0};
  pending->id = g_idle_add_full(
      kDeferredLeavePriority,
      [](gpointer data) -> gboolean {
        auto* leave = static_cast<DeferredLeave*>(data);
        leave->drop->run_deferred_leave(leave->id);
        return G_SOURCE_REMOVE;
      },
      pending, [](gpointer data) { delete static_cast<DeferredLeave*>(data); });
  pending_.push_back(pending->id);
}

void FileDrop::run_deferred_leave(guint id) {
  std::erase(pending_, id);
  state_.deferred_leave();
}

}  // namespace qm::host
