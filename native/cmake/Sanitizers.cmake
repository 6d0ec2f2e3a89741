# VK_SANITIZE=address,undefined (or thread) instruments every target of the build.
set(VK_SANITIZE "" CACHE STRING "sanitizers to build with, e.g. address,undefined or thread")
if(VK_SANITIZE)
  add_compile_options(-fsanitize=${VK_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${VK_SANITIZE})
  # GCC warns that TSan does not model atomic_thread_fence, which asio's headers use; the
  # warning would fail every target under -Werror while telling nothing about our code.
  if(VK_SANITIZE MATCHES "thread" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-tsan)
  endif()
endif()
