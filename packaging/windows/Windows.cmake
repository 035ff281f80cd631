# The Windows packages: Vizo-<version>-win64.msi, built on any system with
# wixl (Debian package wixl), and Vizo-<version>-win64.zip for users who cannot
# install. Both hold Vizo.exe, README.txt and LICENSE.txt.
set(VIZO_PACKAGE_BASE Vizo-${PROJECT_VERSION}-win64)
set(VIZO_MSI_UPGRADE_CODE 46CA3FD8-8E4F-4806-AFC8-01297F055D24)
set(stage ${CMAKE_CURRENT_BINARY_DIR}/stage)
set(zip_root ${CMAKE_CURRENT_BINARY_DIR}/zip)
file(MAKE_DIRECTORY ${zip_root} ${VIZO_PACKAGE_DIR})

# .txt: a double click opens them in an editor.
configure_file(${PROJECT_SOURCE_DIR}/README.md ${stage}/README.txt COPYONLY)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${stage}/LICENSE.txt COPYONLY)

add_custom_command(
  OUTPUT ${stage}/Vizo.exe ${stage}/Vizo.ico
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:Vizo> ${stage}/Vizo.exe
  COMMAND ${CMAKE_COMMAND} -E copy ${VIZO_ICON_FILE} ${stage}/Vizo.ico
  DEPENDS Vizo ${VIZO_ICON_FILE}
  VERBATIM)
set(staged ${stage}/Vizo.exe ${stage}/Vizo.ico ${stage}/README.txt ${stage}/LICENSE.txt)

add_custom_command(
  OUTPUT ${VIZO_PACKAGE_DIR}/${VIZO_PACKAGE_BASE}.zip
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${zip_root}/${VIZO_PACKAGE_BASE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${zip_root}/${VIZO_PACKAGE_BASE} ${VIZO_PACKAGE_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${stage}/Vizo.exe ${stage}/README.txt ${stage}/LICENSE.txt
          ${zip_root}/${VIZO_PACKAGE_BASE}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${VIZO_PACKAGE_DIR}/${VIZO_PACKAGE_BASE}.zip --format=zip
          --mtime=${VIZO_RELEASE_DATE} ${VIZO_PACKAGE_BASE}
  WORKING_DIRECTORY ${zip_root}
  DEPENDS ${staged}
  COMMENT "Packing ${VIZO_PACKAGE_BASE}.zip"
  VERBATIM)
set(packages ${VIZO_PACKAGE_DIR}/${VIZO_PACKAGE_BASE}.zip)

# vizo_add_msi(OUTPUT VERSION): an MSI of the staged files that calls itself
# VERSION. Each version has its own ProductCode, derived from the version, so
# that the same version is always the same product.
find_program(VIZO_WIXL wixl)
function(vizo_add_msi output version)
  string(UUID product_code NAMESPACE ${VIZO_MSI_UPGRADE_CODE} NAME "Vizo ${version}" TYPE SHA1 UPPER)
  set(wxs ${PROJECT_SOURCE_DIR}/packaging/windows/Vizo.wxs)
  get_filename_component(name ${output} NAME)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${VIZO_WIXL} -a x64 -D ProductCode=${product_code} -D Version=${version}
            -D ExeFile=Vizo.exe -D IconFile=Vizo.ico -D ReadmeFile=README.txt -D LicenseFile=LICENSE.txt
            -o ${output} ${wxs}
    WORKING_DIRECTORY ${stage}
    DEPENDS ${wxs} ${staged}
    COMMENT "Building ${name}"
    VERBATIM)
endfunction()

if(VIZO_WIXL)
  vizo_add_msi(${VIZO_PACKAGE_DIR}/${VIZO_PACKAGE_BASE}.msi ${PROJECT_VERSION})
  list(APPEND packages ${VIZO_PACKAGE_DIR}/${VIZO_PACKAGE_BASE}.msi)
  if(VIZO_BUILD_TESTS)
    # The next version, for the test of an upgrade in place: 2.03 -> 2.04.
    math(EXPR next_minor "${PROJECT_VERSION_MINOR} + 1")
    if(next_minor LESS 10)
      set(next_minor 0${next_minor})
    endif()
    set(VIZO_MSI_NEXT_VERSION ${PROJECT_VERSION_MAJOR}.${next_minor} CACHE INTERNAL "The upgrade test's version")
    set(VIZO_MSI_NEXT ${CMAKE_CURRENT_BINARY_DIR}/Vizo-${VIZO_MSI_NEXT_VERSION}-upgrade-test.msi
        CACHE INTERNAL "The upgrade test's MSI")
    vizo_add_msi(${VIZO_MSI_NEXT} ${VIZO_MSI_NEXT_VERSION})
    list(APPEND packages ${VIZO_MSI_NEXT})
  endif()
else()
  message(STATUS "wixl not found (Debian package wixl): no MSI")
endif()

add_custom_target(vizo-packages ALL DEPENDS ${packages})
