# Where an installation puts the game: the program in <prefix>/bin, scenes and
# assets in <prefix>/share/busline. The program finds its data through the
# path from its own folder to the data folder, so a prefix can be moved.
include(GNUInstallDirs)
set(BUSLINE_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/busline)
file(RELATIVE_PATH BUSLINE_DATA_FROM_PROGRAM /prefix/${CMAKE_INSTALL_BINDIR}
     /prefix/${BUSLINE_INSTALL_DATADIR})
# The date of the release named by the project's version, for the AppStream file.
set(BUSLINE_RELEASE_DATE 2026-12-25)
