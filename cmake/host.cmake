# Host build: the engine on the simulated PC, the terminal front end and the tests.
enable_testing()
find_package(GTest REQUIRED)

# LV_SANITIZE: sanitizers for every host target, e.g. address,undefined (ON means
# those two); the host-sanitize preset and the soak (tests/soak/) use it. A report
# ends the program that made it.
set(LV_SANITIZE "" CACHE STRING "sanitizers for the host build, e.g. address,undefined")
if(LV_SANITIZE)
    set(_lv_sanitizers ${LV_SANITIZE})
    if(LV_SANITIZE STREQUAL "ON")
        set(_lv_sanitizers address,undefined)
    endif()
    add_compile_options(-fsanitize=${_lv_sanitizers} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${_lv_sanitizers})
endif()

file(GLOB SIM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/pc/sim/*.cpp)

add_library(lv_engine STATIC ${ENGINE_SOURCES} ${PC_COMMON_SOURCES} ${SIM_SOURCES})
target_include_directories(lv_engine PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_definitions(lv_engine PUBLIC LV_HOST=1)
target_compile_options(lv_engine PRIVATE -Wall -Wextra -Wno-missing-field-initializers)

# The engine's static state in one range of every program that links the engine
# (cmake/engine-state.ld.in): a second resident copy on the simulated PC keeps
# an image of its own. Archive members are named by their file's name, so no
# file of the simulated PC may share a name with an engine file.
set(LV_STATE_INPUTS "")
set(_lv_engine_names)
foreach(src ${ENGINE_SOURCES} ${PC_COMMON_SOURCES})
    get_filename_component(n ${src} NAME)
    list(APPEND _lv_engine_names ${n})
    string(APPEND LV_STATE_INPUTS
        "        *liblv_engine.a:${n}.o(.data .data.[!r]* .data.rel .data.rel.[!r]* .bss .bss.*)\n")
endforeach()
foreach(src ${SIM_SOURCES})
    get_filename_component(n ${src} NAME)
    if(n IN_LIST _lv_engine_names)
        message(FATAL_ERROR "src/pc/sim/${n} has the name of an engine file")
    endif()
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/cmake/engine-state.ld.in ${CMAKE_BINARY_DIR}/engine-state.ld @ONLY)
target_link_options(lv_engine INTERFACE "LINKER:-T,${CMAKE_BINARY_DIR}/engine-state.ld")

include(cmake/host_frontend.cmake OPTIONAL)
include(cmake/host_tools.cmake OPTIONAL)
include(cmake/host_lvman.cmake OPTIONAL)
include(cmake/host_tests.cmake OPTIONAL)

include(cmake/guides.cmake OPTIONAL)

include(cmake/install.cmake)
include(cmake/package.cmake)
