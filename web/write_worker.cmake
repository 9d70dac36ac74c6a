# Writes the bundle's service worker: TEMPLATE with the version (VERSION_FILE's
# text and a digest of every file MADE lists, so that a rebuilt bundle of the
# same version is a new one to the browsers too) and the list of files to
# cache (MADE's, and the folder itself, the page's own address), into OUT.
# The file is rewritten only when its text changes.
#
#   cmake -DBIN=DIR -DMADE=FILE -DVERSION_FILE=FILE -DTEMPLATE=FILE -DOUT=FILE -P write_worker.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var BIN MADE VERSION_FILE TEMPLATE OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "write_worker.cmake: ${var} is not set")
  endif()
endforeach()
file(READ ${VERSION_FILE} version)
string(STRIP "${version}" version)
file(STRINGS ${MADE} made)
set(digests "")
set(list "\"./\"")
foreach(file ${made})
  if(file STREQUAL "sw.js")
    continue()
  endif()
  file(SHA256 ${BIN}/${file} digest)
  string(APPEND digests "${file} ${digest}\n")
  string(APPEND list ",\n  \"${file}\"")
endforeach()
string(SHA256 bundle "${digests}")
string(SUBSTRING ${bundle} 0 12 bundle)
set(WORKER_VERSION "${version} ${bundle}")
set(WORKER_FILES "[\n  ${list}\n]")
configure_file(${TEMPLATE} ${OUT} @ONLY)
