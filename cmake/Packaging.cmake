# Installation of the desktop program and the administrator tool, and the
# Debian package built from it: cpack -G DEB in the build folder.
include(GNUInstallDirs)

install(TARGETS gastwerk gastwerk-cli person RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Where the programs look for it: ../lib/gastwerk from their own folder.
install(TARGETS gastwerk_druck LIBRARY DESTINATION lib/gastwerk)
install(FILES ${PROJECT_SOURCE_DIR}/resources/gastwerk.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/gastwerk.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME gastwerk)
set(CPACK_PACKAGE_VENDOR "Gastwerk")
set(CPACK_PACKAGE_CONTACT "Gastwerk <gastwerk@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Gästekartei für ein großes Fest auf MariaDB")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Gastwerk führt die Gäste eines Festes als Karteikarten in einer MariaDB-Datenbank, druckt Gästelisten, "
    "Etiketten und Geburtstagslisten und exportiert Adressen als Text oder XML. gastwerk-cli legt die "
    "Datenbank an, sichert sie und stellt sie wieder her.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The libraries the programs link come from dpkg-shlibdeps; what they load at
# run time or start is named here: the MariaDB driver plugin of Qt, the SVG
# icon engine, the server programs of the user's own database server (the
# binaries without the system's service, which the program does not use),
# the client tools behind gastwerk-cli sichern / wiederherstellen, and the
# label sheet templates read when labels are printed.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-mysql, libqt6svg6, mariadb-server-core, mariadb-client, openssl, glabels-data")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
include(CPack)
