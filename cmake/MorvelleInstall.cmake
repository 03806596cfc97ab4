# Install rules (GNUInstallDirs) and the Debian package (CPack). The project version is the one
# source of the version in the manual pages, the AppStream release and the package.
include(GNUInstallDirs)

set(share ${CMAKE_SOURCE_DIR}/share)
set(generated ${CMAKE_BINARY_DIR}/share)
configure_file(${share}/man/morvelle.1.in ${generated}/man/morvelle.1 @ONLY)
configure_file(${share}/man/morvelle-batch.1.in ${generated}/man/morvelle-batch.1 @ONLY)
set(metainfo io.github.morvelle.Morvelle.metainfo.xml)
configure_file(${share}/metainfo/${metainfo} ${generated}/metainfo/${metainfo} @ONLY)

install(TARGETS morvelle-batch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${generated}/man/morvelle-batch.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${share}/bash-completion/completions/morvelle-batch
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(TARGET morvelle)
  install(TARGETS morvelle RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${generated}/man/morvelle.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${share}/applications/morvelle.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${generated}/metainfo/${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(DIRECTORY ${share}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons
          FILES_MATCHING PATTERN "morvelle.png" PATTERN "morvelle.svg")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvelle)
set(CPACK_PACKAGE_VENDOR "Morvelle")
set(CPACK_PACKAGE_CONTACT "${MORVELLE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "robust bounded-error parameter estimation with interval analysis")
# The long description, in lines of at most 80 characters as Debian asks.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "Morvelle computes the set of model parameters consistent with interval"
       "measurements, all but a chosen number of which may be outliers, by a bisection"
       "paver (SIVIA) or by Monte-Carlo sampling, and draws the result live beside the"
       "measurements. The package holds the Qt window morvelle and the command-line"
       "tool morvelle-batch, which writes the same files without a display.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # morvelle_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MORVELLE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # the dependencies from the binaries' libraries
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-dejavu-core)  # the figures' font (or another sans)
include(CPack)
