#include "host/download_notices.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/download_notice.h"
#include "app/glib_ptr.h"
#include "app/log.h"
#include "app/main_thread.h"
#include "app/signal.h"

namespace qm::host {
namespace {

constexpr char kNoticesKey[] = "qm-download-notices";
constexpr char kShowAction[] = "show-download";
constexpr char kShowDetailedAction[] = "app.show-download";
// Every question to the bus has a bound: a service that hangs must not
// keep a notice, or a click on one, waiting for ever.
constexpr int kBusTimeoutMs = 2000;

// What the program keeps with its application object.
struct Notices {
  app::FinishedDownloads finished;
  // The service GLib chose when the first notification was sent; it keeps
  // that one for the run.
  std::optional<app::NoticeService> in_use;
  unsigned failures = 0;
};

Notices* notices_of(GApplication* application) {
  if (application == nullptr) return nullptr;
  return static_cast<Notices*>(g_object_get_data(G_OBJECT(application), kNoticesKey));
}

const char* service_name(app::NoticeService service) {
  return service == app::NoticeService::kGtk ? app::kGtkNotificationsName.data()
                                             : app::kFreedesktopNotificationsName.data();
}

using Reply = std::function<void(GVariant* reply)>;

// Calls a method on the bus; `done` gets the reply, or null on any error.
void call_bus(GDBusConnection* bus, const char* name, const char* path, const char* interface,
              const char* method, GVariant* parameters, const char* reply_type,
              GDBusCallFlags flags, Reply done) {
  g_dbus_connection_call(
      bus, name, path, interface, method, parameters, G_VARIANT_TYPE(reply_type), flags,
      kBusTimeoutMs, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Reply> done(static_cast<Reply*>(data));
        GErrorPtr error;
        GVariantPtr reply(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, out(error)));
        if (error)
          g_debug("download notice: bus call failed: %s", log_text(error->message).c_str());
        try {
          (*done)(reply.get());
        } catch (const std::exception& e) {
          g_warning("download notice: %s", e.what());
        }
      },
      new Reply(std::move(done)));
}

// Whether `name` has an owner on the bus, answered to `done`.
void ask_owned(GDBusConnection* bus, std::string_view name, std::function<void(bool)> done) {
  call_bus(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
           "NameHasOwner", g_variant_new("(s)", std::string(name).c_str()), "(b)",
           G_DBUS_CALL_FLAGS_NONE, [done = std::move(done)](GVariant* reply) {
             gboolean owned = FALSE;
             if (reply != nullptr) g_variant_get(reply, "(b)", &owned);
             done(owned != FALSE);
           });
}

// One notice on its way: the words are made once the service is known,
// since it decides how the body is read.
struct Notice {
  GObjectPtr<GApplication> application;
  std::function<app::NoticeText(app::BodyForm)> text;
  // The finished download the notice can show; 0 for none.
  std::uint32_t shows = 0;
  std::string path;  // that download's file
};

void send(const std::shared_ptr<Notice>& notice, app::NoticeService service, app::BodyForm form) {
  GApplication* application = notice->application.get();
  Notices* notices = notices_of(application);
  if (notices == nullptr) return;
  const app::NoticeText text = notice->text(form);
  auto notification = GObjectPtr<GNotification>::adopt(g_notification_new(text.title.c_str()));
  g_notification_set_body(notification.get(), text.body.c_str());
  std::string id;
  if (!notice->path.empty()) {
    notice->shows = notices->finished.add(notice->path);
    id = "download-" + std::to_string(notice->shows);
    g_notification_set_default_action_and_target(notification.get(), kShowDetailedAction, "u",
                                                 notice->shows);
    g_notification_add_button_with_target(notification.get(), "Show in Folder", kShowDetailedAction,
                                          "u", notice->shows);
  } else {
    id = "download-failed-" + std::to_string(++notices->failures);
  }
  notices->in_use = service;
  g_application_send_notification(application, id.c_str(), notification.get());
  g_debug("download notice: %s sent to %s (%s): %s", id.c_str(), service_name(service),
          form == app::BodyForm::kMarkup ? "markup" : "plain", log_text(text.body).c_str());
}

