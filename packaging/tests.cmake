# Packaging tests: the Debian package is built once (packaging.deb) and the
# others inspect it, unpack it and run the program from it.
set(QM_PACKAGING_ENV
    QM_BUILD_DIR=${PROJECT_BINARY_DIR}
    QM_SOURCE_DIR=${PROJECT_SOURCE_DIR}
    QM_PACKAGE_DIR=${CPACK_PACKAGE_DIRECTORY}
    QM_PACKAGE_VERSION=${PROJECT_VERSION}
    QM_APP_IDENTIFIER=${QM_APP_IDENTIFIER}
    QM_DESKTOP_ENTRY=${QM_DESKTOP_ENTRY})

function(qm_packaging_test name)
  cmake_parse_arguments(ARG "" "FIXTURE;TIMEOUT" "" ${ARGN})
  add_test(NAME packaging.${name}
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/${name}.sh)
  set_tests_properties(packaging.${name} PROPERTIES
    LABELS packaging
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "${QM_PACKAGING_ENV}")
  if(ARG_FIXTURE STREQUAL "setup")
    set_tests_properties(packaging.${name} PROPERTIES FIXTURES_SETUP qm_deb RESOURCE_LOCK qm_deb)
  elseif(ARG_FIXTURE STREQUAL "required")
    set_tests_properties(packaging.${name} PROPERTIES FIXTURES_REQUIRED qm_deb)
  endif()
endfunction()

qm_packaging_test(build_deb FIXTURE setup TIMEOUT 240)
qm_packaging_test(contents FIXTURE required TIMEOUT 60)
qm_packaging_test(lintian FIXTURE required TIMEOUT 240)
qm_packaging_test(installed_files FIXTURE required TIMEOUT 120)
qm_packaging_test(window FIXTURE required TIMEOUT 120)
qm_packaging_test(wayland FIXTURE required TIMEOUT 120)
qm_packaging_test(icon_renderings TIMEOUT 60)
