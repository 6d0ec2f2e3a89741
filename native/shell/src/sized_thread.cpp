#include "shell/sized_thread.hpp"

#include <pthread.h>

#include <cstring>

namespace shell::detail {
namespace {

struct Start {
  const char* name;
  const std::function<void()>* work;
};

void* thread_main(void* arg) {
  const auto* start = static_cast<const Start*>(arg);
  // Named from inside, so the name is in place before the work runs.
  pthread_setname_np(pthread_self(), start->name);
  (*start->work)();
  return nullptr;
}

std::string error_text(int code) {
  char buffer[256] = {};
  // The GNU strerror_r returns its text, which need not be in buffer.
  return ::strerror_r(code, buffer, sizeof buffer);
}

}  // namespace

vk::Expected<void> run_on_sized_thread(std::size_t stack_size, const char* name,
                                       const std::function<void()>& work) {
  pthread_attr_t attributes;
  if (int rc = pthread_attr_init(&attributes); rc != 0) {
    return vk::Failure{error_text(rc)};
  }
  if (int rc = pthread_attr_setstacksize(&attributes, stack_size); rc != 0) {
    pthread_attr_destroy(&attributes);
    return vk::Failure{error_text(rc)};
  }
  pthread_t thread;
  Start start{name, &work};
  const int rc = pthread_create(&thread, &attributes, thread_main, &start);
  pthread_attr_destroy(&attributes);
  if (rc != 0) {
    return vk::Failure{error_text(rc)};
  }
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace shell::detail
