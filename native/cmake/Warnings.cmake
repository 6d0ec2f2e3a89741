# The warnings every target of ours is built with. Our own builds (scripts/build.sh, the
# presets, CI) turn them into errors; anyone else configuring the project gets them as
# warnings, so a newer compiler's new warning does not stop a packager's build.
option(VK_WARNINGS_AS_ERRORS "fail the build on any compiler warning" OFF)

add_library(vk_warnings INTERFACE)
target_compile_options(vk_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Wunused -Woverloaded-virtual -Wconversion -Wsign-conversion -Wnull-dereference
  -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
if(VK_WARNINGS_AS_ERRORS)
  target_compile_options(vk_warnings INTERFACE -Werror)
endif()
