# ry_windows_exports(TARGET DEF): a DLL of ours named as on every Windows host
# (RYDisplay.dll, not libRYDisplay.dll) that exports what the module-definition
# file DEF lists and nothing else.
#
# DEF gives each __stdcall name as 32-bit Windows decorates it (Name@bytes).
# On i686 the DLL exports it undecorated (--kill-at), and the import library is
# made from DEF by dlltool instead of the linker: a host compiled from the
# header refers to the decorated name, which the import library must map to
# the undecorated export (the linker's own import library would drop the
# decoration from both). On x86-64 there is one convention and no decoration,
# so the names are taken without it.
function(ry_windows_exports target def)
  set_target_properties(${target} PROPERTIES PREFIX "" LINK_DEPENDS ${def})
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    target_link_options(${target} PRIVATE ${def} -Wl,--kill-at)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_DLLTOOL} --kill-at --input-def ${def} --dllname $<TARGET_FILE_NAME:${target}>
              --output-lib $<TARGET_LINKER_FILE:${target}>
      VERBATIM)
  else()
    get_filename_component(name ${def} NAME)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def})
    file(READ ${def} text)
    string(REGEX REPLACE "@[0-9]+" "" text "${text}")
    set(plain ${CMAKE_CURRENT_BINARY_DIR}/${name})
    file(CONFIGURE OUTPUT ${plain} CONTENT "${text}" @ONLY)
    target_link_options(${target} PRIVATE ${plain})
  endif()
endfunction()
