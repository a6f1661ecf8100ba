#include "host/single_instance.h"

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>
#include <vector>

#include "app/data_dir.h"
#include "app/fatal.h"
#include "app/glib_ptr.h"
#include "host/web_contexts.h"

// GtkApplication hands the platform data of an activation (what the start
// that is handed over sent) only to its before_emit and after_emit
// functions, so the application object is a subclass that keeps the
// startup-notification id between the two, for the "activate" handler.
//
// The platform data comes from any process on the session bus, through
// either interface an application exports (org.gtk.Application and
// org.freedesktop.Application, for every method that activates), and
// GtkApplication's own before_emit gives its startup id to the display, where
// it becomes a window property. So the subclass bounds it first: GTK, and
// the "activate" handler, see only the platform data without an id that is
// not acceptable.
struct QmApplication {
  GtkApplication parent;
  gchar* startup_id;
  GVariant* platform_data;  // the bounded platform data, between the two
};

struct QmApplicationClass {
  GtkApplicationClass parent_class;
};

G_DEFINE_TYPE(QmApplication, qm_application, GTK_TYPE_APPLICATION)

namespace {

QmApplication* as_qm_application(GApplication* application) {
  return G_TYPE_CHECK_INSTANCE_CAST(application, qm_application_get_type(), QmApplication);
}

// The keys under which GTK takes a startup id from platform data: the X11
// startup-notification id and the Wayland activation token.
bool is_startup_key(const char* key) {
  return std::strcmp(key, "desktop-startup-id") == 0 || std::strcmp(key, "activation-token") == 0;
}

// `platform_data` without the startup ids that are not acceptable (a new,
// full reference).
GVariant* bounded_platform_data(GVariant* platform_data) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  if (platform_data != nullptr && g_variant_is_of_type(platform_data, G_VARIANT_TYPE_VARDICT)) {
    GVariantIter iter;
    g_variant_iter_init(&iter, platform_data);
    const char* key = nullptr;
    GVariant* value = nullptr;
    while (g_variant_iter_loop(&iter, "{&sv}", &key, &value)) {
      if (is_startup_key(key)) {
        gsize length = 0;
        const char* id = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)
                             ? g_variant_get_string(value, &length)
                             : nullptr;
        if (id == nullptr || !qm::app::acceptable_startup_id(std::string_view(id, length))) {
          g_debug("single instance: ignored the activation's %s (%s, %zu bytes)", key,
                  g_variant_get_type_string(value), static_cast<std::size_t>(length));
          continue;
        }
      }
      g_variant_builder_add(&builder, "{sv}", key, value);
    }
  }
  return g_variant_ref_sink(g_variant_builder_end(&builder));
}

}  // namespace

static void qm_application_before_emit(GApplication* application, GVariant* platform_data) {
  QmApplication* self = as_qm_application(application);
  g_clear_pointer(&self->startup_id, g_free);
  g_clear_pointer(&self->platform_data, g_variant_unref);
  self->platform_data = bounded_platform_data(platform_data);
  const char* startup_id = nullptr;
  if (g_variant_lookup(self->platform_data, "desktop-startup-id", "&s", &startup_id))
    self->startup_id = g_strdup(startup_id);
  G_APPLICATION_CLASS(qm_application_parent_class)->before_emit(application, self->platform_data);
}

static void qm_application_after_emit(GApplication* application, GVariant* platform_data) {
  QmApplication* self = as_qm_application(application);
  G_APPLICATION_CLASS(qm_application_parent_class)
      ->after_emit(application,
                   self->platform_data != nullptr ? self->platform_data : platform_data);
  g_clear_pointer(&self->startup_id, g_free);
  g_clear_pointer(&self->platform_data, g_variant_unref);
}

static void qm_application_finalize(GObject* object) {
  QmApplication* self = as_qm_application(G_APPLICATION(object));
  g_clear_pointer(&self->startup_id, g_free);
  g_clear_pointer(&self->platform_data, g_variant_unref);
  G_OBJECT_CLASS(qm_application_parent_class)->finalize(object);
}

