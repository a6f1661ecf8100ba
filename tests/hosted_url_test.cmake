# Table test of qm_check_hosted_url (cmake/hosted_url.cmake): each row runs
# the check in a cmake process of its own, since a refused address stops
# the process, and compares the outcome with the row's.
cmake_minimum_required(VERSION 3.25)
if(DEFINED QM_URL)
  # One row: check the address given on the command line.
  include(${CMAKE_CURRENT_LIST_DIR}/../cmake/hosted_url.cmake)
  qm_check_hosted_url("${QM_URL}")
  return()
endif()

string(ASCII 1 soh)
string(ASCII 127 del)
string(ASCII 92 backslash)
set(rows
  "ok|https://app.quillmere.com/"
  "ok|http://127.0.0.1:47311/"
  "ok|http://[::1]:8080/path?q=1#top"
  "ok|https://user@example.com"
  "refused|javascript:alert(1)"
  "refused|file:///etc/passwd"
  "refused|ftp://example.com/"
  "refused|app.quillmere.com"
  "refused|//app.quillmere.com/"
  "refused|"
  "refused|https://"
  "refused|https:///path"
  "refused|https://:443/"
  "refused|https://user@/"
  "refused|https://app quillmere.com/"
  "refused| https://app.quillmere.com/"
  "refused|https://app.quillmere.com/\""
  "refused|https://app.quillmere.com/'"
  "refused|https://app.quillmere.com${backslash}x/"
  "refused|https://app.quillmere.com/${soh}"
  "refused|https://app.quillmere.com/${del}"
  "refused|https://app.quillmere.com/\tx")
set(failures 0)
foreach(row IN LISTS rows)
  string(FIND "${row}" "|" bar)
  string(SUBSTRING "${row}" 0 ${bar} want)
  math(EXPR start "${bar} + 1")
  string(SUBSTRING "${row}" ${start} -1 url)
  execute_process(COMMAND ${CMAKE_COMMAND} "-DQM_URL=${url}" -P ${CMAKE_CURRENT_LIST_FILE}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(result EQUAL 0)
    set(got ok)
  else()
    set(got refused)
    # A refusal must come from the check and name the value.
    if(NOT out MATCHES "QM_HOSTED_APP_URL is[ \n]+\"")
      set(got "failed otherwise")
    endif()
  endif()
  if(NOT got STREQUAL want)
    message(SEND_ERROR "\"${url}\": expected ${want}, got ${got}\n${out}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} rows failed")
endif()
