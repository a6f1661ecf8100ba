/*
 * Prints with an explicit length, because a string_view need not end in NUL.
 */
#include "app/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace qm {

void fatal(std::string_view message) {
  std::fprintf(stderr, "quillmere: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace qm
