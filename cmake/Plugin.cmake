# The plug-in in every format (VST3, CLAP, LV2, JACK/native standalone) from one set of sources.
set(DPF_SYSTEM_DIR /usr/share/dpf CACHE PATH "DPF sources (Debian's dpf-source)")

# The framework is built from a copy with host-facing fixes to its format wrappers: a series of
# patches in cmake/dpf-patches, one per fix with its reason at the top, applied in the order of
# their numbers. A framework upgrade drops the ones upstream has taken.
set(DPF_ROOT_DIR ${CMAKE_BINARY_DIR}/dpf-src)
file(GLOB DPF_PATCHES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/dpf-patches/*.patch)
list(SORT DPF_PATCHES)
# The stamp names every patch with its content, so adding, removing, reordering or editing one
# rebuilds the copy.
set(DPF_SERIES_ID "")
foreach(dpf_patch ${DPF_PATCHES})
  file(SHA256 ${dpf_patch} dpf_patch_hash)
  get_filename_component(dpf_patch_name ${dpf_patch} NAME)
  string(APPEND DPF_SERIES_ID "${dpf_patch_name} ${dpf_patch_hash}\n")
endforeach()
set(DPF_STAMP ${DPF_ROOT_DIR}/.velmora-patched)
set(DPF_STAMP_CONTENT "")
if(EXISTS ${DPF_STAMP})
  file(READ ${DPF_STAMP} DPF_STAMP_CONTENT)
endif()
if(NOT DPF_STAMP_CONTENT STREQUAL DPF_SERIES_ID)
  file(REMOVE_RECURSE ${DPF_ROOT_DIR})
  file(COPY ${DPF_SYSTEM_DIR}/ DESTINATION ${DPF_ROOT_DIR})
  foreach(dpf_patch ${DPF_PATCHES})
    execute_process(COMMAND patch -p1 --forward --silent --fuzz=0 --no-backup-if-mismatch
                            -d ${DPF_ROOT_DIR} -i ${dpf_patch}
                    RESULT_VARIABLE DPF_PATCH_RESULT)
    if(NOT DPF_PATCH_RESULT EQUAL 0)
      message(FATAL_ERROR "Could not apply ${dpf_patch} to a copy of ${DPF_SYSTEM_DIR}")
    endif()
  endforeach()
  file(WRITE ${DPF_STAMP} ${DPF_SERIES_ID})
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${DPF_PATCHES})
add_subdirectory(${DPF_ROOT_DIR} ${CMAKE_BINARY_DIR}/dpf EXCLUDE_FROM_ALL)
include(${DPF_ROOT_DIR}/cmake/DPF-plugin.cmake)

file(GLOB SNIPWRIGHT_PLUGIN_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/plugin/*.cpp)
file(GLOB SNIPWRIGHT_UI_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/ui/*.cpp)
# The drag-out has one unit per platform: AppKit on macOS, OLE on Windows, XDND everywhere else.
list(REMOVE_ITEM SNIPWRIGHT_UI_SOURCES ${CMAKE_SOURCE_DIR}/ui/FileDragWindows.cpp)
# Dropped songs: one unit per platform too, an OLE target on Windows, XDND on X11, and none yet on
# macOS.
list(REMOVE_ITEM SNIPWRIGHT_UI_SOURCES ${CMAKE_SOURCE_DIR}/ui/FileDropX11.cpp
     ${CMAKE_SOURCE_DIR}/ui/FileDropWindows.cpp ${CMAKE_SOURCE_DIR}/ui/FileDropNone.cpp)
if(APPLE)
  list(APPEND SNIPWRIGHT_UI_SOURCES ${CMAKE_SOURCE_DIR}/ui/FileDropNone.cpp)
elseif(WIN32)
  list(APPEND SNIPWRIGHT_UI_SOURCES ${CMAKE_SOURCE_DIR}/ui/FileDropWindows.cpp)
else()
  list(APPEND SNIPWRIGHT_UI_SOURCES ${CMAKE_SOURCE_DIR}/ui/FileDropX11.cpp)
endif()
if(APPLE)
  file(GLOB SNIPWRIGHT_UI_APPLE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/ui/*.mm)
  list(REMOVE_ITEM SNIPWRIGHT_UI_SOURCES ${CMAKE_SOURCE_DIR}/ui/FileDragX11.cpp)
  list(APPEND SNIPWRIGHT_UI_SOURCES ${SNIPWRIGHT_UI_APPLE_SOURCES})
elseif(WIN32)
  list(REMOVE_ITEM SNIPWRIGHT_UI_SOURCES ${CMAKE_SOURCE_DIR}/ui/FileDragX11.cpp)
  list(APPEND SNIPWRIGHT_UI_SOURCES ${CMAKE_SOURCE_DIR}/ui/FileDragWindows.cpp)
endif()

# LV2 and the JACK standalone are built for Linux only.
if(WIN32)
  set(SNIPWRIGHT_DPF_TARGETS vst3)
else()
  set(SNIPWRIGHT_DPF_TARGETS jack lv2 vst3)
endif()

dpf_add_plugin(VelmoraSnipwright
  TARGETS ${SNIPWRIGHT_DPF_TARGETS}
  UI_TYPE opengl
  MONOLITHIC
  FILES_DSP ${SNIPWRIGHT_PLUGIN_SOURCES}
  FILES_UI ${SNIPWRIGHT_UI_SOURCES})

target_include_directories(VelmoraSnipwright PUBLIC ${CMAKE_SOURCE_DIR}/plugin ${CMAKE_SOURCE_DIR})
# LV2 hosts size the event buffer the editor's messages travel in from the bundle's declared minimum.
# The largest message is the wave text: 400 values of at most 12 characters ("1.23457e-05 ") plus
# the key and atom headers, about 4.9 kB; the framework's default of 2048 bytes cannot carry it.
if(TARGET VelmoraSnipwright-lv2)
  target_compile_definitions(VelmoraSnipwright-lv2 PRIVATE DISTRHO_PLUGIN_MINIMUM_BUFFER_SIZE=8192)
endif()
target_link_libraries(VelmoraSnipwright-dsp PUBLIC snipwright_engine)
# The editor reads the parameter table and its value rules too.
target_link_libraries(VelmoraSnipwright-ui PRIVATE snipwright_engine)
target_compile_options(VelmoraSnipwright-dsp PRIVATE ${SNIPWRIGHT_WARNINGS})
target_compile_options(VelmoraSnipwright-ui PRIVATE ${SNIPWRIGHT_WARNINGS})
if(UNIX AND NOT APPLE)
  find_package(X11 REQUIRED)
  target_link_libraries(VelmoraSnipwright-ui PUBLIC X11::X11)
endif()
if(APPLE)
  target_link_libraries(VelmoraSnipwright-ui PUBLIC "-framework AppKit")
endif()
if(WIN32)
  target_link_libraries(VelmoraSnipwright-ui PUBLIC ole32 shell32 uuid)
endif()

# The framework's bundled pugl and stb_image are not warning-clean; keep our build output readable.
foreach(dpf_target dgl-opengl)
  if(TARGET ${dpf_target})
    target_compile_options(${dpf_target} PRIVATE -w)
  endif()
endforeach()

if(NOT WIN32)
  # Native file dialogs through the desktop portal when a session bus is there.
  pkg_check_modules(DBUS IMPORTED_TARGET dbus-1)
  if(DBUS_FOUND)
    target_compile_definitions(dgl-opengl PUBLIC HAVE_DBUS)
    target_link_libraries(dgl-opengl PUBLIC PkgConfig::DBUS)
  endif()

  # Standalone: JACK when a server runs, else native audio through SDL2.
  target_compile_definitions(VelmoraSnipwright-jack PRIVATE HAVE_JACK)
  pkg_check_modules(SDL2 IMPORTED_TARGET sdl2)
  if(SDL2_FOUND)
    target_compile_definitions(VelmoraSnipwright-jack PRIVATE HAVE_SDL2)
    target_link_libraries(VelmoraSnipwright-jack PRIVATE PkgConfig::SDL2)
  endif()
endif()

# CLAP, which this framework version's CMake module lacks, from the module's own pieces.
dpf__add_module(VelmoraSnipwright-clap)
dpf__add_plugin_main(VelmoraSnipwright-clap clap)
dpf__add_ui_main(VelmoraSnipwright-clap clap dgl-opengl)
dpf__set_module_export_list(VelmoraSnipwright-clap clap)
target_link_libraries(VelmoraSnipwright-clap PRIVATE VelmoraSnipwright-dsp VelmoraSnipwright-ui)
set_target_properties(VelmoraSnipwright-clap PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin/$<0:>"
  OUTPUT_NAME "VelmoraSnipwright.clap"
  PREFIX ""
  SUFFIX "")

set(SNIPWRIGHT_FORMAT_TARGETS VelmoraSnipwright-vst3 VelmoraSnipwright-clap)
if(NOT WIN32)
  list(APPEND SNIPWRIGHT_FORMAT_TARGETS VelmoraSnipwright-jack VelmoraSnipwright-lv2)
endif()
add_custom_target(plugins DEPENDS ${SNIPWRIGHT_FORMAT_TARGETS})
if(NOT SNIPWRIGHT_FORMATS)
  # Sanitizer builds test the plug-in through the test host only.
  set_target_properties(${SNIPWRIGHT_FORMAT_TARGETS} PROPERTIES EXCLUDE_FROM_ALL TRUE)
endif()
