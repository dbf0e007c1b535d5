# Screen tests: every tests/screen/NAME.script is played by lv and its snapshots
# compared with tests/screen/expected/NAME/*.txt. The script's "# args:" line gives
# lv's host options and, after "--", the engine's; "# exit:" the exit status
# expected (0 if absent). Files in tests/screen/fixtures/NAME/ are copied into the
# engine's folder first; a NAME.src among them is compiled with lvc to NAME.NG. `cmake --build --preset host --target screen_update`
# writes the expected files from a run, to review and commit.
set(SCREEN_DIR ${CMAKE_SOURCE_DIR}/tests/screen)

add_executable(scrtool ${SCREEN_DIR}/scrtool.cpp)
target_link_libraries(scrtool PRIVATE lv_screenfile)

file(GLOB SCREEN_SCRIPTS CONFIGURE_DEPENDS ${SCREEN_DIR}/*.script)
set(_update_commands)
foreach(script ${SCREEN_SCRIPTS})
    get_filename_component(name ${script} NAME_WE)
    set(_args -DLV=$<TARGET_FILE:lv> -DSCRTOOL=$<TARGET_FILE:scrtool> -DLVC=$<TARGET_FILE:lvc>
        -DSCRIPT=${script}
        -DEXPECTED=${SCREEN_DIR}/expected -DFIXTURES=${SCREEN_DIR}/fixtures/${name}
        -DWORK=${CMAKE_BINARY_DIR}/screen/${name})
    add_test(NAME screen.${name}
             COMMAND ${CMAKE_COMMAND} ${_args} -P ${SCREEN_DIR}/run_screen_test.cmake)
    list(APPEND _update_commands
         COMMAND ${CMAKE_COMMAND} ${_args} -DUPDATE=1 -P ${SCREEN_DIR}/run_screen_test.cmake)
endforeach()
if(_update_commands)
    add_custom_target(screen_update ${_update_commands} DEPENDS lv scrtool lvc
                      COMMENT "writing the expected screens from a run" VERBATIM)
endif()

# the comparison tool itself
add_test(NAME screen.scrtool COMMAND ${CMAKE_COMMAND} -DSCRTOOL=$<TARGET_FILE:scrtool> -DLV=$<TARGET_FILE:lv>
         -DWORK=${CMAKE_BINARY_DIR}/screen/scrtool -P ${SCREEN_DIR}/scrtool_test.cmake)
