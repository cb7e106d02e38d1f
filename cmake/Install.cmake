# `cmake --install` and `make package`: the game, its data, a desktop entry,
# an icon and AppStream metadata; CPack wraps the same tree in a .deb.
set(BUSLINE_APP_ID org.example.busline)

install(TARGETS busline RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY scenes/ DESTINATION ${BUSLINE_INSTALL_DATADIR}/scenes
        FILES_MATCHING PATTERN "*.json")
install(DIRECTORY assets/ DESTINATION ${BUSLINE_INSTALL_DATADIR}/assets)
install(FILES dist/${BUSLINE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES dist/${BUSLINE_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
configure_file(dist/${BUSLINE_APP_ID}.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/dist/${BUSLINE_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/dist/${BUSLINE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# An installation into a scratch prefix, run from outside the sources.
add_test(NAME install/prefix
         COMMAND ${CMAKE_SOURCE_DIR}/tests/install/installed-copy.sh ${CMAKE_BINARY_DIR}
                 ${BUSLINE_APP_ID})
set_tests_properties(install/prefix PROPERTIES TIMEOUT 300)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME busline)
set(CPACK_PACKAGE_VENDOR "The Busline developers")
set(CPACK_PACKAGE_CONTACT "The Busline developers <busline@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "3D city bus-driving game")
set(CPACK_PACKAGE_DESCRIPTION
    "Take the wheel of a city bus, follow the route to the stop, open the door while
passengers walk in and out, and earn cash for every trip, in a city, its people and
its sounds all made by the game's own code.")
set(CPACK_PACKAGE_HOMEPAGE_URL ${BUSLINE_URL_DEVELOPER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# The runtime libraries the program links come from dpkg-shlibdeps. libepoxy
# opens the GL and EGL libraries itself at run time, the font is read at run
# time, and a window needs a GL driver.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-wqy-microhei, libegl1, libgl1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri, libegl-mesa0")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
