// The way to the hosted application is opened ahead: the lookup goes to the
// system's resolver without the program waiting for it, and its answer is
// freed whatever it is; the connection to the origin is opened from a view
// that carries no request on it.
#include "host/connect_ahead.h"

#include <gio/gio.h>

#include <string>
#include <vector>

#include "app/glib_ptr.h"
#include "tests/host/host_test.h"

namespace qm::host::test {
namespace {

// A resolver that records the names it is asked for and answers only when
// the test says.
struct QmFakeResolver {
  GResolver parent;
};
struct QmFakeResolverClass {
  GResolverClass parent_class;
};
G_DEFINE_TYPE(QmFakeResolver, qm_fake_resolver, G_TYPE_RESOLVER)

std::vector<std::string> asked;
std::vector<GTask*> pending;

void fake_lookup_async(GResolver* resolver, const gchar* hostname, GCancellable* cancellable,
                       GAsyncReadyCallback callback, gpointer user_data) {
  asked.emplace_back(hostname);
  pending.push_back(g_task_new(resolver, cancellable, callback, user_data));
}

void fake_lookup_with_flags_async(GResolver* resolver, const gchar* hostname,
                                  GResolverNameLookupFlags, GCancellable* cancellable,
                                  GAsyncReadyCallback callback, gpointer user_data) {
  fake_lookup_async(resolver, hostname, cancellable, callback, user_data);
}

GList* fake_lookup_finish(GResolver*, GAsyncResult* result, GError** error) {
  return static_cast<GList*>(g_task_propagate_pointer(G_TASK(result), error));
}

void qm_fake_resolver_class_init(QmFakeResolverClass* klass) {
  GResolverClass* resolver = G_RESOLVER_CLASS(klass);
  resolver->lookup_by_name_async = fake_lookup_async;
  resolver->lookup_by_name_finish = fake_lookup_finish;
  resolver->lookup_by_name_with_flags_async = fake_lookup_with_flags_async;
  resolver->lookup_by_name_with_flags_finish = fake_lookup_finish;
}

void qm_fake_resolver_init(QmFakeResolver*) {}

using HostConnectAhead = HostTest;

TEST_F(HostConnectAhead, LooksUpWithoutWaitingAndFreesEveryAnswer) {
  auto original = GObjectPtr<GResolver>::adopt(g_resolver_get_default());
  GResolver* fake = G_RESOLVER(g_object_new(qm_fake_resolver_get_type(), nullptr));
  g_resolver_set_default(fake);
  expect_finalized(fake, "the stand-in resolver");
  g_object_unref(fake);
  asked.clear();

  look_up_ahead("");
  EXPECT_TRUE(asked.empty());

  // Both calls return while their questions are still open.
  look_up_ahead("app.quillmere.test");
  look_up_ahead("down.quillmere.test");
  ASSERT_EQ(asked, (std::vector<std::string>{"app.quillmere.test", "down.quillmere.test"}));
  ASSERT_EQ(pending.size(), 2u);

  GInetAddress* address = g_inet_address_new_from_string("192.0.2.7");
  expect_finalized(address, "the answer's address");
  g_task_return_pointer(pending[0], g_list_append(nullptr, address),
                        reinterpret_cast<GDestroyNotify>(g_resolver_free_addresses));
  g_task_return_new_error(pending[1], G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "no such host");
  for (GTask* task : pending) g_object_unref(task);
  pending.clear();
  // The answer is freed once the main loop hands it back.
  EXPECT_TRUE(wait_until([&] { return finalized(address); }, kFinalizeBound, "the answer freed"));
  g_resolver_set_default(original.get());
}

TEST_F(HostConnectAhead, OpensAConnectionThatCarriesNoRequest) {
  // A loopback listener standing in for the hosted application.
  auto service = GObjectPtr<GSocketService>::adopt(g_socket_service_new());
  auto any = GObjectPtr<GInetAddress>::adopt(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
  auto wanted = GObjectPtr<GSocketAddress>::adopt(g_inet_socket_address_new(any.get(), 0));
  GSocketAddress* bound = nullptr;
  ASSERT_TRUE(g_socket_listener_add_address(G_SOCKET_LISTENER(service.get()), wanted.get(),
                                            G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr,
                                            &bound, nullptr));
  const guint16 port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
  g_object_unref(bound);
  std::vector<GObjectPtr<GSocketConnection>> accepted;
  Connection incoming = connect<gboolean(GSocketService*, GSocketConnection*, GObject*)>(
      service.get(), "incoming", [&](GSocketService*, GSocketConnection* connection, GObject*) {
        accepted.push_back(GObjectPtr<GSocketConnection>::retain(connection));
        return TRUE;
      });

  GtkWidget* view = webkit_web_view_new();
  gtk_box_pack_start(new_window_box(), view, TRUE, TRUE, 0);
  connect_ahead(WEBKIT_WEB_VIEW(view), "http://127.0.0.1:" + std::to_string(port));
  ASSERT_TRUE(wait_until([&] { return !accepted.empty(); }, kLoadBound, "the connection"));

  // A request would follow the handshake at once; none comes.
  GInputStream* input = g_io_stream_get_input_stream(G_IO_STREAM(accepted[0].get()));
  bool read_something = false;
  auto reading = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  char byte = 0;
  g_input_stream_read_async(
      input, &byte, 1, G_PRIORITY_DEFAULT, reading.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        GErrorPtr error;
        const gssize got = g_input_stream_read_finish(G_INPUT_STREAM(source), result, out(error));
        if (got > 0) *static_cast<bool*>(data) = true;
      },
      &read_something);
  EXPECT_FALSE(wait_until([&] { return read_something; }, 500ms, "a request"));
  g_cancellable_cancel(reading.get());
  EXPECT_EQ(accepted.size(), 1u);
  g_socket_service_stop(service.get());
}

}  // namespace
}  // namespace qm::host::test
