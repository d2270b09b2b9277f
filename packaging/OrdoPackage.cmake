# The Debian package, built by CPack from the install rules:
#
#     cmake --build build && (cd build && cpack -G DEB)
#
# writes ordo_<version>_amd64.deb. Its dependencies are those dpkg-shlibdeps
# finds in the programs (dpkg-dev), not a list kept by hand. Only a build
# with the editor (ORDO_BUILD_GUI) makes the whole package.

include(GNUInstallDirs)

set(ORDO_PACKAGE_MAINTAINER "Ordo maintainers <ordo@varoproaudio.com>"
    CACHE STRING "The Debian package's maintainer, as \"Name <address>\"")

set(ordo_doc_dir "${CMAKE_INSTALL_DATADIR}/doc/ordo")

# The package's copyright file and its changelog, where Debian keeps them. The
# changelog's date follows SOURCE_DATE_EPOCH when it is set, so that a
# reproducible build gives the same bytes.
string(TIMESTAMP ORDO_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ordo_changelog "${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog")
configure_file("${CMAKE_CURRENT_LIST_DIR}/changelog.in" "${ordo_changelog}" @ONLY)
add_custom_command(
    OUTPUT "${ordo_changelog}.gz"
    COMMAND gzip -9 -n -k -f "${ordo_changelog}"
    DEPENDS "${ordo_changelog}"
    VERBATIM)
add_custom_target(ordo_package_changelog ALL DEPENDS "${ordo_changelog}.gz")
install(FILES "${CMAKE_CURRENT_LIST_DIR}/copyright" "${ordo_changelog}.gz"
    DESTINATION "${ordo_doc_dir}")

# cpack (and make install) take what the build made and build nothing
# themselves: packaging a build folder, as the package test does while other
# tests run, then never writes into it.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ordo)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${ORDO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MIDI mapping editor for MiraPro and MiraEx control surfaces")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Programs as a user installs them: without the symbols of a debug build.
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORDO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What dpkg-shlibdeps cannot see: the editor opens the X11 libraries with
# dlopen() when it starts (JUCE's X11 layer), libX11 and libXext always, the
# others when they are there. The firmware download opens libcurl.so.4 the
# same way, at its first request, so that no program waits for it at start-up.
#
# The editor draws every caption, button and box text with a font file it
# finds itself: JUCE reads the font folders from fontconfig's configuration
# (/etc/fonts/fonts.conf, in fontconfig-config) and takes DejaVu Sans
# (fonts-dejavu-core) as its sans-serif face. Without either the window opens
# with no text at all, so both are needed, not recommended: a system that
# installs no recommended packages gets them too.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libcurl4, fontconfig-config, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libxcursor1, libxinerama1, libxrandr2, libxrender1")
# The long description: CPack indents its lines and writes the empty one as
# " ." for the control file.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "ordo-editor shows the surface of a MiraPro or MiraEx unit and edits the MIDI
message each of its 108 controls sends, in the MCP, Logic, HUI and User
Defined modes; it saves and loads mappings as .ordo files, sends them to the
unit and upgrades the firmware of Varo MIDI devices.

The package also holds ordo, a command-line tool for the same jobs, and
mira-sim, a simulated unit for trying them without the hardware.")

include(CPack)
