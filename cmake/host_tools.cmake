# Host tools: lvc (source -> help database) and lvdump (database -> source).
add_library(lv_dbtools STATIC
    ${CMAKE_SOURCE_DIR}/tools/dbtext.cpp
    ${CMAKE_SOURCE_DIR}/tools/dbsource.cpp
    ${CMAKE_SOURCE_DIR}/tools/dblinks.cpp
    ${CMAKE_SOURCE_DIR}/tools/dbbinary.cpp)
target_include_directories(lv_dbtools PUBLIC ${CMAKE_SOURCE_DIR}/tools ${CMAKE_SOURCE_DIR}/src)
target_compile_options(lv_dbtools PRIVATE -Wall -Wextra)

add_executable(lvc ${CMAKE_SOURCE_DIR}/tools/lvc.cpp)
target_link_libraries(lvc PRIVATE lv_dbtools)
add_executable(lvdump ${CMAKE_SOURCE_DIR}/tools/lvdump.cpp)
target_link_libraries(lvdump PRIVATE lv_dbtools)
set_target_properties(lvc lvdump PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The unit-test binary is made after this file; link the tools into it then.
function(lv_tools_link_tests)
    if(TARGET lv_tests)
        target_link_libraries(lv_tests PRIVATE lv_dbtools)
        target_compile_definitions(lv_tests PRIVATE
            LV_TOOLS_FIXTURES="${CMAKE_SOURCE_DIR}/tests/tools"
            LV_TOOLS_EXAMPLES="${CMAKE_SOURCE_DIR}/docs/examples"
            LV_TOOLS_SCRATCH="${CMAKE_BINARY_DIR}/tools-scratch")
    endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL lv_tools_link_tests)

# The command-line tools end to end: round trips, messages, exit codes.
add_test(NAME tools_cli
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/tools/cli_test.sh
            $<TARGET_FILE:lvc> $<TARGET_FILE:lvdump> ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/tools-cli)
