#pragma once

#include <cstddef>

#include <asio/io_context.hpp>

namespace shell {

// The async runtime for detached tasks: one io_context run by a few worker
// threads, created on first use by anybody and kept for the life of the process.
class Runtime {
 public:
  static Runtime& instance();

  asio::io_context& context() { return context_; }
  std::size_t worker_count() const { return workers_; }

  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

 private:
  Runtime();
  ~Runtime();

  asio::io_context context_;
  std::size_t workers_ = 0;
  struct Threads;
  Threads* threads_ = nullptr;
};

}  // namespace shell
