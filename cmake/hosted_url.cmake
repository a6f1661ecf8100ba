# qm_check_hosted_url(VALUE): stops the configure step unless VALUE is an
# absolute http or https address. The address is compiled into a C string
# literal and loaded into the window as the first address a page comes
# from, so anything else is a build mistake: another scheme (javascript:,
# file:, data:) would give a page the window, a missing host gives WebKit
# nothing to load, and quotes, backslashes, whitespace or control characters
# would change the literal or the address.
function(qm_check_hosted_url value)
  set(reason "")
  # Control characters (0x01-0x1f, 0x7f), space, quotes and backslashes;
  # CMake strings cannot hold NUL.
  set(bad FALSE)
  foreach(code RANGE 1 32)
    list(APPEND bad_codes ${code})
  endforeach()
  list(APPEND bad_codes 34 39 92 127)
  foreach(code IN LISTS bad_codes)
    string(ASCII ${code} char)
    string(FIND "${value}" "${char}" at)
    if(at GREATER -1)
      set(bad TRUE)
    endif()
  endforeach()
  if(NOT value MATCHES "^(http|https)://")
    set(reason "it must start with http:// or https://")
  elseif(bad)
    set(reason "it must not hold whitespace, quotes, backslashes or control characters")
  elseif(NOT value MATCHES "^https?://([^@/?#]*@)?([^:/?#@]+|\\[[0-9A-Fa-f:.]+\\])(:[0-9]*)?([/?#]|$)")
    set(reason "it must name a host after the scheme")
  endif()
  if(NOT reason STREQUAL "")
    message(FATAL_ERROR "QM_HOSTED_APP_URL is \"${value}\": ${reason}; "
                        "the hosted application address must be an absolute http or https URL")
  endif()
endfunction()
