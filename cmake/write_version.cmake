# Writes the project's version as the build sees it: VERSION, with "-dirty"
# appended when the source tree is a git work tree with changes that are not
# committed (untracked files count too: they may be built); and the time of
# the tree's last commit (seconds since 1970, empty outside git), which the
# release files take for every time stamp. Run at every build (cmake -P), so
# both follow the tree and not the last configure; each output is rewritten
# only when its text changes, so a clean rebuild recompiles nothing.
#
#   cmake -DSOURCE_DIR=DIR -DNAME=NAME -DVERSION=X.Y.Z -DOUT_HEADER=FILE.h -DOUT_TEXT=FILE.txt
#         -DOUT_EPOCH=FILE.txt -P write_version.cmake
foreach(var SOURCE_DIR NAME VERSION OUT_HEADER OUT_TEXT OUT_EPOCH)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "write_version.cmake: ${var} is not set")
  endif()
endforeach()

set(full ${VERSION})
set(epoch "")
find_program(GIT git)
if(GIT)
  # Only the tree's own repository counts, not one that happens to contain it.
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --show-toplevel
                  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE not_git ERROR_QUIET)
  if(NOT not_git)
    file(REAL_PATH ${SOURCE_DIR} source_real)
    file(REAL_PATH ${top} top_real)
  endif()
  if(NOT not_git AND source_real STREQUAL top_real)
    # --no-optional-locks: a build must never wait for, or block, another git command.
    execute_process(COMMAND ${GIT} --no-optional-locks -C ${SOURCE_DIR} status --porcelain --untracked-files=normal
                    OUTPUT_VARIABLE changes RESULT_VARIABLE status_failed ERROR_QUIET)
    if(status_failed)
      message(FATAL_ERROR "write_version.cmake: git status failed in ${SOURCE_DIR}")
    endif()
    if(NOT changes STREQUAL "")
      set(full ${VERSION}-dirty)
    endif()
    execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} log -1 --format=%ct
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()

function(write_if_changed file text)
  if(EXISTS ${file})
    file(READ ${file} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${file} "${text}")
endfunction()

write_if_changed(${OUT_HEADER} "#pragma once\n// Made by cmake/write_version.cmake at build time.\n#define PROJECT_NAME_TEXT \"${NAME}\"\n#define PROJECT_VERSION_TEXT \"${full}\"\n")
write_if_changed(${OUT_TEXT} "${full}\n")
write_if_changed(${OUT_EPOCH} "${epoch}\n")
