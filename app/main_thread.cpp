#include "app/main_thread.h"

#include <atomic>
#include <cstdlib>
#include <thread>

#include "app/log.h"

namespace qm {
namespace {

std::atomic<std::thread::id> g_main_thread{};
std::atomic<bool> g_loop_ended{false};

gboolean run_work(gpointer data) {
  auto* work = static_cast<std::function<void()>*>(data);
  try {
    (*work)();
  } catch (...) {
    warn_current_exception("main-thread task");
  }
  return G_SOURCE_REMOVE;
}

void free_work(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void mark_main_thread() noexcept {
  g_main_thread.store(std::this_thread::get_id());
}

bool is_main_thread() noexcept {
  return g_main_thread.load() == std::this_thread::get_id();
}

void assert_main_thread(const char* where) noexcept {
  // A fault of the program itself, never of a page, logged as GLib logs a
  // broken precondition.
  if (!is_main_thread()) {
    g_critical("%s called off the main thread", where);
    std::abort();
  }
}

void mark_main_loop_ended() noexcept {
  g_loop_ended.store(true);
}

bool main_loop_ended() noexcept {
  return g_loop_ended.load();
}

bool invoke_on_main(std::function<void()> work, int priority) {
  if (main_loop_ended()) return false;
  auto* heap = new std::function<void()>(std::move(work));
  // The source holds the closure; free_work runs whether or not it ran.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, priority);
  g_source_set_callback(source, run_work, heap, free_work);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
  return true;
}

}  // namespace qm
