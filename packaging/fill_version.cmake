# Writes OUT from IN with the version and date of the build filled in, at
# build time: the version the build wrote (version.txt, "-dirty" for a tree
# with uncommitted changes) and the last commit's time (source_date_epoch.txt;
# outside git the time of the top CMakeLists.txt), so that the text follows
# the tree and two builds of one commit give the same bytes. Placeholders:
#   @VERSION@       the version
#   @DATE@          the date, YYYY-MM-DD (UTC)
#   @DATE_RFC2822@  the time as a Debian changelog gives it
#   @DISTRIBUTION@  unstable, or UNRELEASED for a -dirty version
# With HELP2MAN=PROGRAM, IN is made first: the manual page that help2man
# (HELP2MAN_EXECUTABLE, else the one on the PATH) makes from PROGRAM --help
# and --version (run by EMULATOR, if given), named COMMAND, with the one line
# NAME_LINE and the sections of HELP2MAN_INCLUDE, if given (help2man's
# --include); the usage lines then name COMMAND. With GZIP, OUT is compressed
# (gzip -9n: no name, no time stamp).
#
#   cmake -DIN=FILE -DOUT=FILE -DVERSION_FILE=FILE -DEPOCH_FILE=FILE -DSOURCE_DIR=DIR [-DGZIP=ON]
#         [-DHELP2MAN=PROGRAM [-DHELP2MAN_EXECUTABLE=FILE] -DCOMMAND=NAME -DNAME_LINE=TEXT
#          [-DHELP2MAN_INCLUDE=FILE] [-DEMULATOR=COMMAND]] -P fill_version.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var OUT VERSION_FILE EPOCH_FILE SOURCE_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "fill_version.cmake: ${var} is not set")
  endif()
endforeach()
file(STRINGS ${VERSION_FILE} version LIMIT_COUNT 1)
file(STRINGS ${EPOCH_FILE} epoch LIMIT_COUNT 1)
if(NOT epoch)
  file(TIMESTAMP ${SOURCE_DIR}/CMakeLists.txt epoch "%s" UTC)
endif()
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
string(TIMESTAMP date "%Y-%m-%d" UTC)
string(TIMESTAMP date_rfc2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
if(version MATCHES "-dirty$")
  set(distribution UNRELEASED)
else()
  set(distribution unstable)
endif()

if(DEFINED HELP2MAN)
  if(NOT HELP2MAN_EXECUTABLE)
    find_program(HELP2MAN_EXECUTABLE help2man)
  endif()
  if(NOT HELP2MAN_EXECUTABLE)
    message(FATAL_ERROR "help2man is missing (the Debian package help2man): it makes the manual page of ${COMMAND}")
  endif()
  # help2man names the page after the file it runs: a script named COMMAND
  # that runs PROGRAM, through EMULATOR when the build is a cross build.
  # help2man runs it through a shell, so it is run from its own folder as
  # ./COMMAND (a build path may hold spaces or quotes), and the script
  # quotes every word of what it runs for sh ('...', a ' as '\'').
  get_filename_component(work ${OUT} DIRECTORY)
  set(wrapper ${work}/${COMMAND})
  set(run "")
  foreach(word IN LISTS EMULATOR ITEMS ${HELP2MAN})
    string(REPLACE "'" "'\\''" word "${word}")
    string(APPEND run "'${word}' ")
  endforeach()
  file(WRITE ${wrapper} "#!/bin/sh\nexec ${run}\"$@\"\n")
  file(CHMOD ${wrapper} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(include "")
  if(DEFINED HELP2MAN_INCLUDE)
    set(include --include=${HELP2MAN_INCLUDE})
  endif()
  execute_process(COMMAND ${HELP2MAN_EXECUTABLE} --no-info --name=${NAME_LINE} ${include} ./${COMMAND}
                  WORKING_DIRECTORY ${work}
                  OUTPUT_VARIABLE page RESULT_VARIABLE failed ERROR_VARIABLE why)
  file(REMOVE ${wrapper})
  if(failed)
    message(FATAL_ERROR "help2man failed for ${HELP2MAN}: ${why}")
  endif()
  # The program's usage lines give its name in the build, not the installed one,
  get_filename_component(built ${HELP2MAN} NAME)
  string(REPLACE "-" "\\-" escaped ${COMMAND})
  string(REPLACE "\nusage: ${built} " "\nusage: ${escaped} " page "${page}")
  string(REPLACE "\n${built} " "\n${escaped} " page "${page}")
  # and its --version line its own name, which help2man takes for the title.
  string(TOUPPER "${built}" built_upper)
  string(TOUPPER "${escaped}" escaped_upper)
  string(REPLACE "\n.TH ${built_upper} " "\n.TH ${escaped_upper} " page "${page}")
else()
  file(READ ${IN} page)
endif()

string(REPLACE "@VERSION@" "${version}" page "${page}")
string(REPLACE "@DATE@" "${date}" page "${page}")
string(REPLACE "@DATE_RFC2822@" "${date_rfc2822}" page "${page}")
string(REPLACE "@DISTRIBUTION@" "${distribution}" page "${page}")

if(GZIP)
  file(WRITE ${OUT}.tmp "${page}")
  execute_process(COMMAND gzip -9 -n -c ${OUT}.tmp OUTPUT_FILE ${OUT} RESULT_VARIABLE failed)
  file(REMOVE ${OUT}.tmp)
  if(failed)
    message(FATAL_ERROR "gzip failed for ${OUT}")
  endif()
else()
  file(WRITE ${OUT} "${page}")
endif()
