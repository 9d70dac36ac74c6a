# windows_program(TARGET console|windows RESOURCES [PROGRAM NAME] [FILE_NAME FILE]):
# on Windows, makes the
# executable TARGET a console or a windowed program with the resources of
# resources/RESOURCES.rc.in (the icon; the intros' also the manifest) and a
# version resource of its own (resources/version.rc.in: product name and
# version, its summary from the registry as file description, its file
# name, the licence's copyright line). PROGRAM names the program whose
# summary it takes (default TARGET), FILE_NAME the file (default
# TARGET.exe). Elsewhere it does nothing.
function(windows_program target subsystem resources)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "PROGRAM;FILE_NAME" "")
  if(NOT FB_PLATFORM STREQUAL "win32")
    return()
  endif()
  if(NOT subsystem MATCHES "^(console|windows)$")
    message(FATAL_ERROR "windows_program(${target}): subsystem is console or windows, not ${subsystem}")
  endif()
  set(resources_rc ${PROJECT_BINARY_DIR}/resources/${resources}.rc)
  if(NOT EXISTS ${resources_rc})
    message(FATAL_ERROR "windows_program(${target}): no resource script ${resources_rc}")
  endif()
  set(PROGRAM ${target})
  if(arg_PROGRAM)
    set(PROGRAM ${arg_PROGRAM})
  endif()
  set(PROGRAM_FILE ${PROGRAM}.exe)
  if(arg_FILE_NAME)
    set(PROGRAM_FILE ${arg_FILE_NAME})
  endif()
  set(RESOURCES ${resources})
  string(TOUPPER "${PROGRAM}_SUMMARY" SUMMARY)
  file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
  if(NOT COPYRIGHT)
    message(FATAL_ERROR "windows_program(${target}): no copyright line in LICENSE")
  endif()
  set(rc ${PROJECT_BINARY_DIR}/resources/${target}_program.rc)
  configure_file(${PROJECT_SOURCE_DIR}/resources/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  # The summaries and the version header; windres does not track includes.
  set(summaries ${PROJECT_SOURCE_DIR}/programs/program_summaries.h)
  set_source_files_properties(${rc} PROPERTIES
    INCLUDE_DIRECTORIES "${PROJECT_SOURCE_DIR}/programs;${PROJECT_BINARY_DIR}/version"
    OBJECT_DEPENDS "${RESOURCE_DEPENDS};${resources_rc};${summaries};${PROJECT_VERSION_HEADER}")
  target_link_options(${target} PRIVATE -m${subsystem})
  add_dependencies(${target} main_icon project_version_files)
endfunction()
