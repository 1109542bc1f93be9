# cmake --install puts the program and its desktop files under the prefix;
# cpack -G DEB makes a Debian package whose dependencies dpkg-shlibdeps reads
# from the binary.
include(GNUInstallDirs)
install(TARGETS otvp RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME otvp)
set(CPACK_PACKAGE_VENDOR "Vantrel Group")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Video cartwall for live broadcast playout")
set(CPACK_PACKAGE_DESCRIPTION "Pads in coloured boards fire video clips, stills and audio to a \
full-screen program output: two decks, a GPU crossfade, PGM and preview monitors, VU meters, \
emergency content, colour bars, a play log and remote control over HTTP, WebSocket and OSC.")
set(CPACK_PACKAGE_CONTACT "Vantrel Group <playout@vantrelgroup.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so shlibdeps cannot see them: the SVG icon and image
# plug-ins, more picture formats for stills, the OpenGL drivers that work
# without a GPU, the sound server's client for Qt Multimedia's sink, and a
# font for the desk's texts.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt6svg6, qt6-image-formats-plugins, libgl1-mesa-dri, libpulse0, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse, shared-mime-info, desktop-file-utils")
include(CPack)
