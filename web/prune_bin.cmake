# Removes every file under BIN that the list MADE (one path a line, relative
# to BIN) does not name, then the folders that are left empty.
#
#   cmake -DBIN=DIR -DMADE=FILE -P prune_bin.cmake
cmake_minimum_required(VERSION 3.25)
file(STRINGS ${MADE} made)
file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${BIN} ${BIN}/*)
foreach(file ${found})
  if(NOT file IN_LIST made)
    message(STATUS "removing ${file}: the browser build no longer makes it")
    file(REMOVE ${BIN}/${file})
  endif()
endforeach()
file(GLOB_RECURSE folders LIST_DIRECTORIES true RELATIVE ${BIN} ${BIN}/*)
list(SORT folders ORDER DESCENDING)
foreach(folder ${folders})
  if(IS_DIRECTORY ${BIN}/${folder})
    file(GLOB left ${BIN}/${folder}/*)
    if(NOT left)
      file(REMOVE ${BIN}/${folder})
    endif()
  endif()
endforeach()
