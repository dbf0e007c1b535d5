# Real-mode DOS build: Debian's gcc in 16-bit mode, freestanding, linked by GNU ld
# with our own script into an MZ executable (cmake/dos.cmake).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(LV_DOS ON CACHE BOOL "real-mode DOS build" FORCE)

set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER gcc)
set(CMAKE_LINKER ld)
set(CMAKE_OBJCOPY objcopy)
set(CMAKE_NM nm)
# Nothing can be linked without our script: test the compilers by compiling only.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(LV_DOS_FLAGS "-m16 -march=i386 -mregparm=3 -ffreestanding -fno-pic -fno-pie \
-fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-threadsafe-statics \
-fno-stack-protector -fcf-protection=none -nostdlib -ffunction-sections -fdata-sections")
# -Oz also when no build type is given: an unoptimised LV.EXE does not fit.
set(CMAKE_CXX_FLAGS_INIT "${LV_DOS_FLAGS} -Oz")
set(CMAKE_ASM_FLAGS_INIT "-m16 -march=i386")
set(CMAKE_CXX_FLAGS_MINSIZEREL_INIT "-Oz")
set(CMAKE_CXX_FLAGS_RELEASE_INIT "-Oz")
set(CMAKE_CXX_FLAGS_DEBUG_INIT "-Oz")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO_INIT "-Oz")
