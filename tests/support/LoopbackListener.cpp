/*
 * Defines a listener on a kernel-chosen loopback port that counts waiting connections by accepting
 * and closing each one.
 */
#include "support/LoopbackListener.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace TestSupport {

LoopbackListener::LoopbackListener() : _socket(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  EXPECT_EQ(0, bind(_socket, reinterpret_cast<sockaddr*>(&address), length));
  EXPECT_EQ(0, listen(_socket, 8));
  // Binding with port zero lets the kernel pick the port, and getsockname reads the chosen one
  // back.
  EXPECT_EQ(0, getsockname(_socket, reinterpret_cast<sockaddr*>(&address), &length));
  _port = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener() { close(_socket); }

int LoopbackListener::CountConnections() const {
  int count = 0;
  // The socket is non-blocking, so accept fails with EAGAIN or EWOULDBLOCK once the queue is
  // empty, and that ends the loop.
  for (int client; (client = accept(_socket, nullptr, nullptr)) >= 0; ++count) close(client);
  EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << "accept failed with errno " << errno;
  return count;
}

}  // namespace TestSupport
