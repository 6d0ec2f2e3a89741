// vk-asset-embedder DIST OUT.cpp NAMESPACE FUNCTION
// Turns the front end's build output into a compiled-in asset table.
#include <sodium.h>

#include <fstream>
#include <iostream>

#include "embedder.hpp"

int main(int argc, char** argv) {
  // Exit 2 means wrong usage, and 1 means any other failure.
  if (argc != 5) {
    std::cerr << "usage: vk-asset-embedder DIST OUT.cpp NAMESPACE FUNCTION\n";
    return 2;
  }
  // libsodium must be initialised before generate hashes scripts.
  if (sodium_init() < 0) {
    std::cerr << "vk-asset-embedder: libsodium failed to initialise\n";
    return 1;
  }
  try {
    const auto files = embedder::read_folder(argv[1]);
    const auto generated = embedder::generate(files, argv[3], argv[4]);
    if (!generated) {
      std::cerr << "vk-asset-embedder: no perfect hash for " << files.size() << " keys\n";
      return 1;
    }
    const std::string out_path = argv[2];
    {
      // Writing to a .tmp file and renaming it afterwards means a failed run never leaves a
      // partial OUT.cpp. The inner scope closes the file before the rename.
      std::ofstream out(out_path + ".tmp", std::ios::binary);
      out << generated->source;
      if (!out) {
        std::cerr << "vk-asset-embedder: cannot write " << out_path << "\n";
        return 1;
      }
    }
    // On POSIX, rename replaces an existing OUT.cpp in one step.
    std::filesystem::rename(out_path + ".tmp", out_path);
    std::cout << "embedded " << files.size() << " files as " << generated->stream_count
              << " streams, " << generated->stored_bytes << " bytes stored\n";
  } catch (const std::exception& e) {
    std::cerr << "vk-asset-embedder: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
