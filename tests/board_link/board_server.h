// A real velmora-board for a test: started on loopback with its own database
// in a temporary folder, its log drained by a thread, stopped with SIGTERM.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

// A port nobody listens on now (the kernel's choice), for a board started later.
inline int FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

class BoardServer {
 public:
  ~BoardServer() { Stop(); }

  // Port 0: any free one. True once the server said where it listens.
  bool Start(const std::string& db, int port = 0) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    const std::string listen = "127.0.0.1:" + std::to_string(port);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], 2);
      ::execl(VELMORA_BOARD_PROGRAM, VELMORA_BOARD_PROGRAM, "--db", db.c_str(), "--listen", listen.c_str(),
              "--token-rate", "0", "--address-rate", "0", "--threads", "4", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    fd_ = fds[0];
    // Raw reads: a stdio stream blocked in a read would hold the lock that
    // every flush of all streams takes.
    std::string pending;
    char chunk[4096];
    for (ssize_t got; (got = ::read(fd_, chunk, sizeof chunk)) > 0;) {
      pending.append(chunk, static_cast<std::size_t>(got));
      Keep(std::string(chunk, static_cast<std::size_t>(got)));
      const std::size_t at = pending.find("listening on http://127.0.0.1:");
      if (at != std::string::npos && pending.find('/', at + 30) != std::string::npos) {
        port_ = std::atoi(pending.c_str() + at + 30);
        url_ = "http://127.0.0.1:" + std::to_string(port_);
        drain_ = std::thread([this] {
          char more[4096];
          for (ssize_t n; (n = ::read(fd_, more, sizeof more)) > 0;) Keep(std::string(more, static_cast<std::size_t>(n)));
        });
        return true;
      }
    }
    return false;
  }
  void Pause() { ::kill(pid_, SIGSTOP); }
  void Resume() { ::kill(pid_, SIGCONT); }
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGCONT);
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    if (drain_.joinable()) drain_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  const std::string& Url() const { return url_; }
  int Port() const { return port_; }
  std::string Log() {
    const std::lock_guard lock(mutex_);
    return log_;
  }

 private:
  void Keep(const std::string& line) {
    const std::lock_guard lock(mutex_);
    log_ += line;
  }
  pid_t pid_ = -1;
  int port_ = 0;
  std::string url_;
  int fd_ = -1;
  std::thread drain_;
  std::mutex mutex_;
  std::string log_;
};
