# Warnings for every target of ours (as errors where GLOWTROS_WERROR asks,
# as every preset does), and the sanitizer build.
add_compile_options(-Wall -Wextra)
if(GLOWTROS_WERROR)
  add_compile_options(-Werror)
endif()
# Every build renders the same frames: no multiply and add fused into one
# rounding where the processor has the instruction (GCC does so by default on
# arm64, where the plasma's sine reduction and series would round
# differently from x86-64's separate multiply and add).
add_compile_options(-ffp-contract=off)
if(GLOWTROS_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(FB_PLATFORM STREQUAL "web")
  # WebAssembly SIMD and bulk memory: the frame clear becomes one memory.fill
  # and the canvas layer's pixel conversion runs four pixels at a time
  # (0.54 ms a 640 x 480 frame before, 0.20 ms after, in headless Chromium).
  add_compile_options(-msimd128 -mbulk-memory)
endif()
# The native Linux build gets Debian's hardening, as dpkg-buildflags gives it
# to Debian's own packages with bindnow added: stack protector, checked
# string and memory functions, format checks, read-only relocations bound
# at start. None of these changes what the effect code computes. Not in the
# sanitizer build (fortified functions would bypass ASan's interceptors) and
# not at -O0, where glibc's fortification does nothing and says so.
if(FB_PLATFORM STREQUAL "sdl" AND NOT GLOWTROS_SANITIZE)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security -Wdate-time
                      $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
