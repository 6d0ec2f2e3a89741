#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace embedder {

struct InputFile {
  std::string key;  // the asset key: "/" + path below the folder
  std::vector<std::uint8_t> content;
};

// Every regular file below folder, keyed and sorted by key.
std::vector<InputFile> read_folder(const std::filesystem::path& folder);

// "'sha256-" + Base64 of the SHA-256 digest + "'".
std::string script_hash(const std::vector<std::uint8_t>& script);

struct Generated {
  std::string source;            // the C++ source of the table
  std::size_t stream_count = 0;  // stored streams after sharing identical files
  std::size_t stored_bytes = 0;  // their total size
};

// Compresses the files (one stream per distinct content), lays them out in
// perfect-hash order and writes a source that defines
// `const shell::Assets& <ns>::<function>()`. None when no perfect hash is found.
std::optional<Generated> generate(const std::vector<InputFile>& files, const std::string& ns,
                                  const std::string& function);

}  // namespace embedder
