set(SNIPWRIGHT_HOST_TEST_TMP ${CMAKE_BINARY_DIR}/test-tmp/hosts)

# The uninstaller against a home laid out as the installer leaves it.
add_test(NAME host_uninstall COMMAND ${CMAKE_CURRENT_LIST_DIR}/uninstall_check.sh ${SNIPWRIGHT_HOST_TEST_TMP}/uninstall)
set_tests_properties(host_uninstall PROPERTIES LABELS hosts)

# Host tests: the built format binaries loaded the way hosts load them. They need the formats,
# so builds that leave them out (SNIPWRIGHT_FORMATS=OFF) skip these.
if(NOT SNIPWRIGHT_FORMATS)
  return()
endif()

# CLAP: a loader in the tests plays the host (no CLAP host is packaged for Debian).
add_executable(snipwright_clap_tests ${CMAKE_CURRENT_LIST_DIR}/ClapLoaderTest.cpp)
target_compile_options(snipwright_clap_tests PRIVATE ${SNIPWRIGHT_WARNINGS})
target_include_directories(snipwright_clap_tests PRIVATE ${CMAKE_SOURCE_DIR} ${DPF_ROOT_DIR}/distrho/src)
target_compile_definitions(snipwright_clap_tests PRIVATE SNIPWRIGHT_CLAP_PATH="$<TARGET_FILE:VelmoraSnipwright-clap>")
target_link_libraries(snipwright_clap_tests PRIVATE snipwright_test_support GTest::gtest_main ${CMAKE_DL_LIBS})
add_dependencies(snipwright_clap_tests VelmoraSnipwright-clap)
gtest_discover_tests(snipwright_clap_tests ${SNIPWRIGHT_TEST_DISCOVERY} PROPERTIES TIMEOUT 120 LABELS hosts)

# VST3: a loader in the tests plays the host, built on the framework's VST3 interface headers.
add_executable(snipwright_vst3_host_tests ${CMAKE_CURRENT_LIST_DIR}/Vst3HostTest.cpp)
target_compile_options(snipwright_vst3_host_tests PRIVATE ${SNIPWRIGHT_WARNINGS})
target_include_directories(snipwright_vst3_host_tests PRIVATE ${CMAKE_SOURCE_DIR} ${DPF_ROOT_DIR}/distrho/src)
target_compile_definitions(snipwright_vst3_host_tests PRIVATE SNIPWRIGHT_VST3_PATH="$<TARGET_FILE:VelmoraSnipwright-vst3>")
target_link_libraries(snipwright_vst3_host_tests PRIVATE snipwright_test_support GTest::gtest_main ${CMAKE_DL_LIBS})
add_dependencies(snipwright_vst3_host_tests VelmoraSnipwright-vst3)
gtest_discover_tests(snipwright_vst3_host_tests ${SNIPWRIGHT_TEST_DISCOVERY} PROPERTIES TIMEOUT 120 LABELS hosts)

# LV2: lilv, the library LV2 hosts load plug-ins with, plays the host in the tests.
pkg_check_modules(LILV IMPORTED_TARGET lilv-0)
if(LILV_FOUND)
  add_executable(snipwright_lv2_host_tests ${CMAKE_CURRENT_LIST_DIR}/Lv2HostTest.cpp)
  target_compile_options(snipwright_lv2_host_tests PRIVATE ${SNIPWRIGHT_WARNINGS})
  target_include_directories(snipwright_lv2_host_tests PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(snipwright_lv2_host_tests PRIVATE
                             SNIPWRIGHT_LV2_BUNDLE="${PROJECT_BINARY_DIR}/bin/VelmoraSnipwright.lv2")
  target_link_libraries(snipwright_lv2_host_tests PRIVATE snipwright_test_support GTest::gtest_main PkgConfig::LILV)
  add_dependencies(snipwright_lv2_host_tests VelmoraSnipwright-lv2)
  gtest_discover_tests(snipwright_lv2_host_tests ${SNIPWRIGHT_TEST_DISCOVERY} PROPERTIES TIMEOUT 120 LABELS hosts)
else()
  message(STATUS "lilv not found (Debian's liblilv-dev): the LV2 host tests are left out")
endif()

# LV2 as lilv reads it.
add_test(NAME host_lv2info
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/lv2info_check.sh ${PROJECT_BINARY_DIR}/bin ${SNIPWRIGHT_HOST_TEST_TMP}/lv2info)
set_tests_properties(host_lv2info PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60 LABELS hosts)

# Real hosts: jalv and Ardour 7. A host cannot load sanitizer-built modules (the sanitizer runtime
# has to come first in the process), so those builds leave them out.
if(SNIPWRIGHT_SANITIZE)
  return()
endif()

# jalv restoring a saved state under a dummy JACK server.
add_test(NAME host_jalv_restore
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/jalv_restore_check.sh ${PROJECT_BINARY_DIR}/bin ${SNIPWRIGHT_HOST_TEST_TMP}/jalv)
set_tests_properties(host_jalv_restore PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120 RESOURCE_LOCK audio_session LABELS hosts)

# jalv applying presets that hold command keys to a reopened project.
add_test(NAME host_jalv_preset
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/jalv_preset_check.sh ${PROJECT_BINARY_DIR}/bin ${SNIPWRIGHT_HOST_TEST_TMP}/jalv-preset)
set_tests_properties(host_jalv_preset PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120 RESOURCE_LOCK audio_session LABELS hosts)

# Ardour 7, headless, for both formats Ardour loads.
foreach(format vst3 lv2)
  add_test(NAME host_ardour_${format}
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/run_ardour_test.sh ${format} ${PROJECT_BINARY_DIR}/bin
            ${SNIPWRIGHT_HOST_TEST_TMP}/ardour-${format})
  # One Ardour (or audio server) at a time: they share the machine's audio and shared memory.
  set_tests_properties(host_ardour_${format} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300
                       RESOURCE_LOCK audio_session LABELS hosts)
endforeach()
