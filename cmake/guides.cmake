# The shipped help databases: guides/*.src compiled with lvc beside the build's
# programs (build/host/TARVELL.NG, build/dos/TARVELL.NG). The host build has the
# lvc target; the dos build uses the host build's lvc, made by host_tools.
set(LV_GUIDES_DIR ${CMAKE_SOURCE_DIR}/guides)

# lv_guide(SOURCE OUTPUT): OUTPUT (a file name beside the programs) from SOURCE.
function(lv_guide source output)
    set(src ${LV_GUIDES_DIR}/${source})
    set(out ${CMAKE_BINARY_DIR}/${output})
    if(TARGET lvc)
        set(compiler $<TARGET_FILE:lvc>)
        set(deps lvc)
    else()
        if(NOT DEFINED LV_HOST_BUILD)
            set(LV_HOST_BUILD ${CMAKE_SOURCE_DIR}/build/host CACHE PATH "the host build, for its tools")
        endif()
        set(compiler ${LV_HOST_BUILD}/lvc)
        set(deps)
        if(TARGET host_tools)
            set(deps host_tools)
        endif()
    endif()
    add_custom_command(OUTPUT ${out}
        COMMAND ${compiler} ${src} -o ${out}
        DEPENDS ${src} ${deps}
        COMMENT "compiling the help database ${output}" VERBATIM)
    string(MAKE_C_IDENTIFIER "guide_${output}" target)
    add_custom_target(${target} ALL DEPENDS ${out})
endfunction()

lv_guide(tarvell.src TARVELL.NG)

if(TARGET lvc AND TARGET lvdump)
    # Compiles without a warning, equals the shipped file, and comes back from
    # lvdump byte for byte.
    add_test(NAME guide_tarvell_roundtrip
        COMMAND bash ${LV_GUIDES_DIR}/roundtrip.sh $<TARGET_FILE:lvc> $<TARGET_FILE:lvdump>
                ${LV_GUIDES_DIR}/tarvell.src ${CMAKE_BINARY_DIR}/TARVELL.NG
                ${CMAKE_BINARY_DIR}/guides-roundtrip)
endif()
if(TARGET lv_tests)
    # The unit tests read the guide's source (guide_*_test.cpp).
    target_compile_definitions(lv_tests PRIVATE LV_GUIDES_DIR="${LV_GUIDES_DIR}")
endif()
