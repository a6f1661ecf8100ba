// Reading the process environment.
#pragma once

#include <glib.h>

#include <optional>
#include <string_view>

namespace qm::host {

// The value of the environment variable `name`; nothing when it is unset
// (an empty value is a value).
inline std::optional<std::string_view> environment_value(const char* name) {
  const char* value = g_getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

}  // namespace qm::host
