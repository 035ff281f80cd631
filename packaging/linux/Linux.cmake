# The Linux install: cmake --install puts Vizo under CMAKE_INSTALL_PREFIX the
# way a desktop finds it, and cpack -G DEB makes vizo_<version>-1_amd64.deb
# of the same files.
include(GNUInstallDirs)
set(linux ${CMAKE_CURRENT_SOURCE_DIR}/linux)
set(out ${CMAKE_CURRENT_BINARY_DIR})

install(TARGETS vizo vizo-frame RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

configure_file(${linux}/cz.vizo.Vizo.desktop.in ${out}/${VIZO_APP_ID}.desktop @ONLY)
configure_file(${linux}/cz.vizo.Vizo.metainfo.xml.in ${out}/${VIZO_APP_ID}.metainfo.xml @ONLY)
install(FILES ${out}/${VIZO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${out}/${VIZO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${VIZO_HICOLOR_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

# Man pages and the changelog compressed as Debian keeps them (gzip -n: the
# same bytes every build).
find_program(VIZO_GZIP gzip REQUIRED)
set(compressed)
foreach(page vizo vizo-frame)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/man/${page}.1.in ${out}/${page}.1 @ONLY)
  list(APPEND compressed ${out}/${page}.1)
endforeach()
configure_file(${linux}/changelog.in ${out}/changelog.Debian @ONLY)
list(APPEND compressed ${out}/changelog.Debian)
set(gz)
foreach(file IN LISTS compressed)
  add_custom_command(
    OUTPUT ${file}.gz
    COMMAND ${VIZO_GZIP} -9n -c ${file} > ${file}.gz
    DEPENDS ${file}
    VERBATIM)
  list(APPEND gz ${file}.gz)
endforeach()
add_custom_target(vizo-compressed-docs ALL DEPENDS ${gz})
install(FILES ${out}/vizo.1.gz ${out}/vizo-frame.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The licence as Debian's machine-readable copyright file.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
string(REGEX REPLACE "^MIT License\n\n[^\n]*\n\n" "" license "${license}")
string(REGEX REPLACE "\n\n" "\n.\n" license "${license}")
string(REGEX REPLACE "\n$" "" license "${license}")
string(REGEX REPLACE "\n" "\n " license "${license}")
set(VIZO_LICENSE_TEXT " ${license}")
configure_file(${linux}/copyright.in ${out}/copyright @ONLY)
set(docdir ${CMAKE_INSTALL_DATADIR}/doc/vizo)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${out}/copyright DESTINATION ${docdir})
install(FILES ${out}/changelog.Debian.gz DESTINATION ${docdir})

# The .deb: cpack -G DEB in the build folder (tools/package does it).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vizo)
set(CPACK_PACKAGE_VENDOR Vizo)
set(CPACK_PACKAGE_CONTACT "Vizo <vizo@vizo.example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${VIZO_PACKAGE_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VIZO_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# CPack indents the lines after the first and writes the empty one as " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "screen magnifier that follows the mouse pointer
Vizo shows, in a small window and up to 200 times a second, the screen
around the mouse pointer enlarged 4 or 16 times: by pixel repetition,
bilinear resampling or through a fish-eye lens, with brightness and
contrast, the cursor blended in and an inverting crosshair. The magnified
picture can be saved as PNG or copied, and the colour under the pointer
copied as #RRGGBB. Its menu texts are Czech.

This package holds the magnifier for X11 desktops (vizo) and vizo-frame,
which renders one frame of the magnifier from a still picture.")
include(CPack)
