#ifndef TESTS_SUPPORT_LOOPBACKLISTENER_H
#define TESTS_SUPPORT_LOOPBACKLISTENER_H

// A listening socket on an ephemeral loopback port that nobody serves: a test points a reference
// or a URL at it and then proves that no connection was ever made.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace TestSupport {

class LoopbackListener {
 public:
  LoopbackListener() : _socket(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(0, bind(_socket, reinterpret_cast<sockaddr*>(&address), length));
    EXPECT_EQ(0, listen(_socket, 8));
    EXPECT_EQ(0, getsockname(_socket, reinterpret_cast<sockaddr*>(&address), &length));
    _port = ntohs(address.sin_port);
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
  int _socket;
  int _port = 0;
};

}  // namespace TestSupport

#endif
