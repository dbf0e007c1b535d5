# lvman: the manual pages installed on the machine as help databases. It uses
# lvc's model and writer (lv_dbtools) and lv's code page 437 table.
find_package(ZLIB REQUIRED)
add_library(lv_manpage STATIC ${CMAKE_SOURCE_DIR}/tools/manpage.cpp)
target_include_directories(lv_manpage PUBLIC ${CMAKE_SOURCE_DIR}/tools ${CMAKE_SOURCE_DIR}/host)
target_link_libraries(lv_manpage PUBLIC lv_dbtools lv_screenfile)
target_compile_options(lv_manpage PRIVATE -Wall -Wextra)

add_executable(lvman ${CMAKE_SOURCE_DIR}/tools/lvman.cpp)
target_link_libraries(lvman PRIVATE lv_manpage ZLIB::ZLIB)
target_compile_options(lvman PRIVATE -Wall -Wextra)
set_target_properties(lvman PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
# lv runs the lvman beside it
add_dependencies(lv lvman)

function(lv_manpage_link_tests)
    if(TARGET lv_tests)
        target_link_libraries(lv_tests PRIVATE lv_manpage)
    endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL lv_manpage_link_tests)

# lvman end to end on a manual of test pages, with the machine's man and groff
add_test(NAME tools_lvman
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/tools/lvman_test.sh $<TARGET_FILE:lvman> $<TARGET_FILE:lvdump>
            ${CMAKE_BINARY_DIR}/tools-lvman)
# many man and groff processes: alone, so that they slow no timing-sensitive test
set_tests_properties(tools_lvman PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE)

# lv --over 'vi x.c' in tmux on a manual of test pages: the first start's
# build, Select File, Auto-Lookup of printf, its page and related topics
add_test(NAME lv_manual_tmux COMMAND bash ${CMAKE_SOURCE_DIR}/tests/host/manual_tmux_test.sh
         $<TARGET_FILE:lv> ${CMAKE_BINARY_DIR}/lv-manual-tmux)
set_tests_properties(lv_manual_tmux PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
