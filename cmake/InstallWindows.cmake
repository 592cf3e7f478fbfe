# Installation on Windows: the tree a Windows host takes.
#   bin/      RYDisplay.dll and LogUtility.dll (they need only Windows' own
#             DLLs and the player library VEDAVizozu.dll); with the engine's
#             media libraries (RY_WINDOWS_DEPS) also the engine as
#             VEDAVizozu.dll, ryplay.exe and the DLLs of FFmpeg, SDL2, cairo
#             and pixman (and the zlib in them) the engine loads
#   lib/      the import libraries for mingw-w64 (libRYDisplay.dll.a,
#             libLogUtility.dll.a, libVEDAVizozu.dll.a with the engine) and
#             the CMake package (lib/cmake/RYDisplay)
#   include/  RYDisplay.h, the one header a host includes
#   share/doc/RYDisplay/  README.md, LICENSE
#   share/licenses/       with the engine: the licences of the media libraries
include(${CMAKE_CURRENT_LIST_DIR}/PackageConfig.cmake)

set(ry_cmake_dir lib/cmake/RYDisplay)
install(TARGETS RYDisplay LogUtility
        RUNTIME DESTINATION bin ARCHIVE DESTINATION lib)
if(TARGET VEDAVizozu)
  install(TARGETS VEDAVizozu ryplay RUNTIME DESTINATION bin ARCHIVE DESTINATION lib)
  install(FILES ${ry_windows_deps_dlls} DESTINATION bin)  # copied by CMakeLists.txt
  install(DIRECTORY ${RY_WINDOWS_DEPS}/share/licenses/ DESTINATION share/licenses)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/include/RYDisplay.h DESTINATION include)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION share/doc/RYDisplay)

install(FILES ${CMAKE_SOURCE_DIR}/cmake/RYDisplayWindowsTargets.cmake DESTINATION ${ry_cmake_dir}
        RENAME RYDisplayTargets.cmake)
ry_install_package_config(${ry_cmake_dir})
