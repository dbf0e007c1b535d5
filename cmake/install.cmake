# What the host build installs (cmake --install build/host --prefix P), and so
# what the Debian package holds (cmake/package.cmake):
#   P/bin/lv, lvc, lvdump, lvman
#   P/share/lorvane/        the shipped help databases
#   P/share/man/man1/       lv.1.gz, lvc.1.gz, lvdump.1.gz, lvman.1.gz
#   P/share/doc/lorvane/    README.md, writing-help-databases.md and its example
#   P/share/bash-completion/completions/lv
include(GNUInstallDirs)
set(LV_INSTALL_SHARE ${CMAKE_INSTALL_DATADIR}/lorvane)
set(LV_INSTALL_DOC ${CMAKE_INSTALL_DATADIR}/doc/lorvane)
set(LV_INSTALL_MAN1 ${CMAKE_INSTALL_MANDIR}/man1)
set(LV_INSTALL_COMPLETIONS ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# lv finds its shipped databases relative to its own folder, so that the
# prefix may still change at install time (cmake --install --prefix, cpack).
file(RELATIVE_PATH _lv_share_from_bin ${CMAKE_INSTALL_FULL_BINDIR}
    ${CMAKE_INSTALL_PREFIX}/${LV_INSTALL_SHARE})
target_compile_definitions(lv PRIVATE LV_SHARE_FROM_BIN="${_lv_share_from_bin}")

install(TARGETS lv lvc lvdump RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/TARVELL.NG DESTINATION ${LV_INSTALL_SHARE})
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/writing-help-databases.md
    DESTINATION ${LV_INSTALL_DOC})
# the guide links its example as examples/tour.src
install(FILES ${CMAKE_SOURCE_DIR}/docs/examples/tour.src DESTINATION ${LV_INSTALL_DOC}/examples)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lv.bash DESTINATION ${LV_INSTALL_COMPLETIONS}
    RENAME lv)

# The man pages with the version filled in, compressed as Debian keeps them
# (-n: no name or time stamp, so the same page gives the same bytes).
file(GLOB LV_MAN_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/*.1)
set(_lv_man_gz)
foreach(page ${LV_MAN_PAGES})
    get_filename_component(name ${page} NAME)
    configure_file(${page} ${CMAKE_BINARY_DIR}/man/${name} @ONLY)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${name}.gz
        COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/man/${name}
        DEPENDS ${CMAKE_BINARY_DIR}/man/${name}
        COMMENT "compressing the man page ${name}" VERBATIM)
    list(APPEND _lv_man_gz ${CMAKE_BINARY_DIR}/man/${name}.gz)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${_lv_man_gz})
install(FILES ${_lv_man_gz} DESTINATION ${LV_INSTALL_MAN1})

# lvman has a CMake file of its own, which may come after this one: look for
# its target once the whole directory is read.
function(lv_install_late_tools)
    if(TARGET lvman)
        install(TARGETS lvman RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL lv_install_late_tools)

# The install end to end: into a scratch prefix, the installed programs run
# from there, and the man pages render without a warning.
add_test(NAME install_prefix
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/install_test.sh ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR}
            ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/install-test)
# The man pages and the completion against the programs' own help.
set(_lv_lvman_file)
if(TARGET lvman)
    set(_lv_lvman_file $<TARGET_FILE:lvman>)
endif()
add_test(NAME install_manpages
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/manpages_test.sh $<TARGET_FILE:lv>
            $<TARGET_FILE:lvc> $<TARGET_FILE:lvdump> ${CMAKE_BINARY_DIR}/man
            ${CMAKE_SOURCE_DIR}/packaging/lv.bash ${CMAKE_BINARY_DIR}/manpages-test ${_lv_lvman_file})
