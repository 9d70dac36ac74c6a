# Cross build for Linux on arm64 with Debian's cross toolchain
# (crossbuild-essential-arm64) and the arm64 libraries installed beside the
# amd64 ones through multiarch (libsdl2-dev:arm64 ...).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(triple aarch64-linux-gnu)
find_program(CMAKE_C_COMPILER NAMES ${triple}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${triple}-g++ REQUIRED)
set(CMAKE_LIBRARY_ARCHITECTURE ${triple})
# The triplet's pkg-config reads only the arm64 .pc files.
find_program(PKG_CONFIG_EXECUTABLE NAMES ${triple}-pkg-config REQUIRED)
# Programs built here run on this machine under qemu-user (tools/arm64/run):
# the unit tests, their discovery and the build's own tools (the icon maker).
get_filename_component(arm64_run ${CMAKE_CURRENT_LIST_DIR}/../tools/arm64/run ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${arm64_run})
# The Debian architecture of the package (packaging/).
set(DEBIAN_ARCHITECTURE arm64)
