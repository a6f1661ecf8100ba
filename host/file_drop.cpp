#include "host/file_drop.h"

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

#include "app/file_drag.h"
#include "app/glib_ptr.h"
#include "app/signal.h"

namespace qm::host {
namespace {

// The target info that WebKit's drop targets give a list of URIs.
constexpr guint kUriListInfo = 2;
// Below GTK's redraw and event work, so the "drag-drop" that GTK sends right
// after "drag-leave" always comes first.
constexpr gint kDeferredLeavePriority = 200;

class FileDropImpl final : public FileDrop {
 public:
  explicit FileDropImpl(WebKitWebView* view) {
    connections_.push_back(connect<gboolean(GtkWidget*, GdkDragContext*, gint, gint, guint)>(
        view, "drag-motion", [this](GtkWidget*, GdkDragContext*, gint x, gint y, guint) {
          state_.motion({x, y});
          return FALSE;  // WebKit's own drag handling goes on.
        }));
    connections_.push_back(
        connect<void(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint)>(
            view, "drag-data-received",
            [this](GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint info,
                   guint) {
              if (info != kUriListInfo) return;
              GStrvPtr uris(gtk_selection_data_get_uris(data));
              std::vector<std::string> list;
              for (char** uri = uris.get(); uri != nullptr && *uri != nullptr; ++uri)
                list.emplace_back(*uri);
              state_.uris_received(list);
            }));
    connections_.push_back(connect<void(GtkWidget*, GdkDragContext*, guint)>(
        view, "drag-leave", [this](GtkWidget*, GdkDragContext*, guint) {
          if (state_.leave()) schedule_deferred_leave();
        }));
    connections_.push_back(connect<gboolean(GtkWidget*, GdkDragContext*, gint, gint, guint)>(
        view, "drag-drop",
        [this](GtkWidget*, GdkDragContext* context, gint x, gint y, guint time) -> gboolean {
          const std::optional<app::DragReport> report = state_.drop({x, y});
          if (!report) return FALSE;
          g_debug("file drop: taken, %zu files", report->paths.size());
          gdk_drop_finish(context, TRUE, time);
          // Answering handled stops the emission before WebKit's own
          // handler, so the page gets no drop and does not open the file.
          return TRUE;
        }));
  }

  ~FileDropImpl() override {
    for (guint id : pending_) g_source_remove(id);
  }

 private:
  struct Pending {
    FileDropImpl* self;
    guint id;
  };

  void schedule_deferred_leave() {
    auto* pending = new Pending{this, 0};
    pending->id = g_idle_add_full(
        kDeferredLeavePriority,
        [](gpointer data) -> gboolean {
          auto* p = static_cast<Pending*>(data);
          p->self->run_deferred_leave(p->id);
          return G_SOURCE_REMOVE;
        },
        pending, [](gpointer data) { delete static_cast<Pending*>(data); });
    pending_.push_back(pending->id);
  }

  void run_deferred_leave(guint id) {
    std::erase(pending_, id);
    state_.deferred_leave();
  }

  app::FileDragState state_;
  std::vector<guint> pending_;
  std::vector<Connection> connections_;
};

}  // namespace

std::unique_ptr<FileDrop> attach_file_drop(WebKitWebView* view) {
  return std::make_unique<FileDropImpl>(view);
}

}  // namespace qm::host
