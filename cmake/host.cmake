# Host build: the engine on the simulated PC, the terminal front end and the tests.
enable_testing()
find_package(GTest REQUIRED)

# -DLV_SANITIZE=ON: every target with AddressSanitizer and UndefinedBehaviorSanitizer
# (the soak's build, tests/soak/soak.sh).
option(LV_SANITIZE "build with ASan and UBSan" OFF)
if(LV_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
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
