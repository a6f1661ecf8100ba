#include "bridge/event_name.h"

#include <glib.h>

#include <string>

namespace qm::bridge {

namespace {

// Letters and numbers by general category. This is the Unicode "Alphabetic"
// property without its few combining marks, and every "Numeric" character.
bool is_alphanumeric(gunichar c) {
  switch (g_unichar_type(c)) {
    case G_UNICODE_LOWERCASE_LETTER:
    case G_UNICODE_UPPERCASE_LETTER:
    case G_UNICODE_TITLECASE_LETTER:
    case G_UNICODE_MODIFIER_LETTER:
    case G_UNICODE_OTHER_LETTER:
    case G_UNICODE_DECIMAL_NUMBER:
    case G_UNICODE_LETTER_NUMBER:
    case G_UNICODE_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool is_valid_event_name(std::string_view name) {
  if (!g_utf8_validate_len(name.data(), name.size(), nullptr)) return false;
  for (const char* p = name.data(); p < name.data() + name.size(); p = g_utf8_next_char(p)) {
    gunichar c = g_utf8_get_char(p);
    if (c == '-' || c == '/' || c == ':' || c == '_') continue;
    if (!is_alphanumeric(c)) return false;
  }
  return true;
}

Result<void> validate_event_name(std::string_view name) {
  if (!is_valid_event_name(name)) return Error{std::string(kInvalidEventNameMessage)};
  return {};
}

}  // namespace qm::bridge
