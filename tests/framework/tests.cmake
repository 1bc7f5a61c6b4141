# The framework's own code that our patches change and no host test reaches: the X11 file
# browser's text (drawn only when no dialog program or desktop portal is there), against Xvfb.
find_package(X11)
if(UNIX AND NOT APPLE AND X11_FOUND)
  add_executable(snipwright_framework_tests ${CMAKE_CURRENT_LIST_DIR}/FileBrowserTextTest.cpp)
  target_compile_options(snipwright_framework_tests PRIVATE ${SNIPWRIGHT_WARNINGS})
  target_include_directories(snipwright_framework_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  # The browser's source is included as the framework includes it, from a system path so that
  # its own warnings do not count as ours.
  target_include_directories(snipwright_framework_tests SYSTEM PRIVATE ${DPF_ROOT_DIR}/distrho/extra/sofd)
  target_link_libraries(snipwright_framework_tests PRIVATE X11::X11 GTest::gtest_main)
  gtest_discover_tests(snipwright_framework_tests ${SNIPWRIGHT_TEST_DISCOVERY} PROPERTIES TIMEOUT 120 LABELS plugin)
endif()
