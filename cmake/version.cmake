# The version every build shows (PROJECT_VERSION, from project() in the top
# CMakeLists.txt, marked "-dirty" for a tree with uncommitted changes),
# written at every build (cmake/write_version.cmake) into the build folder:
# version/project_version.h (target project_version: #include
# "project_version.h" for PROJECT_NAME_TEXT and PROJECT_VERSION_TEXT),
# version.txt, which packaging and ./dev dist read, and source_date_epoch.txt,
# the last commit's time, which every time stamp in the release files takes.
set(PROJECT_VERSION_HEADER ${PROJECT_BINARY_DIR}/version/project_version.h)
set(PROJECT_VERSION_FILE ${PROJECT_BINARY_DIR}/version.txt)
set(PROJECT_EPOCH_FILE ${PROJECT_BINARY_DIR}/source_date_epoch.txt)
add_custom_target(project_version_files
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DNAME=${PROJECT_NAME} -DVERSION=${PROJECT_VERSION}
          -DOUT_HEADER=${PROJECT_VERSION_HEADER} -DOUT_TEXT=${PROJECT_VERSION_FILE} -DOUT_EPOCH=${PROJECT_EPOCH_FILE}
          -P ${PROJECT_SOURCE_DIR}/cmake/write_version.cmake
  BYPRODUCTS ${PROJECT_VERSION_HEADER} ${PROJECT_VERSION_FILE} ${PROJECT_EPOCH_FILE}
  VERBATIM)
add_library(project_version INTERFACE)
target_include_directories(project_version INTERFACE ${PROJECT_BINARY_DIR}/version)
add_dependencies(project_version project_version_files)
