# The Windows download: the VST3 bundle, the CLAP and the command-line tool with a short install
# text, in one zip (target windows-zip, written to the build folder).
set(SNIPWRIGHT_ZIP_NAME VelmoraSnipwright-${PROJECT_VERSION}-windows-x64)
set(SNIPWRIGHT_ZIP_ROOT ${PROJECT_BINARY_DIR}/package/${SNIPWRIGHT_ZIP_NAME})
set(SNIPWRIGHT_ZIP ${PROJECT_BINARY_DIR}/${SNIPWRIGHT_ZIP_NAME}.zip)
configure_file(${CMAKE_SOURCE_DIR}/cmake/windows-install.txt.in ${PROJECT_BINARY_DIR}/package/INSTALL.txt
               @ONLY NEWLINE_STYLE CRLF)
add_custom_target(windows-zip
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${SNIPWRIGHT_ZIP_ROOT} ${SNIPWRIGHT_ZIP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${SNIPWRIGHT_ZIP_ROOT}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_BINARY_DIR}/bin/VelmoraSnipwright.vst3
          ${SNIPWRIGHT_ZIP_ROOT}/VelmoraSnipwright.vst3
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:VelmoraSnipwright-clap> $<TARGET_FILE:snipwright>
          ${PROJECT_BINARY_DIR}/package/INSTALL.txt ${SNIPWRIGHT_ZIP_ROOT}
  COMMAND ${CMAKE_COMMAND} -E chdir ${PROJECT_BINARY_DIR}/package
          ${CMAKE_COMMAND} -E tar cf ${SNIPWRIGHT_ZIP} --format=zip ${SNIPWRIGHT_ZIP_NAME}
  DEPENDS VelmoraSnipwright-vst3 VelmoraSnipwright-clap snipwright
  BYPRODUCTS ${SNIPWRIGHT_ZIP}
  COMMENT "Packing ${SNIPWRIGHT_ZIP_NAME}.zip"
  VERBATIM)
