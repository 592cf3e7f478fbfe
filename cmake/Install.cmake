# Installation: the three libraries side by side in the library folder (each
# finds the others through $ORIGIN, so a host may also copy them anywhere
# together), the public header alone, ryplay, a pkg-config file, a CMake
# package and the documents; and a Debian package of the same tree.
#
# The libraries keep the unversioned sonames libRYDisplay.so,
# libVEDAVizozu.so and libLogUtility.so: hosts load libRYDisplay.so by that
# name, and a player library put in the place of ours must satisfy the
# needed-library entry libVEDAVizozu.so. The version lives in the header, the
# pkg-config file, the CMake package and the Debian package.
include(${CMAKE_CURRENT_LIST_DIR}/PackageConfig.cmake)

set(ry_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/RYDisplay)

set_target_properties(RYDisplay VEDAVizozu LogUtility PROPERTIES INSTALL_RPATH "$ORIGIN")
set_target_properties(ryplay PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")

install(TARGETS RYDisplay VEDAVizozu LogUtility EXPORT RYDisplayTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime)
install(TARGETS ryplay RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(FILES ${CMAKE_SOURCE_DIR}/include/RYDisplay.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# pkg-config: relative to the file's own folder, so the tree can be moved.
file(RELATIVE_PATH ry_pc_to_prefix "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
configure_file(${CMAKE_SOURCE_DIR}/cmake/RYDisplay.pc.in ${CMAKE_BINARY_DIR}/RYDisplay.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/RYDisplay.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# CMake: find_package(RYDisplay) gives the imported target RYDisplay::RYDisplay.
install(EXPORT RYDisplayTargets NAMESPACE RYDisplay:: DESTINATION ${ry_cmake_dir})
ry_install_package_config(${ry_cmake_dir})

# Debian package: `cpack -G DEB` in the build folder. The dependencies are
# those of the shared objects, found by dpkg-shlibdeps. The package holds
# stripped libraries and ryplay; their debug information (of a build with
# it, such as RelWithDebInfo) goes into rydisplay-dbgsym, a .ddeb beside it,
# found by build id under /usr/lib/debug.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rydisplay)
set(CPACK_PACKAGE_VENDOR "RYDisplay developers")
set(CPACK_PACKAGE_CONTACT "RYDisplay developers <rydisplay@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
if(RY_CAMERA_CLIENT)
  # ryplay's RTSP client and depayloaders are plugins, loaded at run time
  # (rtsps:// needs GIO's TLS backend).
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
      "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, glib-networking")
endif()
include(CPack)
