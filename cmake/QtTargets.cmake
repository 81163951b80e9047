# With Ninja, a target's moc step runs again only when a file it already knew changes, so a
# header with Q_OBJECT that a CONFIGURE_DEPENDS glob just picked up stays without its moc code
# until something else changes. When the target's file list changes, drop the step's stamp.
function(krv_autogen_follows_file_list target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(list_file ${binary_dir}/CMakeFiles/${target}_sources.txt)
  string(JOIN "\n" content ${sources})
  set(previous "")
  if(EXISTS ${list_file})
    file(READ ${list_file} previous)
  endif()
  if(NOT previous STREQUAL content)
    file(WRITE ${list_file} "${content}")
    file(REMOVE ${binary_dir}/${target}_autogen/timestamp)
  endif()
endfunction()
