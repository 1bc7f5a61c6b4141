# Real-time checks, each an executable of its own: the allocation test replaces the global
# operator new/delete, which must not leak into the other tests, and the stress test is also
# built alone under ThreadSanitizer by scripts/test-tsan.sh.
list(FILTER PLUGIN_TEST_SOURCES EXCLUDE REGEX "/RealtimeSafety[^/]*Test\\.cpp$")

function(snipwright_realtime_test target source)
  add_executable(${target} ${source})
  target_compile_options(${target} PRIVATE ${SNIPWRIGHT_WARNINGS})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE snipwright_plugin_host GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

snipwright_realtime_test(snipwright_allocation_tests ${CMAKE_CURRENT_LIST_DIR}/RealtimeSafetyAllocationTest.cpp)
snipwright_realtime_test(snipwright_stress_tests ${CMAKE_CURRENT_LIST_DIR}/RealtimeSafetyStressTest.cpp)
