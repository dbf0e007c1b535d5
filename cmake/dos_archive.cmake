# The DOS archive: build/dos/LVnnn.ZIP (LV109.ZIP for 1.09) with LV.EXE, the
# shipped TARVELL.NG, README.TXT in code page 437 with CR LF line ends and the
# factory LV.CLP, all 8.3 names, to unpack onto a floppy or into C:\LV.
string(REPLACE "." "" _lv_version_digits ${PROJECT_VERSION})
set(LV_DOS_ARCHIVE ${CMAKE_BINARY_DIR}/LV${_lv_version_digits}.ZIP)
set(_arc ${CMAKE_BINARY_DIR}/archive)

configure_file(${CMAKE_SOURCE_DIR}/packaging/README.TXT ${_arc}/README.utf8 @ONLY)
add_custom_command(OUTPUT ${_arc}/README.TXT
    COMMAND ${CMAKE_COMMAND} -DIN=${_arc}/README.utf8 -DOUT=${_arc}/README.TXT
            -P ${CMAKE_SOURCE_DIR}/cmake/dos_text.cmake
    DEPENDS ${_arc}/README.utf8 ${CMAKE_SOURCE_DIR}/cmake/dos_text.cmake
    COMMENT "README.TXT in code page 437 with CR LF" VERBATIM)

# The factory Options File as LV writes it into C:\LV\ (the host's lv runs the
# same engine; tests/dos/options-test.sh holds the two to the same bytes).
add_custom_command(OUTPUT ${_arc}/LV.CLP
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${_arc}/clp
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_arc}/clp
    COMMAND ${LV_HOST_BUILD}/lv --dir ${_arc}/clp --play /dev/null --snap-dir ${_arc}/clp -- -H
    COMMAND ${CMAKE_COMMAND} -E copy ${_arc}/clp/LV.CLP ${_arc}/LV.CLP
    DEPENDS host_tools ${ENGINE_SOURCES}
    COMMENT "the factory LV.CLP" VERBATIM)

# zip -k: DOS names and attributes, as a DOS unzipper expects; -X: no Unix
# extras. The old archive goes first, or zip would add to it.
add_custom_command(OUTPUT ${LV_DOS_ARCHIVE}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${LV_DOS_ARCHIVE}
    COMMAND zip -q -9 -X -k -j ${LV_DOS_ARCHIVE} ${CMAKE_BINARY_DIR}/LV.EXE
            ${CMAKE_BINARY_DIR}/TARVELL.NG ${_arc}/README.TXT ${_arc}/LV.CLP
    DEPENDS LV.elf ${CMAKE_BINARY_DIR}/TARVELL.NG ${_arc}/README.TXT ${_arc}/LV.CLP
    COMMENT "the DOS archive LV${_lv_version_digits}.ZIP" VERBATIM)
add_custom_target(dos_archive ALL DEPENDS ${LV_DOS_ARCHIVE})

# The archive's listing and README.TXT, and LV.EXE unpacked from it in DOSBox:
# its usage screen, loading and unloading, the viewer over the shipped guide.
add_test(NAME dos_archive
    COMMAND ${CMAKE_SOURCE_DIR}/tests/dos/archive-test.sh ${CMAKE_BINARY_DIR} ${LV_DOS_ARCHIVE}
            ${LV_HOST_BUILD}/lv ${LV_HOST_BUILD}/scrtool)
set_tests_properties(dos_archive PROPERTIES TIMEOUT 120)
