# libFuzzer targets for everything that reads outside input, on the simulated PC.
# Included by tests/fuzz/CMakeLists.txt (a configuration of its own, built with
# clang++). LV_ROOT is the repository root.
file(GLOB FUZZ_ENGINE_SOURCES CONFIGURE_DEPENDS
    ${LV_ROOT}/src/startup/*.cpp
    ${LV_ROOT}/src/common/*.cpp
    ${LV_ROOT}/src/kernel/*.cpp
    ${LV_ROOT}/src/helpdb/*.cpp
    ${LV_ROOT}/src/viewer/*.cpp
    ${LV_ROOT}/src/transfer/*.cpp
    ${LV_ROOT}/src/console/*.cpp
    ${LV_ROOT}/src/pc/*.cpp)
file(GLOB FUZZ_SIM_SOURCES CONFIGURE_DEPENDS ${LV_ROOT}/src/pc/sim/*.cpp)

set(FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=undefined)

# The simulated PC is checked by the sanitizers but carries no coverage
# instrumentation: the fuzzer's guidance comes from the engine alone, and the
# machine's set-up at every input stays cheap.
add_library(lv_fuzz_engine STATIC ${FUZZ_ENGINE_SOURCES} ${FUZZ_SIM_SOURCES})
set_source_files_properties(${FUZZ_ENGINE_SOURCES} PROPERTIES
    COMPILE_OPTIONS -fsanitize=fuzzer-no-link)
# The machine does a byte at a time what the engine asks for in blocks.
set_source_files_properties(${FUZZ_SIM_SOURCES} PROPERTIES COMPILE_OPTIONS -O2)
target_include_directories(lv_fuzz_engine PUBLIC ${LV_ROOT}/src)
target_compile_definitions(lv_fuzz_engine PUBLIC LV_HOST=1)
target_compile_options(lv_fuzz_engine PUBLIC ${FUZZ_SANITIZERS} -g -O1)
target_link_options(lv_fuzz_engine PUBLIC ${FUZZ_SANITIZERS})

# lv_fuzzer(NAME source): a libFuzzer executable NAME. The target's own checks are
# compiled without coverage instrumentation: they would add edges that say nothing
# about the engine and cost most of the time (a compare per screen cell).
function(lv_fuzzer name source)
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE lv_fuzz_engine)
    target_include_directories(${name} PRIVATE ${LV_ROOT}/tests/fuzz ${LV_ROOT}/tests/unit)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

lv_fuzzer(fuzz_helpdb ${LV_ROOT}/tests/fuzz/helpdb_fuzz.cpp)
lv_fuzzer(fuzz_options ${LV_ROOT}/tests/fuzz/options_fuzz.cpp)

# lvman's reading of man's output, with lvc's writer and reader (host tools,
# instrumented: they are what reads the input here)
add_library(lv_fuzz_manpage STATIC ${LV_ROOT}/tools/manpage.cpp ${LV_ROOT}/tools/dbtext.cpp
    ${LV_ROOT}/tools/dbsource.cpp ${LV_ROOT}/tools/dblinks.cpp ${LV_ROOT}/tools/dbbinary.cpp
    ${LV_ROOT}/host/cp437.cpp)
target_include_directories(lv_fuzz_manpage PUBLIC ${LV_ROOT}/tools ${LV_ROOT}/host ${LV_ROOT}/src)
target_compile_options(lv_fuzz_manpage PUBLIC ${FUZZ_SANITIZERS} -g -O1 PRIVATE -fsanitize=fuzzer-no-link)
target_link_options(lv_fuzz_manpage PUBLIC ${FUZZ_SANITIZERS})
add_executable(fuzz_manpage ${LV_ROOT}/tests/fuzz/manpage_fuzz.cpp)
target_link_libraries(fuzz_manpage PRIVATE lv_fuzz_manpage)
target_compile_options(fuzz_manpage PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_manpage PRIVATE -fsanitize=fuzzer)

# Seed corpora: small databases and options files of our own, written at build time.
add_executable(fuzz_seeds ${LV_ROOT}/tests/fuzz/make_seeds.cpp)
target_include_directories(fuzz_seeds PRIVATE ${LV_ROOT}/tests/unit ${LV_ROOT}/src)
set(FUZZ_SEEDS ${CMAKE_BINARY_DIR}/seeds)
add_custom_command(OUTPUT ${FUZZ_SEEDS}/stamp
    COMMAND fuzz_seeds ${FUZZ_SEEDS}
    COMMAND ${CMAKE_COMMAND} -E touch ${FUZZ_SEEDS}/stamp
    DEPENDS fuzz_seeds)
add_custom_target(fuzz_seed_corpus ALL DEPENDS ${FUZZ_SEEDS}/stamp)

# A short run of each target: a fixed number of inputs from the seeds on, in a
# scratch corpus so that the seeds stay as they are. With LeakSanitizer off,
# libFuzzer's second run of an input that allocated more than it freed finds nothing
# (-detect_leaks=0 skips it).
set(LV_FUZZ_RUNS 2000 CACHE STRING "inputs per target in the short fuzz run")
enable_testing()
foreach(target helpdb options manpage)
    set(scratch ${CMAKE_BINARY_DIR}/corpus/${target})
    add_test(NAME fuzz_${target}_short
        COMMAND sh -c "mkdir -p ${scratch} && exec \"$0\" -runs=${LV_FUZZ_RUNS} -seed=1 -max_len=16384 -timeout=10 -detect_leaks=0 -artifact_prefix=${CMAKE_BINARY_DIR}/ ${scratch} ${FUZZ_SEEDS}/${target}"
                $<TARGET_FILE:fuzz_${target}>)
    set_tests_properties(fuzz_${target}_short PROPERTIES ENVIRONMENT ASAN_OPTIONS=detect_leaks=0)
endforeach()
