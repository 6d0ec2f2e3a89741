# VK_SANITIZE=address,undefined (or thread) instruments every target of the build.
set(VK_SANITIZE "" CACHE STRING "sanitizers to build with, e.g. address,undefined or thread")
if(VK_SANITIZE)
  add_compile_options(-fsanitize=${VK_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${VK_SANITIZE})
endif()