static void qm_application_class_init(QmApplicationClass* klass) {
  G_APPLICATION_CLASS(klass)->before_emit = qm_application_before_emit;
  G_APPLICATION_CLASS(klass)->after_emit = qm_application_after_emit;
  G_OBJECT_CLASS(klass)->finalize = qm_application_finalize;
}

static void qm_application_init(QmApplication* self) {
  self->startup_id = nullptr;
  self->platform_data = nullptr;
}

namespace qm::host {
namespace {

// How long a start waits for a website data directory that another process
// holds: long enough for a run whose last window has just closed to write
// its data out and end.
constexpr std::chrono::milliseconds kLockWait{5000};

}  // namespace

GtkApplication* register_application(const std::string& identifier, bool unique) {
  const GApplicationFlags flags = unique ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_NON_UNIQUE;
  auto* application = static_cast<GtkApplication*>(g_object_new(
      qm_application_get_type(), "application-id", identifier.c_str(), "flags", flags, nullptr));
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(application), nullptr, &error)) {
    std::string message = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    fatal("Failed to initialize gtk backend!: " + message);
  }
  return application;
}

void hand_over_if_running(GtkApplication* application) {
  if (!g_application_get_is_remote(G_APPLICATION(application))) return;
  g_debug("single instance: handed over to the running instance");
  // The activation is a message without a reply; it must be on its way
  // before the process ends.
  g_application_activate(G_APPLICATION(application));
  if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(application)))
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  std::exit(0);
}

std::optional<std::string> activation_startup_id(GtkApplication* application) {
  const gchar* id = as_qm_application(G_APPLICATION(application))->startup_id;
  if (id == nullptr) return std::nullopt;
  return std::string(id);
}

void release_identifier(GtkApplication* application) {
  GApplication* app = G_APPLICATION(application);
  GDBusConnection* bus = g_application_get_dbus_connection(app);
  // A start that found another instance never gets here: it handed over and
  // ended. One opened to automation never owned the name.
  if (bus == nullptr) return;
  if ((g_application_get_flags(app) & G_APPLICATION_NON_UNIQUE) != 0) return;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
      g_variant_new("(s)", g_application_get_application_id(app)), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
  if (reply != nullptr) g_variant_unref(reply);
}

void lock_website_data(const app::AppConfig& config) {
  // Released when the process ends, however it ends; the process never
  // returns from its main loop.
  static std::vector<app::DataDirectoryLock> locks;
  std::set<std::string> seen;
  for (const app::WindowConfig& window : config.windows) {
    if (!window.create || window.incognito) continue;
    std::optional<std::string> directory = website_data_directory_of(window, config.identifier);
    // Windows that share a directory share its lock (a second flock of this
    // process's own would wait for the first).
    if (!directory || !seen.insert(*directory).second) continue;
    // A directory that cannot be made is reported when the window's web
    // context is made; nothing is kept there, so nothing needs a lock.
    if (!app::create_data_directory(*directory)) continue;
    app::DataDirectoryLock lock = app::DataDirectoryLock::acquire(*directory, kLockWait);
    if (lock.state() == app::DataDirectoryLock::State::InUse) {
      // Not a log record but the start's answer to the user who typed the
      // command: one line of its own on standard error, as documented, like
      // a command-line tool's error (and unlike a log line, it has no domain
      // or time stamp and always shows).
      g_printerr("%s\n", app::data_directory_in_use_message(*directory, lock.holder()).c_str());
      std::exit(1);
    }
    if (lock.state() == app::DataDirectoryLock::State::Unavailable) {
      // Going on without the lock would let a second start share the
      // directory, and one of the two would lose the other's website data.
      g_printerr("%s\n",
                 app::data_directory_lock_failed_message(*directory, lock.reason()).c_str());
      std::exit(1);
    }
    g_debug("single instance: lock acquired on %s", directory->c_str());
    locks.push_back(std::move(lock));
  }
}

}  // namespace qm::host
