# Tests that are executables of their own: the allocation and publishing-race tests replace the
# global operator new/delete, which must not leak into the other tests, and the stress test is
# also built alone under ThreadSanitizer by scripts/test-tsan.sh.
list(FILTER PLUGIN_TEST_SOURCES EXCLUDE REGEX "/(RealtimeSafety[^/]*|PublishRace)Test\\.cpp$")
set(REPLACED_ALLOCATOR ${CMAKE_CURRENT_LIST_DIR}/allocator/ReplacedAllocator.cpp)

function(snipwright_realtime_test target)
  add_executable(${target} ${ARGN})
  target_compile_options(${target} PRIVATE ${SNIPWRIGHT_WARNINGS})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE snipwright_plugin_host snipwright_test_support GTest::gtest_main)
  gtest_discover_tests(${target} ${SNIPWRIGHT_TEST_DISCOVERY} PROPERTIES TIMEOUT 300 LABELS plugin)
endfunction()

snipwright_realtime_test(snipwright_allocation_tests ${CMAKE_CURRENT_LIST_DIR}/RealtimeSafetyAllocationTest.cpp
  ${REPLACED_ALLOCATOR})
snipwright_realtime_test(snipwright_publish_race_tests ${CMAKE_CURRENT_LIST_DIR}/PublishRaceTest.cpp
  ${REPLACED_ALLOCATOR})
snipwright_realtime_test(snipwright_stress_tests ${CMAKE_CURRENT_LIST_DIR}/RealtimeSafetyStressTest.cpp)
