# The media libraries of scripts/windows-deps.sh for a Windows cross build;
# included by MingwToolchain.cmake. Given the prefix the script printed,
#     -DRY_WINDOWS_DEPS=<prefix>
# pkg-config reads that prefix's .pc files alone, find_library may look
# inside it (the toolchain finds libraries under CMAKE_FIND_ROOT_PATH only),
# and programs run by CTest under Wine find its DLLs.
if(RY_WINDOWS_DEPS)
  if(NOT EXISTS "${RY_WINDOWS_DEPS}/stamp")
    message(FATAL_ERROR "RY_WINDOWS_DEPS: ${RY_WINDOWS_DEPS} is not a finished prefix of "
                        "scripts/windows-deps.sh")
  endif()
  list(APPEND CMAKE_FIND_ROOT_PATH "${RY_WINDOWS_DEPS}")
  set(ENV{PKG_CONFIG_LIBDIR} "${RY_WINDOWS_DEPS}/lib/pkgconfig")
  unset(ENV{PKG_CONFIG_PATH})
  unset(ENV{PKG_CONFIG_SYSROOT_DIR})
  # Wine takes Unix paths in WINEPATH.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env "WINEPATH=${RY_WINDOWS_DEPS}/bin"
                                    ${CMAKE_CROSSCOMPILING_EMULATOR})
  list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES RY_WINDOWS_DEPS)
endif()
