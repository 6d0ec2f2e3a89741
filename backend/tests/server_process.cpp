/*
 * Starts the backend as a child process, pipes its output and error streams back to a reader
 * thread that appends them to a shared buffer under a mutex, and takes the port from the server's
 * "listening on" line. The constructor returns only once that line is seen, the child has exited
 * or sixty seconds have passed. stop() then ends the child, joins the reader and closes the pipe,
 * and the destructor calls it. request() and sign_in() talk through httplib to port_, while
 * raw_exchange writes bytes over a bare socket.
 */
#include "server_process.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace vk::test {
namespace {
// Tests write to servers that may already have answered and closed (a refused
// chunked upload); that write must fail, not end the test program.
const bool kSigpipeIgnored = [] {
  signal(SIGPIPE, SIG_IGN);
  return true;
}();
}  // namespace

ServerProcess::ServerProcess(const std::string& db_path, std::vector<std::string> extra_args,
                             const Launch& launch) {
  // The prefix comes first, so a wrapper command becomes argv[0], and posix_spawnp looks it up on
  // PATH; "--port 0" lets the system choose a free port.
  std::vector<std::string> args = launch.prefix;
  args.insert(args.end(), {VK_BACKEND_EXE, "--port", "0", "--db", db_path});
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  // argv points into the strings of args, so args must stay alive until the spawn is done.
  std::vector<char*> argv;
  for (auto& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);

  // The child gets the chosen passwords, then launch.env, then the parent's environment without
  // any VK_ entry, so that only VK_ settings made here reach the server.
  std::vector<std::string> env_texts;
  if (launch.passwords) {
    env_texts = {std::string("VK_ADMIN_PASSWORD=") + kAdminPassword,
                 std::string("VK_DEMO_USER_PASSWORD=") + kUserPassword};
  }
  env_texts.insert(env_texts.end(), launch.env.begin(), launch.env.end());
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("VK_", 0) != 0) {
      env_texts.push_back(entry);
    }
  }
  std::vector<char*> envp;
  for (auto& entry : env_texts) {
    envp.push_back(entry.data());
  }
  envp.push_back(nullptr);

  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both streams go to one write end, so output_ interleaves them in the order they were written.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  const int rc = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its own write end; otherwise read() would never see end of file and the
  // reader thread would never finish.
  close(pipe_fds[1]);
  if (rc != 0) {
    close(pipe_fds[0]);
    pid_ = -1;
    throw std::runtime_error("cannot start vk-backend");
  }
  out_fd_ = pipe_fds[0];
  // Reads the server's output to its end, so that the pipe never fills up.
  reader_ = std::thread([this] {
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(out_fd_, buffer, sizeof buffer);
      if (n <= 0) {
        break;
      }
      std::lock_guard lock(mutex_);
      output_.append(buffer, static_cast<std::size_t>(n));
    }
  });
  // If the deadline passes, pid_ stays set while port_ stays 0, so running() is false and
  // start_failure_ stays -1.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  const std::string marker = "listening on http://127.0.0.1:";
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard lock(mutex_);
      const auto at = output_.find(marker);
      if (at != std::string::npos && output_.find('\n', at) != std::string::npos) {
        port_ = std::atoi(output_.c_str() + at + marker.size());
        return;
      }
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // A normal exit gives its code; a signal gives 128 plus its number, so SIGKILL (9) gives
      // 137.
      start_failure_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      pid_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

ServerProcess::~ServerProcess() {
  stop();
}

int ServerProcess::stop() {
  int exit_status = -1;
  // Once pid_ is -1, a repeated call sends no signal and returns -1, which makes the destructor's
  // call harmless after an explicit stop.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    pid_ = -1;
  }
  // The reader ends only after the child has exited and the pipe has reached end of file, so it
  // must be joined after waitpid.
  if (reader_.joinable()) {
    reader_.join();
  }
  if (out_fd_ >= 0) {
    close(out_fd_);
    out_fd_ = -1;
  }
  port_ = 0;
  return exit_status;
}

std::string ServerProcess::output() const {
  std::lock_guard lock(mutex_);
  return output_;
}

Answer ServerProcess::request(const std::string& method, const std::string& target,
                              const std::string& token, const std::string& body,
                              const std::string& content_type) {
  // Each call builds a fresh client; if the server is not running, port_ is 0.
  httplib::Client client("127.0.0.1", port_);
  client.set_connection_timeout(5);
  client.set_read_timeout(30);
  client.set_url_encode(false);  // targets are sent exactly as the test wrote them
  httplib::Headers headers;
  if (!token.empty()) {
    headers.emplace("Authorization", "Bearer " + token);
  }
  const auto send = [&]() -> httplib::Result {
    if (method == "GET") {
      return client.Get(target, headers);
    }
    if (method == "DELETE") {
      return client.Delete(target, headers);
    }
    if (method == "POST") {
      return client.Post(target, headers, body, content_type);
    }
    if (method == "PUT") {
      return client.Put(target, headers, body, content_type);
    }
    throw std::invalid_argument("unsupported method " + method);
  };
  const httplib::Result result = send();
  Answer answer;
  // A failed connection or timeout leaves status 0 and an empty body.
  if (!result) {
    return answer;
  }
  answer.status = result->status;
  answer.content_type = result->get_header_value("Content-Type");
  // With exceptions turned off, a body that is not JSON yields a discarded value instead of
  // throwing.
  answer.body = nlohmann::json::parse(result->body, nullptr, false);
  return answer;
}

std::string ServerProcess::sign_in(const std::string& email, const std::string& password) {
  const auto answer = request("POST", "/api/v1/session/login", "", login_body(email, password));
  if (answer.status != 200 || !answer.body.is_object() || !answer.body["token"].is_string()) {
    return {};
  }
  return answer.body["token"].get<std::string>();
}

std::string raw_exchange(int port, const std::string& request, int timeout_seconds) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) {
    return {};
  }
  // The time-out bounds each recv, not the whole exchange.
  timeval timeout{timeout_seconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
    char buffer[4096];
    for (;;) {
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) {
        break;
      }
      reply.append(buffer, static_cast<std::size_t>(n));
      // The exchange ends early once the headers are complete and the last byte is '}', as with a
      // JSON object reply; any other reply is read until the server closes or the time-out
      // expires.
      if (reply.find("\r\n\r\n") != std::string::npos && reply.back() == '}') {
        break;
      }
    }
  }
  close(fd);
  return reply;
}

}  // namespace vk::test
