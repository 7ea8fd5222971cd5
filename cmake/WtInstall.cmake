# What `cmake --install` puts where, in the system's usual layout (GNUInstallDirs: bin/,
# share/applications/, share/icons/, share/doc/ below the prefix), as two components:
# "publisher" (wt-publish and its guide, for studios) and "launcher" (the Linux launcher with its
# menu entry and icon). The Windows release is laid out and packaged by
# scripts/build-windows.sh instead, so nothing is installed from a Windows build.
#
# `cpack` (CPackConfig.cmake in the build folder) makes a Debian package of the publisher alone:
# studios install the tool on build machines; players get the launcher from the download page.
include(GNUInstallDirs)

set(WT_PACKAGE_MAINTAINER "Wobbleton studio tools <tools@wobbleton.example>"
    CACHE STRING "Maintainer field of the wt-publish Debian package (name <address>)")

if(WIN32)
    return()
endif()

set(publisher_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/wt-publish)
install(TARGETS wt-publish RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT publisher)
install(FILES ${PROJECT_SOURCE_DIR}/docs/publishing.md DESTINATION ${publisher_doc_dir}
        COMPONENT publisher)

set(launcher_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/wobbleton-launcher)
install(TARGETS WTLauncher RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT launcher)
install(FILES ${PROJECT_SOURCE_DIR}/resources/linux/wobbleton-launcher.desktop
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications COMPONENT launcher)
# The 256-pixel image of the window icon (resources/assets/icon.ico), as desktops take PNG.
install(FILES ${PROJECT_SOURCE_DIR}/resources/linux/wobbleton-launcher.png
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/256x256/apps COMPONENT launcher)
# The display font compiled into the launcher comes with its licence's notice.
install(FILES ${PROJECT_SOURCE_DIR}/resources/assets/Impress-OFL.txt
              ${PROJECT_SOURCE_DIR}/resources/assets/Impress-SOURCE.md
        DESTINATION ${launcher_doc_dir} COMPONENT launcher)
# So does the JSON reader, compiled into both programs.
install(FILES ${WT_JSON_COPYRIGHT} DESTINATION ${launcher_doc_dir} RENAME json-copyright.txt
        COMPONENT launcher)
install(FILES ${WT_JSON_COPYRIGHT} DESTINATION ${publisher_doc_dir} RENAME json-copyright.txt
        COMPONENT publisher)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL publisher)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${WT_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PUBLISHER_PACKAGE_NAME wt-publish)
set(CPACK_DEBIAN_PUBLISHER_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PUBLISHER_PACKAGE_SECTION devel)
string(CONCAT CPACK_COMPONENT_PUBLISHER_DESCRIPTION
    "Publishes game releases for the Wobbleton launcher\n"
    "Turns a game folder into the content tree the launcher updates from, signs releases,\n"
    "and checks a published tree as the launcher reads it.")
# A tool on a build machine needs no debugging information; it would triple the package.
set(CPACK_STRIP_FILES ON)
# The libraries' packages (Qt, libbz2, libsodium) as Depends, read from the binary itself.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
