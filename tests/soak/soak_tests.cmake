# The random soak of the resident engine (tests/soak/soak.cpp): a short
# deterministic run of seeds 1-200 in four parts, and every script kept in
# tests/soak/found/, each a test of its own. tests/soak/soak.sh runs the long
# soak under the sanitizers.
add_executable(lv_soak ${CMAKE_SOURCE_DIR}/tests/soak/soak.cpp)
target_compile_options(lv_soak PRIVATE -Wall -Wextra)
set(_soak_args --lv $<TARGET_FILE:lv> --lvc $<TARGET_FILE:lvc>
    --fixtures ${CMAKE_SOURCE_DIR}/tests/screen/fixtures --jobs 2)
foreach(part RANGE 1 4)
    math(EXPR first "(${part} - 1) * 50 + 1")
    math(EXPR last "${part} * 50")
    add_test(NAME soak.short.${part}
             COMMAND lv_soak ${_soak_args} --work ${CMAKE_BINARY_DIR}/soak/short.${part} --seeds ${first}-${last})
endforeach()
file(GLOB _soak_found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/soak/found/*.script)
foreach(script ${_soak_found})
    get_filename_component(name ${script} NAME_WE)
    add_test(NAME soak.found.${name}
             COMMAND lv_soak ${_soak_args} --work ${CMAKE_BINARY_DIR}/soak/${name} --replay ${script})
endforeach()
