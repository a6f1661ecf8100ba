#include "host/heap.h"

#include <glib.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qm::host {

void trim_heap_after_start_up() {
  static bool trimmed = false;
  if (trimmed) return;
  trimmed = true;
#if defined(__GLIBC__)
  // At low priority, after whatever the load left to draw and answer.
  g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer) -> gboolean {
        const gint64 start = g_get_monotonic_time();
        // Every arena, and the free pages inside the heap, not only its top.
        malloc_trim(0);
        g_debug("memory: freed heap pages returned after start-up, in %lld µs",
                static_cast<long long>(g_get_monotonic_time() - start));
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
#endif
}

}  // namespace qm::host
