// The ownership handles and the signal connection helper.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include "app/glib_ptr.h"
#include "app/signal.h"
#include "tests/unit/log_capture.h"

namespace qm {
namespace {

// Reads the count straight from the object, so the object must still be alive. That is why the
// tests hold an extra reference across the end of a handle.
guint ref_count(gpointer object) {
  return G_OBJECT(object)->ref_count;
}

TEST(GObjectPtr, AdoptTakesOverWithoutAddingAReference) {
  GCancellable* raw = g_cancellable_new();
  {
    auto held = GObjectPtr<GCancellable>::adopt(raw);
    EXPECT_EQ(held.get(), raw);
    // The new object starts with one reference and adopting must not add a second, or the object
    // would leak.
    EXPECT_EQ(ref_count(raw), 1u);
    g_object_ref(raw);  // keep it alive past the handle to observe the unref
  }
  // There were two references inside the block, the handle's and the extra one. A count of 1 shows
  // that the handle gave back exactly its own.
  EXPECT_EQ(ref_count(raw), 1u);
  g_object_unref(raw);
}

TEST(GObjectPtr, RetainAddsAReference) {
  GCancellable* raw = g_cancellable_new();
  {
    auto held = GObjectPtr<GCancellable>::retain(raw);
    // The caller's reference stays the caller's, so it still has to be released at the end of the
    // test.
    EXPECT_EQ(ref_count(raw), 2u);
  }
  EXPECT_EQ(ref_count(raw), 1u);
  g_object_unref(raw);
}

TEST(GObjectPtr, RetainSinksAFloatingReference) {
  // GSimpleAction is not floating, so use an initially-unowned type.
  GObject* floating = G_OBJECT(g_object_new(G_TYPE_INITIALLY_UNOWNED, nullptr));
  // A floating object has a count of 1 that nobody owns yet. Sinking turns that reference into the
  // handle's own, so the count stays at 1 instead of rising to 2.
  ASSERT_TRUE(g_object_is_floating(floating));
  {
    auto held = GObjectPtr<GObject>::retain(floating);
    EXPECT_FALSE(g_object_is_floating(floating));
    EXPECT_EQ(ref_count(floating), 1u);
    g_object_ref(floating);
  }
  EXPECT_EQ(ref_count(floating), 1u);
  g_object_unref(floating);
}

TEST(GObjectPtr, CopyMoveResetRelease) {
  auto a = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  GCancellable* raw = a.get();
  {
    GObjectPtr<GCancellable> b = a;  // copy adds
    EXPECT_EQ(ref_count(raw), 2u);
    GObjectPtr<GCancellable> c = std::move(b);  // move transfers
    EXPECT_FALSE(b);  // NOLINT(bugprone-use-after-move): the moved-from state is under test.
    EXPECT_EQ(ref_count(raw), 2u);
    c.reset();
    EXPECT_EQ(ref_count(raw), 1u);
  }
  // release() hands the reference to the caller without dropping it, so the unref below is needed.
  GCancellable* released = a.release();
  EXPECT_FALSE(a);
  EXPECT_EQ(ref_count(released), 1u);
  g_object_unref(released);
  GObjectPtr<GCancellable> empty = nullptr;
  EXPECT_FALSE(empty);
}

TEST(GPtr, FreesWithTheGLibFunctionAndFillsErrors) {
  GCharPtr text(g_strdup("quill"));
  EXPECT_STREQ(text.get(), "quill");
  GErrorPtr error;
  gchar* contents = nullptr;
  // out() lets the C function write its error through the owning pointer, which then holds it.
  EXPECT_FALSE(g_file_get_contents("/nonexistent/quillmere", &contents, nullptr, out(error)));
  EXPECT_EQ(contents, nullptr);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain, G_FILE_ERROR);
  GStrvPtr parts(g_strsplit("a,b", ",", -1));
  EXPECT_STREQ(parts.get()[1], "b");
}

TEST(Connection, CallsTheCallableAndDisconnectsOnDestruction) {
  auto cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  // The handler captures this by reference, so it must outlive the connection.
  int calls = 0;
  {
    Connection c = connect<void(GCancellable*)>(cancellable.get(), "cancelled",
                                                [&calls](GCancellable*) { ++calls; });
    EXPECT_TRUE(c.connected());
    g_cancellable_cancel(cancellable.get());
    EXPECT_EQ(calls, 1);
  }
  // A cancellable emits "cancelled" only when it passes from not cancelled to cancelled. Without
  // the reset the second cancel would emit nothing, and the check would pass even with the handler
  // still connected.
  g_cancellable_reset(cancellable.get());
  g_cancellable_cancel(cancellable.get());
  EXPECT_EQ(calls, 1);  // the handler went with its connection
}

TEST(Connection, OutlivingTheInstanceIsSafeAndMoveKeepsTheHandler) {
  auto cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  int calls = 0;
  Connection outer;
  {
    Connection inner = connect<void(GCancellable*)>(cancellable.get(), "cancelled",
                                                    [&calls](GCancellable*) { ++calls; });
    // The moved-from connection ends with the block and must not take the handler with it.
    outer = std::move(inner);
  }
  g_cancellable_cancel(cancellable.get());
  EXPECT_EQ(calls, 1);
  // Drops the only reference, so the object is finalized while the connection still exists.
  cancellable.reset();  // the instance dies first
  outer.disconnect();   // must not touch the dead instance
  EXPECT_FALSE(outer.connected());
}

TEST(Connection, ExceptionsStayOnOurSideAsAWarning) {
  auto cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  // The signal is emitted from C code, which an exception must not unwind through, so the
  // connection helper has to catch it.
  Connection c = connect<void(GCancellable*)>(cancellable.get(), "cancelled", [](GCancellable*) {
    throw std::runtime_error("handler failure");
  });
  // Must be in place before the cancel, since the warning is logged during the emission.
  testing::LogCapture log;
  g_cancellable_cancel(cancellable.get());  // reported, not propagated
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].level, G_LOG_LEVEL_WARNING);
  EXPECT_EQ(log.lines()[0].text, "signal handler failed: handler failure");
}

}  // namespace
}  // namespace qm
