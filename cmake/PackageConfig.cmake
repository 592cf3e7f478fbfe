# ry_install_package_config(DIR): RYDisplayConfig.cmake and its version file,
# installed into DIR beside the file RYDisplayTargets.cmake that defines
# RYDisplay::RYDisplay. Shared by the Linux and the Windows install rules.
include(CMakePackageConfigHelpers)

function(ry_install_package_config dir)
  configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/RYDisplayConfig.cmake.in
                                ${CMAKE_BINARY_DIR}/RYDisplayConfig.cmake INSTALL_DESTINATION ${dir})
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/RYDisplayConfigVersion.cmake
                                   COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/RYDisplayConfig.cmake ${CMAKE_BINARY_DIR}/RYDisplayConfigVersion.cmake
          DESTINATION ${dir})
endfunction()
