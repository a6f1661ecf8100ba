# Table test of the build-time embedding tool (resources/embed.cpp): run as
#   cmake -DEMBED=<qm_embed> -DSOURCE_DIR=<repository> -DWORK=<scratch dir> -P embed_test.cmake
# Each row runs the tool and expects either success or a failure whose
# message contains the row's text; a build input that is missing, empty or
# unreadable must never turn into a program without its page or icon.
cmake_minimum_required(VERSION 3.25)
foreach(var EMBED SOURCE_DIR WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed_test.cmake: ${var} is not set")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/a_directory)
file(TOUCH ${WORK}/empty.html)
set(page /index.html=${SOURCE_DIR}/resources/index.html)
set(icon ${SOURCE_DIR}/resources/icons/32x32.png)
set(error_page ${SOURCE_DIR}/resources/error.html)

# name | expected ("ok" or a text of the error) | arguments after OUT.cpp, split by ^
set(rows
  "page and icon|ok|--asset^${page}^--error-page^${error_page}^--icon^${icon}"
  "no asset|no --asset given|--icon^${icon}"
  "no icon|no --icon given|--asset^${page}^--error-page^${error_page}"
  "missing page|cannot open ${WORK}/missing.html|--asset^/index.html=${WORK}/missing.html^--error-page^${error_page}^--icon^${icon}"
  "directory as page|cannot read ${WORK}/a_directory|--asset^/index.html=${WORK}/a_directory^--error-page^${error_page}^--icon^${icon}"
  "empty page|${WORK}/empty.html is empty|--asset^/index.html=${WORK}/empty.html^--error-page^${error_page}^--icon^${icon}"
  "key without slash|--asset wants /KEY=FILE|--asset^index.html=${SOURCE_DIR}/resources/index.html^--error-page^${error_page}^--icon^${icon}"
  "no file after key|--asset wants /KEY=FILE|--asset^/index.html=^--error-page^${error_page}^--icon^${icon}"
  "same key twice|asset key /index.html given twice|--asset^${page}^--asset^${page}^--error-page^${error_page}^--icon^${icon}"
  "missing icon|${WORK}/missing.png|--asset^${page}^--error-page^${error_page}^--icon^${WORK}/missing.png"
  "icon twice|--icon given twice|--asset^${page}^--error-page^${error_page}^--icon^${icon}^--icon^${icon}"
  "no error page|no --error-page given|--asset^${page}^--icon^${icon}"
  "error page twice|--error-page given twice|--asset^${page}^--error-page^${error_page}^--error-page^${error_page}^--icon^${icon}"
  "empty error page|${WORK}/empty.html is empty|--asset^${page}^--error-page^${WORK}/empty.html^--icon^${icon}")
set(failures 0)
foreach(row IN LISTS rows)
  string(REPLACE "|" ";" fields "${row}")
  string(REPLACE "^" ";" fields "${fields}")
  list(POP_FRONT fields name want)
  set(out_cpp ${WORK}/out.cpp)
  file(REMOVE ${out_cpp})
  execute_process(COMMAND ${EMBED} ${out_cpp} ${fields}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(want STREQUAL "ok")
    if(NOT result EQUAL 0)
      message(SEND_ERROR "${name}: failed (${result}): ${out}")
      math(EXPR failures "${failures} + 1")
    else()
      file(READ ${out_cpp} generated)
      # One asset: the error page is beside the table, never in it.
      if(NOT generated MATCHES "\"/index.html\"" OR NOT generated MATCHES "return {assets, 1}"
         OR NOT generated MATCHES "embedded_error_page\\(\\) { return {error_page, [0-9]+}"
         OR NOT generated MATCHES "embedded_window_icon\\(\\) { return {32, 32, {icon_rgba, 4096}}")
        message(SEND_ERROR "${name}: the generated table lacks the page or the icon:\n${generated}")
        math(EXPR failures "${failures} + 1")
      endif()
    endif()
  else()
    string(FIND "${out}" "${want}" at)
    if(result EQUAL 0 OR at EQUAL -1)
      message(SEND_ERROR "${name}: expected a failure naming \"${want}\", got ${result}: ${out}")
      math(EXPR failures "${failures} + 1")
    endif()
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} rows failed")
endif()
