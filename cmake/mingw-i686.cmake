# Cross build for 32-bit Windows (i686) with Debian's mingw-w64:
#     cmake -S . -B build/windows/i686/build -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
set(RY_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
