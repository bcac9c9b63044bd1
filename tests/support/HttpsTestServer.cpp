/*
 * Implements the two loopback servers. The HTTPS server wraps cpp-httplib's SSLServer on a
 * background thread; every GET, POST, PUT and DELETE to any path goes through Handle, which
 * records the request under a mutex and answers with the test's handler or the default canned
 * response. The raw TCP server runs its own poll loop on a thread, buffering each connection until
 * IsCompleteRequest sees a whole request, then replying and closing, dropping or resetting the
 * connection as AfterReply says. A pipe wakes that loop for shutdown. Both destructors stop and
 * join their thread before members go away.
 */
#include "support/HttpsTestServer.h"

// Debian's cpp-httplib is a compiled library: its pkg-config flags carry the options it was
// built with (OpenSSL, zlib, brotli), which its classes must be seen with.
#include <httplib.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/algorithm/string/predicate.hpp>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "support/LoopbackListener.h"
#include "tamber/crypto/TestKeys.h"

namespace TestSupport {

// A linear, case-insensitive scan where the first match wins; an empty result can mean either
// absent or empty, and HasHeader tells the two apart.
std::string ReceivedHttpRequest::Header(const std::string& name) const {
  for (const auto& header : headers) {
    if (boost::algorithm::iequals(header.first, name)) return header.second;
  }
  return "";
}

bool ReceivedHttpRequest::HasHeader(const std::string& name) const {
  return std::any_of(headers.begin(), headers.end(), [&](const std::pair<std::string, std::string>& h) {
    return boost::algorithm::iequals(h.first, name);
  });
}

class HttpsTestServer::Impl {
 public:
  explicit Impl(const Options& options) : _address(options.address) {
    // The certificate and key paths come from the option's name; the test CA is passed only when
    // client certificates are required, and nullptr leaves clients unverified.
    const std::string certificate = TestKeys::DataPath("keys/" + options.certificate + ".pem");
    const std::string key = TestKeys::DataPath("keys/" + options.certificate + ".key");
    const std::string clientCa = TestKeys::DataPath("keys/ca.pem");
    _server.reset(new httplib::SSLServer(certificate.c_str(), key.c_str(),
                                         options.requireClientCertificate ? clientCa.c_str() : nullptr));
    if (!_server->is_valid()) throw std::runtime_error("the test server cannot load its certificate");
    // Idle keep-alive connections are dropped after one second.
    _server->set_keep_alive_timeout(1);
    const auto handle = [this](const httplib::Request& request, httplib::Response& response) {
      Handle(request, response);
    };
    // The ".*" patterns route every path of these four methods to Handle.
    _server->Get(".*", handle);
    _server->Post(".*", handle);
    _server->Put(".*", handle);
    _server->Delete(".*", handle);
    // Binds to an ephemeral port and returns it, or a value not above zero on failure.
    _port = _server->bind_to_any_port(_address);
    if (_port <= 0) throw std::runtime_error("the test server cannot bind to " + _address);
    // Waiting for is_running before returning ensures the destructor's stop() can take effect.
    _thread = std::thread([this] { _server->listen_after_bind(); });
    // stop() does nothing before the server runs, so wait for it.
    while (!_server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  // stop() makes listen_after_bind return, which is what lets the join finish.
  ~Impl() {
    _server->stop();
    _thread.join();
  }

  void SetHandler(const Handler& handler) {
    std::lock_guard<std::mutex> lock(_mutex);
    _handler = handler;
  }

  int GetPort() const { return _port; }

  std::string GetOrigin() const {
    const std::string host = _address.find(':') == std::string::npos ? _address : "[" + _address + "]";
    return "https://" + host + ":" + std::to_string(_port);
  }

  // Returns a copy, so the caller can inspect it while worker threads keep appending.
  std::vector<ReceivedHttpRequest> GetRequests() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _requests;
  }

 private:
  // Runs on httplib's worker threads, possibly several at once. The request is recorded and the
  // handler copied under the lock, but the handler runs outside it, so a handler that calls
  // GetRequests or SetHandler cannot deadlock on the non-recursive mutex.
  void Handle(const httplib::Request& request, httplib::Response& response) {
    ReceivedHttpRequest recorded{request.method, request.target,     request.version, {},
                                 request.body,   request.remote_port};
    for (const auto& header : request.headers) recorded.headers.push_back(header);
    Handler handler;
    {
      std::lock_guard<std::mutex> lock(_mutex);
      _requests.push_back(recorded);
      handler = _handler;
    }
    // With no handler set, the default CannedResponse answers 200 with "<ok/>".
    const CannedResponse canned = handler ? handler(recorded) : CannedResponse();
    response.status = canned.status;
    for (const auto& header : canned.headers) response.set_header(header.first.c_str(), header.second);
    if (canned.chunkedBodySize == 0) {
      response.set_content(canned.body, "text/xml");
      return;
    }
    const size_t total = canned.chunkedBodySize;
    // httplib passes the offset already sent; each call writes at most 64 KiB of 'x'. For example,
    // a total of 100000 is sent as 65536 then 34464, followed by done(). Returning false on a
    // failed write abandons the response.
    response.set_chunked_content_provider("text/xml", [total](size_t offset, httplib::DataSink& sink) {
      const std::string chunk(std::min<size_t>(64 * 1024, total - offset), 'x');
      if (!sink.write(chunk.data(), chunk.size())) return false;
      if (offset + chunk.size() == total) sink.done();
      return true;
    });
  }

  const std::string _address;
  std::unique_ptr<httplib::SSLServer> _server;
  int _port = 0;
  std::thread _thread;
  mutable std::mutex _mutex;
  Handler _handler;
  std::vector<ReceivedHttpRequest> _requests;
};

HttpsTestServer::HttpsTestServer() : HttpsTestServer(Options()) {}
HttpsTestServer::HttpsTestServer(const Options& options) : _impl(new Impl(options)) {}
HttpsTestServer::~HttpsTestServer() = default;

void HttpsTestServer::SetHandler(const Handler& handler) { _impl->SetHandler(handler); }
int HttpsTestServer::GetPort() const { return _impl->GetPort(); }

std::string HttpsTestServer::GetUrl(const std::string& path) const { return _impl->GetOrigin() + path; }

std::vector<ReceivedHttpRequest> HttpsTestServer::GetRequests() const { return _impl->GetRequests(); }

namespace {

// Whether `data` holds a whole request: the header block and as much body as Content-Length
// announces.
bool IsCompleteRequest(const std::string& data) {
  // Without a header block end, nothing is complete; a missing Content-Length means no body.
  const std::string::size_type headerEnd = data.find("\r\n\r\n");
  if (headerEnd == std::string::npos) return false;
  size_t bodyLength = 0;
  const std::string headers = data.substr(0, headerEnd);
  // Only these two spellings are recognised, and a later match overrides an earlier one; the
  // leading CRLF skips the request line.
  for (const char* name : {"\r\nContent-Length:", "\r\ncontent-length:"}) {
    const std::string::size_type at = headers.find(name);
    if (at != std::string::npos) bodyLength = std::stoul(headers.substr(at + std::strlen(name)));
  }
  // For example, headers ending at index 50 with Content-Length 10 need 50 + 4 + 10 = 64 bytes.
  return data.size() >= headerEnd + 4 + bodyLength;
}

}  // namespace

class RawTcpServer::Impl {
 public:
  Impl(const std::string& reply, AfterReply afterReply) : _reply(reply), _afterReply(afterReply) {
    // BindLoopback hands back the listening socket and fills _port with the bound port.
    _listener = BindLoopback(SOCK_STREAM | SOCK_CLOEXEC, _port);
    // The _wake pipe is how the destructor interrupts the blocking poll in Run.
    if (listen(_listener, 16) != 0 || pipe(_wake) != 0) throw std::runtime_error("cannot listen");
    _thread = std::thread([this] { Run(); });
  }

