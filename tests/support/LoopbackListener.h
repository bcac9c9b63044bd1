#ifndef TESTS_SUPPORT_LOOPBACKLISTENER_H
#define TESTS_SUPPORT_LOOPBACKLISTENER_H

// A listening socket on an ephemeral loopback port that nobody serves: a test points a reference
// or a URL at it and then proves that no connection was ever made. The loopback servers bind
// their sockets the same way.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace TestSupport {

// A socket of `type` (SOCK_STREAM and flags) bound to 127.0.0.1 at an ephemeral port; `port`
// receives the port.
inline int BindLoopback(int type, int& port) {
  const int fd = socket(AF_INET, type, 0);
  if (fd < 0) throw std::runtime_error("socket() failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    throw std::runtime_error("cannot bind to 127.0.0.1");
  }
  port = ntohs(address.sin_port);
  return fd;
}

class LoopbackListener {
 public:
  LoopbackListener() : _socket(BindLoopback(SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, _port)) {
    EXPECT_EQ(0, listen(_socket, 8));
  }
  ~LoopbackListener() { close(_socket); }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int GetPort() const { return _port; }
  // Accepts and closes what is queued; the number of connections received so far.
  int CountConnections() const {
    int count = 0;
    for (int client; (client = accept(_socket, nullptr, nullptr)) >= 0; ++count) close(client);
    EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << "accept failed with errno " << errno;
    return count;
  }

 private:
  int _port = 0;  // set by the socket's initialiser, which runs after this one
  int _socket;
};

}  // namespace TestSupport

#endif
