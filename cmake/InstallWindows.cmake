# Installation on Windows: the tree a Windows host takes.
#   bin/      RYDisplay.dll and LogUtility.dll (they need only Windows' own
#             DLLs and the player library VEDAVizozu.dll, which a host puts
#             beside them)
#   lib/      their import libraries for mingw-w64 (libRYDisplay.dll.a,
#             libLogUtility.dll.a) and the CMake package (lib/cmake/RYDisplay)
#   include/  RYDisplay.h, the one header a host includes
#   share/doc/RYDisplay/  README.md, LICENSE
include(${CMAKE_CURRENT_LIST_DIR}/PackageConfig.cmake)

set(ry_cmake_dir lib/cmake/RYDisplay)
install(TARGETS RYDisplay LogUtility
        RUNTIME DESTINATION bin ARCHIVE DESTINATION lib)
install(FILES ${CMAKE_SOURCE_DIR}/include/RYDisplay.h DESTINATION include)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION share/doc/RYDisplay)

install(FILES ${CMAKE_SOURCE_DIR}/cmake/RYDisplayWindowsTargets.cmake DESTINATION ${ry_cmake_dir}
        RENAME RYDisplayTargets.cmake)
ry_install_package_config(${ry_cmake_dir})
