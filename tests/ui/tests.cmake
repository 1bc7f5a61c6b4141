# Editor tests. The editor's logic (state, messaging, input, geometry, faces) builds without DPF
# or OpenGL so the tests can drive it directly; the X11 drag-out is tested against a real X
# server (Xvfb, started by the test) and the finished editor through the standalone.

file(GLOB SNIPWRIGHT_UI_LOGIC_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/ui/Editor*.cpp)
add_library(snipwright_ui_logic STATIC ${SNIPWRIGHT_UI_LOGIC_SOURCES})
target_include_directories(snipwright_ui_logic PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/ui)
target_compile_options(snipwright_ui_logic PRIVATE ${SNIPWRIGHT_WARNINGS})
target_link_libraries(snipwright_ui_logic PUBLIC snipwright_engine)

file(GLOB UI_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*Test.cpp)
set(UI_X11_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/FileDragX11Test.cpp)
find_package(X11)
set(SNIPWRIGHT_UI_X11_TESTS OFF)
if(UNIX AND NOT APPLE AND X11_FOUND AND X11_Xtst_FOUND)
  set(SNIPWRIGHT_UI_X11_TESTS ON)
else()
  list(REMOVE_ITEM UI_TEST_SOURCES ${UI_X11_TEST_SOURCES})
endif()

add_executable(snipwright_ui_tests ${UI_TEST_SOURCES})
target_compile_options(snipwright_ui_tests PRIVATE ${SNIPWRIGHT_WARNINGS})
target_link_libraries(snipwright_ui_tests PRIVATE snipwright_ui_logic snipwright_test_support GTest::gmock GTest::gtest_main)
if(SNIPWRIGHT_UI_X11_TESTS)
  target_sources(snipwright_ui_tests PRIVATE ${CMAKE_SOURCE_DIR}/ui/FileDragX11.cpp ${CMAKE_SOURCE_DIR}/ui/FileDropX11.cpp)
  target_link_libraries(snipwright_ui_tests PRIVATE X11::X11 X11::Xtst Threads::Threads)
endif()
gtest_discover_tests(snipwright_ui_tests ${SNIPWRIGHT_TEST_DISCOVERY} PROPERTIES TIMEOUT 120 LABELS unit)

# The real standalone under Xvfb and a dummy JACK server: load a song, generate, screenshot.
if(TARGET VelmoraSnipwright-jack)
  add_test(NAME snipwright_ui_screenshot
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/editor_screenshot.sh $<TARGET_FILE:VelmoraSnipwright-jack>
            ${CMAKE_BINARY_DIR}/ui-screenshots)
  set_tests_properties(snipwright_ui_screenshot PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77 RESOURCE_LOCK audio_session
    LABELS hosts)
endif()
