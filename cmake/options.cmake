# Warnings for every target of ours, and the sanitizer build.
add_compile_options(-Wall -Wextra)
if(INTROS_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(WIN32)
  # Self-contained executables: no runtime DLLs beside the .exe.
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()
