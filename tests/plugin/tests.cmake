# Plug-in tests: the plug-in driven through the framework's exporter, as a host drives it.
file(GLOB PLUGIN_HOST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/host/*.cpp)
add_library(snipwright_plugin_host STATIC ${DPF_ROOT_DIR}/distrho/DistrhoPluginMain.cpp ${PLUGIN_HOST_SOURCES})
target_compile_definitions(snipwright_plugin_host PRIVATE DISTRHO_PLUGIN_TARGET_STATIC)
target_include_directories(snipwright_plugin_host PUBLIC ${CMAKE_CURRENT_LIST_DIR}/host ${DPF_ROOT_DIR}/distrho/src)
target_link_libraries(snipwright_plugin_host PUBLIC VelmoraSnipwright-dsp)

file(GLOB PLUGIN_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
include(${CMAKE_CURRENT_LIST_DIR}/realtime.cmake)
add_executable(snipwright_plugin_tests ${PLUGIN_TEST_SOURCES})
target_compile_options(snipwright_plugin_tests PRIVATE ${SNIPWRIGHT_WARNINGS})
target_include_directories(snipwright_plugin_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(snipwright_plugin_tests PRIVATE snipwright_plugin_host snipwright_test_support GTest::gtest_main)
gtest_discover_tests(snipwright_plugin_tests ${SNIPWRIGHT_TEST_DISCOVERY} PROPERTIES TIMEOUT 300 LABELS plugin)