// Sends `notice` once a notification service that GLib would use owns its
// name, and says why not otherwise.
void send_when_served(const std::shared_ptr<Notice>& notice) {
  GApplication* application = notice->application.get();
  GDBusConnection* bus = g_application_get_dbus_connection(application);
  if (bus == nullptr) {
    g_debug("download notice: no session bus, none sent");
    return;
  }
  auto conclude = [notice, bus](bool gtk_owned, bool freedesktop_owned) {
    Notices* notices = notices_of(notice->application.get());
    if (notices == nullptr) return;
    const app::NoticeService service =
        app::notice_service(notices->in_use, gtk_owned, freedesktop_owned);
    if (service == app::NoticeService::kNone) {
      g_debug("download notice: no notification service on the bus, none sent");
      return;
    }
    if (service == app::NoticeService::kGtk) {
      send(notice, service, app::BodyForm::kPlain);
      return;
    }
    // The freedesktop service's bus name is its interface's name as well.
    const char* freedesktop = app::kFreedesktopNotificationsName.data();
    call_bus(bus, freedesktop, "/org/freedesktop/Notifications", freedesktop, "GetCapabilities",
             nullptr, "(as)", G_DBUS_CALL_FLAGS_NO_AUTO_START, [notice, service](GVariant* reply) {
               std::vector<std::string> capabilities;
               if (reply != nullptr) {
                 GVariantIter* iter = nullptr;
                 const char* capability = nullptr;
                 g_variant_get(reply, "(as)", &iter);
                 while (g_variant_iter_next(iter, "&s", &capability))
                   capabilities.emplace_back(capability);
                 g_variant_iter_free(iter);
               }
               send(notice, service, app::body_form(service, capabilities));
             });
  };
  ask_owned(bus, app::kGtkNotificationsName, [bus, conclude](bool gtk_owned) {
    ask_owned(bus, app::kFreedesktopNotificationsName,
              [gtk_owned, conclude](bool fdo_owned) { conclude(gtk_owned, fdo_owned); });
  });
}

// Shows the file in the file manager, or, when no file manager answers on
// the bus, opens its folder with the desktop's handler for folders.
void show_in_folder(GApplication* application, const std::string& path) {
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  GCharPtr folder(g_path_get_dirname(path.c_str()));
  GCharPtr folder_uri(g_filename_to_uri(folder.get(), nullptr, nullptr));
  if (!uri || !folder_uri) return;
  auto open_folder = [folder_uri = std::string(folder_uri.get())] {
    g_debug("download notice: no file manager answered, opening the folder");
    GErrorPtr error;
    if (!g_app_info_launch_default_for_uri(folder_uri.c_str(), nullptr, out(error)))
      g_message("no application opened the download folder: %s",
                log_text(error ? error->message : "").c_str());
  };
  GDBusConnection* bus = g_application_get_dbus_connection(application);
  if (bus == nullptr) {
    open_folder();
    return;
  }
  const char* uris[] = {uri.get(), nullptr};
  // Auto-start is allowed: a file manager is usually started by the bus
  // when it is asked for.
  call_bus(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
           "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), "()",
           G_DBUS_CALL_FLAGS_NONE, [open_folder](GVariant* reply) {
             if (reply == nullptr) open_folder();
           });
  g_debug("download notice: showing %s in the file manager", log_text(path).c_str());
}

}  // namespace

void attach_download_notices(GApplication* application) {
  assert_main_thread("attach_download_notices");
  if (notices_of(application) != nullptr) return;
  g_object_set_data_full(G_OBJECT(application), kNoticesKey, new Notices(),
                         [](gpointer data) { delete static_cast<Notices*>(data); });
  auto action =
      GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(kShowAction, G_VARIANT_TYPE_UINT32));
  // Any process on the session bus can activate the application's actions,
  // so the target is only an id into the table: one the program did not give
  // out, or gave out and has shown or forgotten, does nothing.
  connect<void(GSimpleAction*, GVariant*)>(
      action.get(), "activate",
      [application](GSimpleAction*, GVariant* target) {
        Notices* notices = notices_of(application);
        const std::uint32_t id = target != nullptr ? g_variant_get_uint32(target) : 0;
        std::optional<std::string> path = notices ? notices->finished.take(id) : std::nullopt;
        if (!path) {
          g_debug("download notice: no finished download %u to show", id);
          return;
        }
        show_in_folder(application, *path);
      })
      .forget();
  g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(action.get()));
}

void announce_download_saved(const std::string& path) {
  GApplication* application = g_application_get_default();
  if (notices_of(application) == nullptr) return;
  GCharPtr name(g_filename_display_basename(path.c_str()));
  GCharPtr folder(g_path_get_dirname(path.c_str()));
  GCharPtr shown_folder(g_filename_display_name(folder.get()));
  const char* home = g_get_home_dir();
  auto notice = std::make_shared<Notice>();
  notice->application = GObjectPtr<GApplication>::retain(application);
  notice->path = path;
  notice->text = [name = std::string(name.get()),
                  folder = app::folder_for_people(shown_folder.get(), home ? home : "")](
                     app::BodyForm form) { return app::saved_notice(name, folder, form); };
  send_when_served(notice);
}

void announce_download_failed(const std::string& name, const std::string& reason) {
  GApplication* application = g_application_get_default();
  if (notices_of(application) == nullptr) return;
  auto notice = std::make_shared<Notice>();
  notice->application = GObjectPtr<GApplication>::retain(application);
  notice->text = [name, reason](app::BodyForm form) {
    return app::failed_notice(name, reason, form);
  };
  send_when_served(notice);
}

}  // namespace qm::host
