# The framework's Windows save dialog, which our patch changes and no validator opens: driven
# under Wine on a private X server (xvfb-run), since Wine needs a display to show a dialog.
add_executable(snipwright_windows_dialog_tests ${CMAKE_CURRENT_LIST_DIR}/SaveDialogWindowsTest.cpp)
target_compile_options(snipwright_windows_dialog_tests PRIVATE ${SNIPWRIGHT_WARNINGS})
target_compile_definitions(snipwright_windows_dialog_tests PRIVATE DISTRHO_NAMESPACE=DISTRHO)
# The dialog's source is included as the framework includes it, from a system path so that its
# own warnings do not count as ours.
target_include_directories(snipwright_windows_dialog_tests SYSTEM PRIVATE ${DPF_ROOT_DIR} ${DPF_ROOT_DIR}/distrho)
target_link_libraries(snipwright_windows_dialog_tests PRIVATE GTest::gtest_main comdlg32 ws2_32)
add_test(NAME snipwright_windows_dialog_tests
         COMMAND xvfb-run -a ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:snipwright_windows_dialog_tests>)
set_tests_properties(snipwright_windows_dialog_tests PROPERTIES TIMEOUT 300 LABELS windows)

# The drag-out's COM objects, held as a drop target holds them, and the drop target, called as
# OLE calls it: under Wine, no display needed.
add_executable(snipwright_windows_drag_tests ${CMAKE_CURRENT_LIST_DIR}/FileDragWindowsTest.cpp
               ${CMAKE_CURRENT_LIST_DIR}/FileDropWindowsTest.cpp ${CMAKE_SOURCE_DIR}/ui/FileDragWindows.cpp
               ${CMAKE_SOURCE_DIR}/ui/FileDropWindows.cpp)
target_compile_options(snipwright_windows_drag_tests PRIVATE ${SNIPWRIGHT_WARNINGS})
target_include_directories(snipwright_windows_drag_tests PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(snipwright_windows_drag_tests PRIVATE GTest::gtest_main ole32 shell32)
add_test(NAME snipwright_windows_drag_tests
         COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:snipwright_windows_drag_tests>)
set_tests_properties(snipwright_windows_drag_tests PROPERTIES TIMEOUT 300 LABELS windows)
