// Handing work to the main thread.
//
// GTK, GDK and WebKit may only be used from the thread that runs the main
// loop. Other threads (the colour-scheme listener, for one) pass closures
// here; they run on the default main context at the given priority.
#pragma once

#include <glib.h>

#include <functional>

namespace qm {

// Records the calling thread as the main thread. Called once at start-up.
void mark_main_thread() noexcept;
bool is_main_thread() noexcept;
// Aborts with a message when called off the main thread.
void assert_main_thread(const char* where) noexcept;

// Marks the main loop as ended; later invoke_on_main calls fail.
void mark_main_loop_ended() noexcept;
bool main_loop_ended() noexcept;

// Queues `work` on the default main context. Returns false, and drops the
// work, when the main loop has already ended.
bool invoke_on_main(std::function<void()> work, int priority = G_PRIORITY_DEFAULT);

}  // namespace qm
