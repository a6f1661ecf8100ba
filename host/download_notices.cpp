#include "host/download_notices.h"

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/download_notice.h"
#include "app/download_notice_groups.h"
#include "app/glib_ptr.h"
#include "app/log.h"
#include "app/main_thread.h"
#include "app/signal.h"
#include "app/user_dirs.h"

namespace qm::host {
namespace {

constexpr char kNoticesKey[] = "qm-download-notices";
constexpr char kShowAction[] = "show-download";
constexpr char kShowDetailedAction[] = "app.show-download";
constexpr char kCancelAction[] = "cancel-download";
constexpr char kCancelDetailedAction[] = "app.cancel-download";
// How long a notification id's pacing is remembered after its last send:
// longer than any send can take on its way through the bus calls below.
constexpr app::Millis kForgetOutgoingAfter{60000};
// Every question to the bus has a bound: a service that hangs must not
// keep a notice, or a click on one, waiting for ever.
constexpr int kBusTimeoutMs = 2000;

// One notice on its way: the words are made once the service is known,
// since it decides how the body is read.
struct Notice {
  GObjectPtr<GApplication> application;
  std::string id;  // the notification id; a later notice of the same id replaces it
  std::function<app::NoticeText(app::BodyForm)> text;
  std::string path;  // a saved download's file, which "Show in Folder" shows
  // A running download's id in the table of running ones, for "Cancel".
  std::uint32_t cancel = 0;
};

// The sends of one notification id: each goes at most once every
// app::kNoticeResendInterval, the latest waiting while the interval runs.
struct Outgoing {
  std::optional<app::Millis> last_sent;
  std::shared_ptr<Notice> pending;
  Timer timer;
  bool sent = false;       // handed to GLib at least once
  bool withdrawn = false;  // nothing of this id is sent any more
};

// What the program keeps with its application object.
struct Notices {
  app::FinishedDownloads finished;
  // Every running download with a notice, however many there are, so each
  // Cancel keeps working.
  app::RunningDownloads running{std::numeric_limits<std::size_t>::max()};
  app::NoticeGroup saved;
  app::NoticeGroup failed;
  std::map<std::string, Outgoing> outgoing;
  // The service GLib chose when the first notification was sent; it keeps
  // that one for the run.
  std::optional<app::NoticeService> in_use;
  std::uint64_t downloads = 0;  // running notices so far, for their ids
};

app::Millis now() {
  return app::Millis(g_get_monotonic_time() / 1000);
}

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

void send(const std::shared_ptr<Notice>& notice, app::NoticeService service, app::BodyForm form) {
  GApplication* application = notice->application.get();
  Notices* notices = notices_of(application);
  if (notices == nullptr) return;
  Outgoing& outgoing = notices->outgoing[notice->id];
  // A notice withdrawn while this one asked the bus stays withdrawn.
  if (outgoing.withdrawn) return;
  const app::NoticeText text = notice->text(form);
  auto notification = GObjectPtr<GNotification>::adopt(g_notification_new(text.title.c_str()));
  g_notification_set_body(notification.get(), text.body.c_str());
  // The program's icon, by the name it is installed under in the icon
  // theme (its identifier): GLib hands a freedesktop server the name as
  // the notice's image, and the GTK service the icon itself.
  if (const char* identifier = g_application_get_application_id(application)) {
    auto icon = GObjectPtr<GIcon>::adopt(g_themed_icon_new(identifier));
    g_notification_set_icon(notification.get(), icon.get());
  }
  if (!notice->path.empty()) {
    const std::uint32_t shows = notices->finished.add(notice->path);
    g_notification_set_default_action_and_target(notification.get(), kShowDetailedAction, "u",
                                                 shows);
    g_notification_add_button_with_target(notification.get(), "Show in Folder", kShowDetailedAction,
                                          "u", shows);
  } else if (notice->cancel != 0) {
    // No default action: a click on the notice itself must not cancel.
    g_notification_add_button_with_target(notification.get(), "Cancel", kCancelDetailedAction, "u",
                                          notice->cancel);
  }
  notices->in_use = service;
  outgoing.sent = true;
  g_application_send_notification(application, notice->id.c_str(), notification.get());
  g_debug("download notice: %s sent to %s (%s): %s", notice->id.c_str(), service_name(service),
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

// Sends `notice` now, or, when its id was sent less than a second ago, once
// the second is over, in place of any notice of that id still waiting.
void request(const std::shared_ptr<Notice>& notice) {
  Notices* notices = notices_of(notice->application.get());
  if (notices == nullptr) return;
  const app::Millis at = now();
  std::erase_if(notices->outgoing, [at](const auto& entry) {
    const Outgoing& outgoing = entry.second;
    return !outgoing.pending && outgoing.last_sent &&
           at - *outgoing.last_sent > kForgetOutgoingAfter;
  });
  Outgoing& outgoing = notices->outgoing[notice->id];
  if (outgoing.withdrawn) return;
  const bool waiting = outgoing.pending != nullptr;
  outgoing.pending = notice;
  if (waiting) return;
  const app::Millis wait = app::resend_wait(outgoing.last_sent, at);
  auto go = [notices, id = notice->id] {
    Outgoing& due = notices->outgoing[id];
    std::shared_ptr<Notice> next = std::move(due.pending);
    if (!next) return;
    due.last_sent = now();
    send_when_served(next);
  };
  if (wait == app::Millis{0}) {
    go();
  } else {
    outgoing.timer.start(wait, go);
  }
}

// Takes the notice of `id` off the screen, and keeps any notice of that id
// still on its way from showing.
void withdraw(GApplication* application, const std::string& id) {
  Notices* notices = notices_of(application);
  if (notices == nullptr) return;
  Outgoing& outgoing = notices->outgoing[id];
  outgoing.withdrawn = true;
  outgoing.pending.reset();
  outgoing.timer.stop();
  outgoing.last_sent = now();
  // Only a notice GLib was given: withdrawing first would make GLib choose
  // its backend before the program knows a service is there.
  if (outgoing.sent) g_application_withdraw_notification(application, id.c_str());
  g_debug("download notice: %s withdrawn", id.c_str());
}

std::shared_ptr<Notice> notice_of(GApplication* application, std::string id) {
  auto notice = std::make_shared<Notice>();
  notice->application = GObjectPtr<GApplication>::retain(application);
  notice->id = std::move(id);
  return notice;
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

  auto cancel =
      GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(kCancelAction, G_VARIANT_TYPE_UINT32));
  // The same for Cancel: only an id of a running download's notice cancels
  // it, and only while it runs.
  connect<void(GSimpleAction*, GVariant*)>(
      cancel.get(), "activate",
      [application](GSimpleAction*, GVariant* target) {
        Notices* notices = notices_of(application);
        const std::uint32_t id = target != nullptr ? g_variant_get_uint32(target) : 0;
        const std::function<void()>* found = notices ? notices->running.find(id) : nullptr;
        if (found == nullptr) {
          g_debug("download notice: no running download %u to cancel", id);
          return;
        }
        g_debug("download notice: cancelling running download %u", id);
        // A copy: the cancel may end the download at once, and its entry
        // goes with it.
        const std::function<void()> cancel_it = *found;
        cancel_it();
      })
      .forget();
  g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(cancel.get()));
}

std::pair<std::string, std::string> saved_name_and_folder(const std::string& path) {
  GCharPtr name(g_filename_display_basename(path.c_str()));
  GCharPtr folder(g_path_get_dirname(path.c_str()));
  GCharPtr shown_folder(g_filename_display_name(folder.get()));
  const char* home = g_get_home_dir();
  // Without a download folder the file went where the program was started,
  // which the user may not think of looking in: the notice says why.
  const app::DownloadDirectory directory = app::download_directory();
  return {name.get(),
          app::download_folder_for_people(shown_folder.get(), home ? home : "",
                                          !directory.configured && directory.path == folder.get())};
}

void announce_download_saved(const std::string& path) {
  GApplication* application = g_application_get_default();
  Notices* notices = notices_of(application);
  if (notices == nullptr) return;
  auto [name, folder] = saved_name_and_folder(path);
  notices->saved.add(now(), {std::move(name), std::move(folder)});
  auto notice = notice_of(application, "download-saved-" + std::to_string(notices->saved.number()));
  // "Show in Folder" of a group's notice shows its last file, in its folder.
  notice->path = path;
  notice->text = [group = notices->saved](app::BodyForm form) {
    return app::saved_group_notice(group, form);
  };
  request(notice);
}

void announce_download_failed(const std::string& name, const std::string& reason) {
  GApplication* application = g_application_get_default();
  Notices* notices = notices_of(application);
  if (notices == nullptr) return;
  notices->failed.add(now(), {name, reason});
  auto notice =
      notice_of(application, "download-failed-" + std::to_string(notices->failed.number()));
  notice->text = [group = notices->failed](app::BodyForm form) {
    return app::failed_group_notice(group, form);
  };
  request(notice);
}

DownloadNotice::DownloadNotice(WebKitDownload* download, std::string path)
    : download_(download), path_(std::move(path)), clock_(now()) {
  assert_main_thread("DownloadNotice");
  GApplication* application = g_application_get_default();
  Notices* notices = notices_of(application);
  if (notices == nullptr) return;
  application_ = GObjectPtr<GApplication>::retain(application);
  name_ = GCharPtr(g_filename_display_basename(path_.c_str())).get();
  id_ = "download-" + std::to_string(++notices->downloads);
  // A tick a second reads how much has come: the "received-data" signal
  // comes for every chunk, far more often than the notice may change.
  ticker_.start(app::kNoticeResendInterval, [this] { tick(); });
}

DownloadNotice::~DownloadNotice() {
  end();
  // Ended with no notice of its end (the user cancelled it): the running
  // notice goes, so no stale one is left.
  if (clock_.shown() && !ended_) withdraw(application_.get(), id_);
}

void DownloadNotice::end() {
  ticker_.stop();
  if (Notices* notices = notices_of(application_.get()); notices && cancel_id_ != 0)
    notices->running.take(cancel_id_);
  cancel_id_ = 0;
}

void DownloadNotice::tick() {
  ticker_.start(app::kNoticeResendInterval, [this] { tick(); });
  Notices* notices = notices_of(application_.get());
  if (notices == nullptr) return;
  WebKitURIResponse* response = webkit_download_get_response(download_);
  const std::uint64_t length =
      response != nullptr ? webkit_uri_response_get_content_length(response) : 0;
  const std::string progress =
      app::download_progress_words(webkit_download_get_received_data_length(download_), length);
  if (!clock_.due(now(), progress)) return;
  if (cancel_id_ == 0)
    cancel_id_ = notices->running.add([download = download_] { webkit_download_cancel(download); });
  auto notice = notice_of(application_.get(), id_);
  notice->cancel = cancel_id_;
  notice->text = [name = name_, progress](app::BodyForm form) {
    return app::running_notice(name, progress, form);
  };
  request(notice);
}

void DownloadNotice::saved() {
  end();
  ended_ = true;
  if (!clock_.shown()) {
    announce_download_saved(path_);
    return;
  }
  // The user has watched this one: its own notice says it is saved.
  auto notice = notice_of(application_.get(), id_);
  notice->path = path_;
  notice->text = [place = saved_name_and_folder(path_)](app::BodyForm form) {
    return app::saved_notice(place.first, place.second, form);
  };
  request(notice);
}

void DownloadNotice::failed(const std::string& name, const std::string& reason) {
  end();
  ended_ = true;
  if (!clock_.shown()) {
    announce_download_failed(name, reason);
    return;
  }
  auto notice = notice_of(application_.get(), id_);
  notice->text = [name, reason](app::BodyForm form) {
    return app::failed_notice(name, reason, form);
  };
  request(notice);
}

}  // namespace qm::host
