// The heap of this process after start-up.
#pragma once

namespace qm::host {

// Once per run, at the main loop's next idle moment, gives back to the
// system the heap pages that start-up used and freed: the configuration,
// the page scripts rendered from their templates, GTK's theme parsed, the
// loading page answered. The allocator keeps freed pages for the next
// allocations, and a process this size does not allocate as much again,
// so without this they stay the process's own (1 to 1.5 MiB here). Call
// it once the first web page has loaded; later calls do nothing.
void trim_heap_after_start_up();

}  // namespace qm::host
