# lv, the terminal front end of the host build, and the screen-file code it
# shares with scrtool.
set(CURSES_NEED_WIDE TRUE)
find_package(Curses REQUIRED)
# lv --over: libvterm keeps the program's screen
find_path(VTERM_INCLUDE_DIR vterm.h REQUIRED)
find_library(VTERM_LIBRARY vterm REQUIRED)

add_library(lv_screenfile STATIC ${CMAKE_SOURCE_DIR}/host/cp437.cpp
    ${CMAKE_SOURCE_DIR}/host/screenfile.cpp)
target_include_directories(lv_screenfile PUBLIC ${CMAKE_SOURCE_DIR}/host)
target_compile_options(lv_screenfile PRIVATE -Wall -Wextra)

# the terminal program under the engine (lv --over), shared with its tests
add_library(lv_bridge STATIC ${CMAKE_SOURCE_DIR}/host/bridge.cpp ${CMAKE_SOURCE_DIR}/host/vtscreen.cpp)
target_include_directories(lv_bridge PUBLIC ${CMAKE_SOURCE_DIR}/host ${VTERM_INCLUDE_DIR})
target_link_libraries(lv_bridge PUBLIC lv_engine lv_screenfile ${VTERM_LIBRARY} util)
target_compile_options(lv_bridge PRIVATE -Wall -Wextra -Wno-missing-field-initializers)

# the terminal's input to PC keys, shared with its tests
add_library(lv_keys STATIC ${CMAKE_SOURCE_DIR}/host/keydecoder.cpp)
target_include_directories(lv_keys PUBLIC ${CMAKE_SOURCE_DIR}/host PRIVATE ${CURSES_INCLUDE_DIRS})
target_link_libraries(lv_keys PUBLIC lv_engine lv_screenfile)
target_compile_options(lv_keys PRIVATE -Wall -Wextra -Wno-missing-field-initializers)

add_executable(lv ${CMAKE_SOURCE_DIR}/host/main.cpp ${CMAKE_SOURCE_DIR}/host/player.cpp
    ${CMAKE_SOURCE_DIR}/host/session.cpp ${CMAKE_SOURCE_DIR}/host/terminal.cpp
    ${CMAKE_SOURCE_DIR}/host/repaint.cpp ${CMAKE_SOURCE_DIR}/host/manual.cpp)
target_link_libraries(lv PRIVATE lv_bridge lv_keys lv_engine lv_screenfile ${CURSES_LIBRARIES})
target_include_directories(lv PRIVATE ${CURSES_INCLUDE_DIRS})
target_compile_options(lv PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
# the machine refers to the engine's entry weakly: pull the start-up in
target_link_options(lv PRIVATE -Wl,--undefined=lv_main)

# lv's own pieces without a terminal: the repaint against a small VT parser, the
# key decoder against its cases (keyname names the KEY_* codes in them).
if(TARGET GTest::gtest_main)
    add_executable(lv_host_tests ${CMAKE_SOURCE_DIR}/tests/host/repaint_test.cpp
        ${CMAKE_SOURCE_DIR}/host/repaint.cpp ${CMAKE_SOURCE_DIR}/tests/host/keydecoder_test.cpp)
    target_link_libraries(lv_host_tests PRIVATE lv_keys lv_screenfile GTest::gtest_main ${CURSES_LIBRARIES})
    target_include_directories(lv_host_tests PRIVATE ${CURSES_INCLUDE_DIRS})
    target_compile_definitions(lv_host_tests PRIVATE
        KEYDECODER_CASES="${CMAKE_SOURCE_DIR}/tests/host/keydecoder.test")
    include(GoogleTest)
    gtest_discover_tests(lv_host_tests DISCOVERY_TIMEOUT 60)

    # lv --over with real programs in a pseudo-terminal
    add_executable(termprobe ${CMAKE_SOURCE_DIR}/tests/host/termprobe.cpp)
    add_executable(lv_over_tests ${CMAKE_SOURCE_DIR}/tests/host/over_test.cpp)
    target_link_libraries(lv_over_tests PRIVATE lv_bridge GTest::gtest_main)
    target_include_directories(lv_over_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/unit)
    target_compile_definitions(lv_over_tests PRIVATE TERMPROBE="$<TARGET_FILE:termprobe>")
    add_dependencies(lv_over_tests termprobe)
    target_link_options(lv_over_tests PRIVATE -Wl,--undefined=lv_main)
    gtest_discover_tests(lv_over_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endif()

# lv piped: the last screen as plain text
add_test(NAME lv_headless COMMAND bash ${CMAKE_SOURCE_DIR}/tests/host/headless_test.sh
         $<TARGET_FILE:lv> ${CMAKE_BINARY_DIR}/lv-headless)
# lv --over end to end in a tmux pane: the viewer over a shell, Mark & Paste, the
# exit status; skipped without tmux or dash
add_test(NAME lv_over_tmux COMMAND bash ${CMAKE_SOURCE_DIR}/tests/host/over_tmux_test.sh
         $<TARGET_FILE:lv> ${CMAKE_BINARY_DIR}/lv-over-tmux)
set_tests_properties(lv_over_tmux PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
if(LV_SANITIZE)
    # lv's reports go to files (not into the pane), which the test reads at its end
    set(log ${CMAKE_BINARY_DIR}/sanitizer/lv)
    set_tests_properties(lv_over_tmux PROPERTIES ENVIRONMENT
        "ASAN_OPTIONS=log_path=${log};UBSAN_OPTIONS=log_path=${log}:print_stacktrace=1;LV_SANITIZER_LOG=${log}")
endif()
