# windows_program(TARGET console|windows RESOURCES): on Windows, makes the
# executable TARGET a console or a windowed program with the resources of
# resources/RESOURCES.rc.in (the icon; the intros' also the manifest).
# Elsewhere it does nothing.
function(windows_program target subsystem resources)
  if(NOT FB_PLATFORM STREQUAL "win32")
    return()
  endif()
  if(NOT subsystem MATCHES "^(console|windows)$")
    message(FATAL_ERROR "windows_program(${target}): subsystem is console or windows, not ${subsystem}")
  endif()
  set(rc ${PROJECT_BINARY_DIR}/resources/${resources}.rc)
  if(NOT EXISTS ${rc})
    message(FATAL_ERROR "windows_program(${target}): no resource script ${rc}")
  endif()
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${RESOURCE_DEPENDS}")
  target_link_options(${target} PRIVATE -m${subsystem})
  add_dependencies(${target} main_icon)
endfunction()
