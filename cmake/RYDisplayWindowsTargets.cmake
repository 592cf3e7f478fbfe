# RYDisplay::RYDisplay of an installed Windows tree, installed as
# lib/cmake/RYDisplay/RYDisplayTargets.cmake. Written out rather than
# exported: a build without the engine links RYDisplay.dll to the test double
# in the place of the player library, which is no part of the tree.
get_filename_component(_ry_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(NOT TARGET RYDisplay::RYDisplay)
  add_library(RYDisplay::RYDisplay SHARED IMPORTED)
  set_target_properties(RYDisplay::RYDisplay PROPERTIES
    IMPORTED_LOCATION "${_ry_prefix}/bin/RYDisplay.dll"
    IMPORTED_IMPLIB "${_ry_prefix}/lib/libRYDisplay.dll.a"
    INTERFACE_INCLUDE_DIRECTORIES "${_ry_prefix}/include")
endif()
unset(_ry_prefix)
