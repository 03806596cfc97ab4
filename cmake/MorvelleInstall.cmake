# Install rules (GNUInstallDirs) and the Debian package (CPack). The project version is the one
# source of the version in the manual pages, the AppStream release and the package.
include(GNUInstallDirs)

set(share ${CMAKE_SOURCE_DIR}/share)
set(generated ${CMAKE_BINARY_DIR}/share)
configure_file(${share}/man/morvelle.1.in ${generated}/man/morvelle.1 @ONLY)
configure_file(${share}/man/morvelle-batch.1.in ${generated}/man/morvelle-batch.1 @ONLY)
configure_file(${share}/man/morvelle-study.1.in ${generated}/man/morvelle-study.1 @ONLY)
set(metainfo io.github.morvelle.Morvelle.metainfo.xml)
configure_file(${share}/metainfo/${metainfo} ${generated}/metainfo/${metainfo} @ONLY)

# The manual pages compressed as Debian ships them (gzip -9n: no name or time in the header,
# so the bytes depend on the text only).
find_program(GZIP gzip REQUIRED)
set(man_pages ${generated}/man/morvelle-batch.1)
if(TARGET morvelle)
  list(APPEND man_pages ${generated}/man/morvelle.1)
endif()
if(TARGET morvelle-study)
  list(APPEND man_pages ${generated}/man/morvelle-study.1)
endif()
set(compressed_pages)
foreach(page IN LISTS man_pages)
  add_custom_command(OUTPUT ${page}.gz COMMAND ${GZIP} -9nc ${page} > ${page}.gz
                     DEPENDS ${page} VERBATIM)
  list(APPEND compressed_pages ${page}.gz)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${compressed_pages})

# Two packages from one build: morvelle (the window and morvelle-batch) and morvelle-study
# (the study through MPI), so that the window does not pull OpenMPI in.
install(TARGETS morvelle-batch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT main)
install(FILES ${generated}/man/morvelle-batch.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT main)
install(FILES ${share}/bash-completion/completions/morvelle-batch
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT main)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/CHANGELOG.md
              ${share}/doc/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/morvelle COMPONENT main)
if(TARGET morvelle)
  install(TARGETS morvelle RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT main)
  install(FILES ${generated}/man/morvelle.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT main)
  install(FILES ${share}/applications/morvelle.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT main)
  install(FILES ${generated}/metainfo/${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
          COMPONENT main)
  install(DIRECTORY ${share}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons
          COMPONENT main FILES_MATCHING PATTERN "morvelle.png" PATTERN "morvelle.svg")
endif()
set(components main)
if(TARGET morvelle-study)
  install(TARGETS morvelle-study RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT study)
  install(FILES ${generated}/man/morvelle-study.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT study)
  install(FILES ${share}/doc/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/morvelle-study
          COMPONENT study)
  list(APPEND components study)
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
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${components})
set(CPACK_DEBIAN_MAIN_PACKAGE_NAME morvelle)
set(CPACK_COMPONENT_MAIN_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_STUDY_PACKAGE_NAME morvelle-study)
set(CPACK_DEBIAN_STUDY_PACKAGE_DEPENDS "morvelle (= ${PROJECT_VERSION})")
string(JOIN "\n" CPACK_COMPONENT_STUDY_DESCRIPTION
       "Morvelle study runs through MPI"
       "morvelle-study runs the estimations of a Morvelle study file on the ranks of an"
       "MPI run (OpenMPI), with the same result lines as morvelle-batch study.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # morvelle_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MORVELLE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # the dependencies from the binaries' libraries
# cairo is loaded when the first figure is drawn, libpng when the first PNG is encoded, so
# shlibdeps does not see them.
set(CPACK_DEBIAN_MAIN_PACKAGE_DEPENDS "libcairo2 (>= 1.16), libpng16-16 (>= 1.6.6)")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-dejavu-core)  # the figures' font (or another sans)
# The window's package: the figures' font and the completion of morvelle-batch's options.
set(CPACK_DEBIAN_MAIN_PACKAGE_RECOMMENDS "fonts-dejavu-core, bash-completion")
include(CPack)
