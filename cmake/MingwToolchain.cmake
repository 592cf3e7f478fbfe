# The part of the Windows cross toolchains both targets share; included by
# mingw-i686.cmake and mingw-x86_64.cmake after they set RY_MINGW_TRIPLET.
# Debian 12's mingw-w64, posix thread variant: the win32 variant's
# std::thread::hardware_concurrency() reports no cores.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${RY_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RY_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${RY_MINGW_TRIPLET}-windres)
set(CMAKE_DLLTOOL ${RY_MINGW_TRIPLET}-dlltool)
set(CMAKE_OBJDUMP ${RY_MINGW_TRIPLET}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${RY_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages also from outside the root: an installed Windows tree of ours.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# The compiler's own runtime (libgcc, libstdc++, winpthread) is linked into
# every program and DLL, so that they need only Windows' own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Programs of the build (tests, GoogleTest's discovery) run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)

# The engine's media libraries, when -DRY_WINDOWS_DEPS names their prefix.
include(${CMAKE_CURRENT_LIST_DIR}/WindowsDeps.cmake)
