# Cross build for 64-bit Windows (x86-64) with Debian's mingw-w64:
#     cmake -S . -B build/windows/x86_64/build -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake
set(RY_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
