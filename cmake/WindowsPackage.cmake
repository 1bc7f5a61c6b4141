# The Windows download: the VST3 bundle, the CLAP and the command-line tool with a short install
# text, the project's licence and the licence texts of everything linked in, in one zip (target
# windows-zip, written to the build folder).
set(SNIPWRIGHT_ZIP_NAME VelmoraSnipwright-${PROJECT_VERSION}-windows-x64)
set(SNIPWRIGHT_ZIP_ROOT ${PROJECT_BINARY_DIR}/package/${SNIPWRIGHT_ZIP_NAME})
set(SNIPWRIGHT_ZIP ${PROJECT_BINARY_DIR}/${SNIPWRIGHT_ZIP_NAME}.zip)
configure_file(${CMAKE_SOURCE_DIR}/cmake/windows-install.txt.in ${PROJECT_BINARY_DIR}/package/INSTALL.txt
               @ONLY NEWLINE_STYLE CRLF)

# The licence texts of everything linked in: the libraries built by scripts/windows-libs.sh
# (whose licences/ it fills from the tarballs it built), DPF and the compiler's runtime from the
# Debian packages the build takes them from.
set(SNIPWRIGHT_LIBRARY_LICENCES ${windows_libs}/licences)
if(NOT CMAKE_STRIP)
  message(FATAL_ERROR "no strip tool for the Windows binaries (binutils-mingw-w64-x86-64)")
endif()
if(NOT EXISTS ${SNIPWRIGHT_LIBRARY_LICENCES}/sources.txt)
  message(FATAL_ERROR "${windows_libs} has no licences/; remove it to build the libraries again")
endif()
set(snipwright_debian_licences
  "${DPF_SYSTEM_DIR}/LICENSE|DPF-LICENSE.txt"
  "/usr/share/doc/dpf-source/copyright|DPF-copyright.txt"
  "/usr/share/doc/mingw-w64-common/copyright|mingw-w64-copyright.txt"
  "/usr/share/doc/gcc-mingw-w64-base/copyright|gcc-copyright.txt")
set(snipwright_licence_copies)
foreach(pair ${snipwright_debian_licences})
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 from)
  list(GET pair 1 to)
  if(NOT EXISTS ${from})
    message(FATAL_ERROR "${from} is missing (scripts/install-deps.sh installs the package)")
  endif()
  list(APPEND snipwright_licence_copies COMMAND ${CMAKE_COMMAND} -E copy ${from} ${SNIPWRIGHT_ZIP_ROOT}/licences/${to})
endforeach()
# The versions of those packages, named beside their licences.
function(snipwright_debian_version package variable)
  execute_process(COMMAND dpkg-query -W "-f=\${Version}" ${package} OUTPUT_VARIABLE version ERROR_QUIET)
  if(version STREQUAL "")
    set(version "(version not known)")
  endif()
  set(${variable} "${version}" PARENT_SCOPE)
endfunction()
snipwright_debian_version(dpf-source SNIPWRIGHT_DPF_VERSION)
snipwright_debian_version(mingw-w64-common SNIPWRIGHT_MINGW_VERSION)
snipwright_debian_version(gcc-mingw-w64-base SNIPWRIGHT_GCC_VERSION)
file(STRINGS ${SNIPWRIGHT_LIBRARY_LICENCES}/sources.txt library_sources)
list(TRANSFORM library_sources PREPEND "  ")
string(REPLACE ";" "\n" SNIPWRIGHT_LIBRARY_SOURCES "${library_sources}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/windows-licences.txt.in ${PROJECT_BINARY_DIR}/package/LICENCES.txt
               @ONLY NEWLINE_STYLE CRLF)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${SNIPWRIGHT_LIBRARY_LICENCES}/sources.txt)
add_custom_target(windows-zip
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${SNIPWRIGHT_ZIP_ROOT} ${SNIPWRIGHT_ZIP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${SNIPWRIGHT_ZIP_ROOT}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_BINARY_DIR}/bin/VelmoraSnipwright.vst3
          ${SNIPWRIGHT_ZIP_ROOT}/VelmoraSnipwright.vst3
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:VelmoraSnipwright-clap> $<TARGET_FILE:snipwright>
          ${PROJECT_BINARY_DIR}/package/INSTALL.txt ${SNIPWRIGHT_ZIP_ROOT}
  # What is shipped carries no symbol tables (a quarter of the zip); the code is what was tested.
  COMMAND ${CMAKE_STRIP} --strip-all ${SNIPWRIGHT_ZIP_ROOT}/VelmoraSnipwright.clap
          ${SNIPWRIGHT_ZIP_ROOT}/$<TARGET_FILE_NAME:snipwright>
          ${SNIPWRIGHT_ZIP_ROOT}/VelmoraSnipwright.vst3/Contents/x86_64-win/VelmoraSnipwright.vst3
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_BINARY_DIR}/package/LICENCES.txt ${SNIPWRIGHT_ZIP_ROOT}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/LICENSE ${SNIPWRIGHT_ZIP_ROOT}/LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${SNIPWRIGHT_LIBRARY_LICENCES} ${SNIPWRIGHT_ZIP_ROOT}/licences
  COMMAND ${CMAKE_COMMAND} -E rm -f ${SNIPWRIGHT_ZIP_ROOT}/licences/sources.txt
  ${snipwright_licence_copies}
  COMMAND ${CMAKE_COMMAND} -E chdir ${PROJECT_BINARY_DIR}/package
          ${CMAKE_COMMAND} -E tar cf ${SNIPWRIGHT_ZIP} --format=zip ${SNIPWRIGHT_ZIP_NAME}
  DEPENDS VelmoraSnipwright-vst3 VelmoraSnipwright-clap snipwright
  BYPRODUCTS ${SNIPWRIGHT_ZIP}
  COMMENT "Packing ${SNIPWRIGHT_ZIP_NAME}.zip"
  VERBATIM)
