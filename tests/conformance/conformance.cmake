# Conformance: the built formats against third-party checkers and against what each format allows
# a host to do. Label `conformance` (ctest -L conformance). Needs the format binaries.
if(NOT SNIPWRIGHT_FORMATS)
  return()
endif()

# The checkers come as source tarballs with their build scripts and licences in
# third_party/plugin-checkers, so every clone has them. The environment variable
# SNIPWRIGHT_CHECKERS_DIR names another place; it also replaces a cached place that does not exist.
set(SNIPWRIGHT_CHECKERS_DEFAULT ${CMAKE_SOURCE_DIR}/third_party/plugin-checkers)
if(NOT "$ENV{SNIPWRIGHT_CHECKERS_DIR}" STREQUAL "")
  set(SNIPWRIGHT_CHECKERS_DEFAULT $ENV{SNIPWRIGHT_CHECKERS_DIR})
  if(DEFINED CACHE{SNIPWRIGHT_CHECKERS_DIR} AND NOT IS_DIRECTORY "${SNIPWRIGHT_CHECKERS_DIR}")
    unset(SNIPWRIGHT_CHECKERS_DIR CACHE)
  endif()
endif()
set(SNIPWRIGHT_CHECKERS_DIR ${SNIPWRIGHT_CHECKERS_DEFAULT}
    CACHE PATH "Sources and build scripts of the third-party plug-in checkers")
# The checkers' output and build logs; the binaries are kept in the user's cache
# (scripts/linux-checker.sh), built once for every build folder and clone.
set(SNIPWRIGHT_CHECKERS_BIN ${CMAKE_BINARY_DIR}/plugin-checkers)

# The checkers are separate programs: like any host they cannot load sanitizer-built modules, so
# sanitizer builds keep only the in-process tests below.
set(SNIPWRIGHT_CHECKERS vst3 clap clap-info lv2)
if(SNIPWRIGHT_SANITIZE)
  set(SNIPWRIGHT_CHECKERS)
endif()
foreach(checker ${SNIPWRIGHT_CHECKERS})
  string(REPLACE "-" "_" test_name "conformance_${checker}")
  add_test(NAME ${test_name}
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/run_checker.sh ${checker} ${SNIPWRIGHT_CHECKERS_DIR}
            ${SNIPWRIGHT_CHECKERS_BIN} ${PROJECT_BINARY_DIR}/bin ${PROJECT_VERSION})
  # A first run on a machine builds the checker (one to two minutes each on two cores).
  set_tests_properties(${test_name} PROPERTIES LABELS conformance SKIP_RETURN_CODE 77 TIMEOUT 900)
endforeach()

# The LV2 case above passes only on the validator's own evidence, also in a fresh build folder.
add_test(NAME conformance_lv2_checker
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/run_checker_lv2_check.sh ${PROJECT_BINARY_DIR}/bin
          ${CMAKE_BINARY_DIR}/test-tmp/conformance/lv2-checker)
set_tests_properties(conformance_lv2_checker PROPERTIES LABELS conformance SKIP_RETURN_CODE 77 TIMEOUT 60)

# The CLAP and VST3 builds under streams, states, ids and events that hosts may legally produce.
add_executable(snipwright_conformance_tests
  ${CMAKE_CURRENT_LIST_DIR}/ClapConformanceTest.cpp ${CMAKE_CURRENT_LIST_DIR}/Vst3ConformanceTest.cpp)
target_compile_options(snipwright_conformance_tests PRIVATE ${SNIPWRIGHT_WARNINGS})
target_include_directories(snipwright_conformance_tests PRIVATE ${CMAKE_SOURCE_DIR} ${DPF_ROOT_DIR}/distrho/src)
target_compile_definitions(snipwright_conformance_tests PRIVATE
  SNIPWRIGHT_CLAP_PATH="$<TARGET_FILE:VelmoraSnipwright-clap>"
  SNIPWRIGHT_VST3_PATH="$<TARGET_FILE:VelmoraSnipwright-vst3>")
target_link_libraries(snipwright_conformance_tests PRIVATE snipwright_test_support GTest::gtest_main ${CMAKE_DL_LIBS})
add_dependencies(snipwright_conformance_tests VelmoraSnipwright-clap VelmoraSnipwright-vst3)
gtest_discover_tests(snipwright_conformance_tests ${SNIPWRIGHT_TEST_DISCOVERY}
  PROPERTIES TIMEOUT 120 LABELS conformance)
