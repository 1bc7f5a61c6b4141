# The audio libraries of the Windows build: no package system serves them there, so
# scripts/windows-libs.sh builds them from their source tarballs (checked, and cached outside the
# build folder) and they are linked statically through one imported target.
set(SNIPWRIGHT_THIRD_PARTY_DIR "$ENV{SNIPWRIGHT_THIRD_PARTY_DIR}" CACHE PATH
    "Folder holding the libraries' source tarballs (default: ../shared/third_party beside the clone, then third_party/windows-libs and third_party/rubberband)")
set(SNIPWRIGHT_WINDOWS_LIBS "" CACHE PATH "Folder of already built Windows libraries (default: build them)")

set(windows_libs ${SNIPWRIGHT_WINDOWS_LIBS})
if(NOT windows_libs)
  message(STATUS "Windows libraries: building or finding them in the cache (scripts/windows-libs.sh)")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env SNIPWRIGHT_THIRD_PARTY_DIR=${SNIPWRIGHT_THIRD_PARTY_DIR}
            ${CMAKE_SOURCE_DIR}/scripts/windows-libs.sh
    OUTPUT_VARIABLE windows_libs OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE windows_libs_result)
  if(NOT windows_libs_result EQUAL 0)
    message(FATAL_ERROR "Could not build the Windows libraries (scripts/windows-libs.sh)")
  endif()
endif()
message(STATUS "Windows libraries: ${windows_libs}")
# A change to the script or the toolchain names another cached build.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/scripts/windows-libs.sh ${CMAKE_SOURCE_DIR}/cmake/mingw-w64.cmake)

# In link order: each library before the ones it uses.
set(windows_lib_names rubberband sndfile FLAC opus vorbisenc vorbisfile vorbis ogg mpg123)
set(windows_lib_files)
foreach(name ${windows_lib_names})
  set(file ${windows_libs}/lib/lib${name}.a)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} is missing; remove ${windows_libs} to build it again")
  endif()
  list(APPEND windows_lib_files ${file})
endforeach()
add_library(snipwright_windows_audio_libs INTERFACE IMPORTED)
set_target_properties(snipwright_windows_audio_libs PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${windows_libs}/include
  # Static FLAC headers must not ask for DLL imports.
  INTERFACE_COMPILE_DEFINITIONS FLAC__NO_DLL
  # shlwapi is what libmpg123 uses for its Unicode file names.
  INTERFACE_LINK_LIBRARIES "${windows_lib_files};shlwapi")
set(SNIPWRIGHT_AUDIO_LIBRARIES snipwright_windows_audio_libs)
