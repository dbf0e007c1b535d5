# The Debian package of the host build: cpack -G DEB in build/host writes
# lorvane_VERSION_ARCH.deb with the files of cmake/install.cmake under /usr.
set(LV_PACKAGE_MAINTAINER "Lorvane maintainers <maintainers@users.noreply.c-seed-d1e224a8.example>"
    CACHE STRING "the Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${LV_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "hypertext help reader for DOS text screens, in a terminal")
# the summary is the first line; this is the rest
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Lorvane reads help databases of the NG layout (and its own LV layout):
menus, lists and pages with links, text search, printing and pasting marked
lines. It is a resident DOS program; lv runs the same engine on a simulated
PC in a terminal, on its own or resident over any terminal program
(lv --over $SHELL): a hot key pops the help up over the program's screen,
looks up the word under its cursor and types marked lines into it.
.
The package holds lv, the shipped guide, lvc and lvdump, which compile
help databases from a plain-text source and turn them back into one, and
lvman, which makes help databases of the installed manual pages (lv runs it
at each start).")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends from the programs' shared libraries (dpkg-shlibdeps)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# lvman renders the manual with man-db and groff; without them lv starts
# without the manual's databases
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS man-db)
# Debian's lv (a file viewer) ships /usr/bin/lv and lv(1) too
set(CPACK_DEBIAN_PACKAGE_CONFLICTS lv)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# cpack --config CPackSourceConfig.cmake: the sources without builds or history
set(CPACK_SOURCE_IGNORE_FILES "/build/;/\\.git/")
include(CPack)

# The package, built into a scratch folder: its fields, its file list, and
# the programs unpacked from it.
add_test(NAME install_deb
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/deb_test.sh ${CMAKE_CPACK_COMMAND} ${CMAKE_BINARY_DIR}
            ${CMAKE_SOURCE_DIR} ${PROJECT_VERSION} ${CMAKE_BINARY_DIR}/deb-test)
set_tests_properties(install_deb PROPERTIES TIMEOUT 240)
