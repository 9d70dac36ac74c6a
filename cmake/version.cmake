# The version every build shows (PROJECT_VERSION, from project() in the top
# CMakeLists.txt, marked "-dirty" for a tree with uncommitted changes):
# written at every build into version/project_version.h (target
# project_version: #include "project_version.h": PROJECT_NAME_TEXT, PROJECT_VERSION_TEXT) and
# version.txt in the build folder, which packaging and ./dev dist read.
set(PROJECT_VERSION_HEADER ${PROJECT_BINARY_DIR}/version/project_version.h)
set(PROJECT_VERSION_FILE ${PROJECT_BINARY_DIR}/version.txt)
add_custom_target(project_version_files
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DNAME=${PROJECT_NAME} -DVERSION=${PROJECT_VERSION}
          -DOUT_HEADER=${PROJECT_VERSION_HEADER} -DOUT_TEXT=${PROJECT_VERSION_FILE}
          -P ${PROJECT_SOURCE_DIR}/cmake/write_version.cmake
  BYPRODUCTS ${PROJECT_VERSION_HEADER} ${PROJECT_VERSION_FILE}
  VERBATIM)
add_library(project_version INTERFACE)
target_include_directories(project_version INTERFACE ${PROJECT_BINARY_DIR}/version)
add_dependencies(project_version project_version_files)
