# Cross build for 32-bit Windows (x86) with Debian's mingw-w64 toolchain.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(triple i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

# The instruction-set floor: a Pentium 4 / Athlon 64 (SSE2). MMX gives the
# packed converters their 64-bit registers. Floating point runs in SSE2
# registers, not on the x87 stack: every float and double operation then
# rounds to its own type exactly as on x86-64 and in the native build, so the
# frames are the same in every build. (x87 keeps intermediates in 80 bits;
# -ffloat-store reaches only named variables, and GCC 12 has no standard
# excess precision for C++.)
set(CMAKE_C_FLAGS_INIT "-march=pentium4 -mtune=generic -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-march=pentium4 -mtune=generic -mfpmath=sse")