  // One byte on the wake pipe ends Run's loop; if it cannot be written, join would hang forever,
  // so the process terminates instead. Descriptors are closed only after the join, so Run never
  // polls a closed one.
  ~Impl() {
    const char stop = 's';
    if (write(_wake[1], &stop, 1) != 1) std::terminate();
    _thread.join();
    close(_wake[0]);
    close(_wake[1]);
    close(_listener);
  }

  int GetPort() const { return _port; }
  // Atomic, so it can be read without the mutex while Run increments it.
  int GetConnectionCount() const { return _connections; }

  std::string GetReceived() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _received;
  }

  // Blocks until Run has counted `count` closures in total; each closure notifies the condition
  // variable.
  void WaitForClosedConnections(int count) const {
    std::unique_lock<std::mutex> lock(_mutex);
    _closed.wait(lock, [&] { return _closedCount >= count; });
  }

 private:
  // The pollfd list is rebuilt every pass: index 0 is the wake pipe, 1 the listener, and the rest
  // are clients in descriptor order.
  void Run() {
    std::map<int, std::string> clients;  // what each open connection has sent since its last answer
    std::map<int, bool> answered;        // whether it has had its answer
    for (;;) {
      std::vector<pollfd> fds{{_wake[0], POLLIN, 0}, {_listener, POLLIN, 0}};
      for (const auto& client : clients) fds.push_back({client.first, POLLIN, 0});
      if (poll(fds.data(), fds.size(), -1) < 0) continue;
      // Any event on the wake pipe ends the loop, even while clients are mid-request.
      if (fds[0].revents != 0) break;
      if (fds[1].revents != 0) {
        const int client = accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
          // operator[] adds an empty buffer for the new connection.
          clients[client];
          ++_connections;
        }
      }
      for (size_t i = 2; i < fds.size(); ++i) {
        if (fds[i].revents == 0) continue;
        const int client = fds[i].fd;
        char buffer[4096];
        const ssize_t count = recv(client, buffer, sizeof buffer, 0);
        if (count > 0) {
          // The per-connection buffer decides completeness, while _received keeps every byte from
          // every connection, under the mutex, for GetReceived.
          clients[client].append(buffer, count);
          std::lock_guard<std::mutex> lock(_mutex);
          _received.append(buffer, count);
        }
        // With an empty reply nothing is ever complete, so connections close only when the peer
        // goes or the server stops.
        const bool complete = !_reply.empty() && IsCompleteRequest(clients[client]);
        const bool answer = complete && !answered[client];
        if (answer && send(client, _reply.data(), _reply.size(), MSG_NOSIGNAL) < 0) {
          // The client went away; closing below is all there is to do.
        }
        // In reset mode, new bytes on an already answered connection set a zero linger, so the
        // close below sends RST instead of FIN; the read that triggers the answer does not, since
        // answered is still false then.
        if (count > 0 && answered[client] && _afterReply == kResetNextRequest) {
          const linger reset{1, 0};  // close() then sends a reset
          setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        }
        // A connection closes when the peer closes or errors, when a complete request goes
        // unanswered (the second one under kDropNextRequest), after the answer under kClose, or
        // when reset mode sees more data.
        if (count <= 0 || (complete && (!answer || _afterReply == kClose)) ||
            (answered[client] && _afterReply == kResetNextRequest)) {
          close(client);
          clients.erase(client);
          answered.erase(client);
          std::lock_guard<std::mutex> lock(_mutex);
          ++_closedCount;
          _closed.notify_all();
        } else if (answer) {
          // Clearing the buffer makes the next request on this connection be judged from its own
          // first byte.
          clients[client].clear();
          answered[client] = true;
        }
      }
    }
    // Connections still open at shutdown are closed here but not added to _closedCount.
    for (const auto& client : clients) close(client.first);
  }

  const std::string _reply;
  const AfterReply _afterReply;
  int _listener = -1;
  int _port = 0;
  int _wake[2] = {-1, -1};
  std::atomic<int> _connections{0};
  mutable std::mutex _mutex;
  mutable std::condition_variable _closed;
  int _closedCount = 0;
  std::string _received;
  std::thread _thread;
};

RawTcpServer::RawTcpServer(const std::string& reply, AfterReply afterReply) : _impl(new Impl(reply, afterReply)) {}
RawTcpServer::~RawTcpServer() = default;
int RawTcpServer::GetPort() const { return _impl->GetPort(); }
int RawTcpServer::GetConnectionCount() const { return _impl->GetConnectionCount(); }
std::string RawTcpServer::GetReceived() const { return _impl->GetReceived(); }
void RawTcpServer::WaitForClosedConnections(int count) const { _impl->WaitForClosedConnections(count); }

// Binding yields a free ephemeral port, and closing the socket leaves nothing listening on it.
int UnusedLoopbackPort() {
  int port = 0;
  close(BindLoopback(SOCK_STREAM | SOCK_CLOEXEC, port));
  return port;
}

}  // namespace TestSupport
