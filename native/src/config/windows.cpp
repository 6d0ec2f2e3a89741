#include "application_context.hpp"

namespace vk::config {

std::vector<shell::WindowConfig> window_configs() {
  // Every option not set here keeps the shell's default for it.
  shell::WindowConfig main;
  main.label = kMainWindow;
  main.url = "index.html";
  main.title = std::string("Vrel Korden - ") + kVersion;
  main.width = 1024;
  main.height = 768;
  main.center = true;
  main.resizable = true;
  main.transparent = false;
  main.decorations = true;
  main.visible = false;  // shown by close_splashscreen

  shell::WindowConfig splash;
  splash.label = kSplashWindow;
  splash.url = "/splashscreen";
  splash.width = 200;  // exactly the splash card
  splash.height = 300;
  splash.center = true;
  splash.resizable = false;
  splash.transparent = true;
  splash.decorations = false;
  splash.visible = true;

  return {main, splash};
}

}  // namespace vk::config
