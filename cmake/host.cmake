# Host build: the engine on the simulated PC, the terminal front end and the tests.
enable_testing()
find_package(GTest REQUIRED)

# -DLV_SANITIZE=address,undefined (the host-sanitize preset): every host target
# with those sanitizers; a report ends the program that made it.
set(LV_SANITIZE "" CACHE STRING "sanitizers for the host build, e.g. address,undefined")
if(LV_SANITIZE)
    add_compile_options(-fsanitize=${LV_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${LV_SANITIZE})
endif()

file(GLOB SIM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/pc/sim/*.cpp)

add_library(lv_engine STATIC ${ENGINE_SOURCES} ${PC_COMMON_SOURCES} ${SIM_SOURCES})
target_include_directories(lv_engine PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_definitions(lv_engine PUBLIC LV_HOST=1)
target_compile_options(lv_engine PRIVATE -Wall -Wextra -Wno-missing-field-initializers)

include(cmake/host_frontend.cmake OPTIONAL)
include(cmake/host_tools.cmake OPTIONAL)
include(cmake/host_tests.cmake OPTIONAL)

include(cmake/guides.cmake OPTIONAL)
