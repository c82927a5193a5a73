# Installation and the Debian package: tools/package.sh builds the programs
# and runs CPack, which writes build/hesuibu_<version>_<arch>.deb.
include(GNUInstallDirs)

# "install" and CPack build only what they install, not every test.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(HSB_APP_ID org.hesuibu.Hesuibu)

install(TARGETS hesuibu hesuibu-admin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${HSB_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/hesuibu.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${HSB_APP_ID}.svg)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${HSB_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Man pages, compressed as Debian keeps them.
set(HSB_MAN_PAGES)
foreach(page hesuibu.1 hesuibu-admin.1)
  set(gz ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${gz}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                     COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/doc/${page} > ${gz}
                     DEPENDS ${CMAKE_SOURCE_DIR}/doc/${page}
                     VERBATIM)
  list(APPEND HSB_MAN_PAGES ${gz})
endforeach()
add_custom_target(man-pages ALL DEPENDS ${HSB_MAN_PAGES})
install(FILES ${HSB_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME hesuibu)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "loan ledger of a rural credit office (禾穗簿)")
set(CPACK_PACKAGE_DESCRIPTION
    "The desktop program with which a rural credit office's loan officer keeps the ledger of every loan: borrowers, balances, dates and time limits, classifications, interest by the office's day-count rules and rate tables, repayments, lists, reports, notices and backups; and hesuibu-admin, the administrator's command-line tool.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "禾穗簿 <hesuibu@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Shared libraries found by dpkg-shlibdeps; the windows also need Qt's
# platform plugins, which no binary links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-zenhei | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libreoffice-calc")
include(CPack)
