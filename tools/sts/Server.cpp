#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "DevSts.h"
#include "KeyDirectory.h"
#include "StsAnswers.h"
#include "TokenService.h"

namespace DevSts {

namespace {

const char kServicePath[] = "/sts/STSService";
// Requests are a few kilobytes; anything far larger is not one.
const size_t kMaxRequestBytes = 1 << 20;
const size_t kWorkerThreads = 32;
// A client that pauses longer than this while sending headers or a body loses the connection.
const time_t kReadTimeoutSec = 5;
// Each open connection holds a worker: idle ones go soon. A busy client keeps its connection for
// as many requests as common web servers allow, since a TLS handshake costs more CPU than a token.
const time_t kKeepAliveTimeoutSec = 1;
const size_t kRequestsPerConnection = 100;
// What one connection may send in TLS records, whatever the HTTP framing says: a few requests of
// the largest size with room for their headers, or a hundred ordinary ones many times over. The
// HTTP parser reads a line or a chunked body without a bound of its own, so this is what keeps a
// connection's memory finite.
const size_t kLargestRequestsPerConnection = 5;
const size_t kConnectionBudgetBytes = kLargestRequestsPerConnection * (kMaxRequestBytes + (64 << 10));

// The socket options of the listening socket, in place of cpp-httplib's defaults, which set
// SO_REUSEPORT: with it a second server on a taken port starts and takes a share of the
// connections. SO_REUSEADDR alone lets a restart bind while old connections linger.
void ListeningSocketOptions(int socket) {
  const int yes = 1;
  setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

// Ends a connection at once: the worker's reads fail, and the close that follows resets the
// connection, so that a client still sending learns it now rather than when its buffers fill.
void Cut(int socket) {
  const linger reset = {1, 0};
  setsockopt(socket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  shutdown(socket, SHUT_RDWR);
}

std::string PeerAddress(int socket) {
  sockaddr_storage address = {};
  socklen_t length = sizeof address;
  if (getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return "";
  char host[INET6_ADDRSTRLEN] = {};
  const void* raw = address.ss_family == AF_INET6
                        ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6&>(address).sin6_addr)
                        : static_cast<const void*>(&reinterpret_cast<const sockaddr_in&>(address).sin_addr);
  return inet_ntop(address.ss_family, raw, host, sizeof host) != nullptr ? host : "";
}

}  // namespace

// Outside the unnamed namespace: the server's state holds one.
// Counts the connections that hold a worker, per client address, and the bytes each one sends.
// cpp-httplib accepts and hands sockets to workers without a hook of its own, so this watches the
// TLS layer: a connection is counted when its handshake starts on a worker and released when its
// TLS object is freed, before the socket is closed.
class ConnectionLimits {
 public:
  explicit ConnectionLimits(int perClient) : _perClient(perClient) {}

  void Watch(SSL_CTX* context) {
    SSL_CTX_set_ex_data(context, ContextIndex(), this);
    SSL_CTX_set_info_callback(context, OnTlsEvent);
    SSL_CTX_set_msg_callback(context, OnTlsRecord);
  }

 private:
  struct Connection {
    ConnectionLimits* limits;
    std::string client;
    int socket;
    size_t received = 0;
  };

  static int ContextIndex() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
  }
  static int ConnectionIndex() {
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, OnTlsFree);
    return index;
  }

  static void OnTlsEvent(const SSL* ssl, int where, int) {
    if ((where & SSL_CB_HANDSHAKE_START) == 0 || SSL_get_ex_data(ssl, ConnectionIndex()) != nullptr) return;
    auto* limits = static_cast<ConnectionLimits*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), ContextIndex()));
    const int socket = SSL_get_fd(ssl);
    auto* connection = new Connection{limits, PeerAddress(socket), socket};
    SSL_set_ex_data(const_cast<SSL*>(ssl), ConnectionIndex(), connection);
    std::lock_guard<std::mutex> lock(limits->_mutex);
    if (++limits->_open[connection->client] > limits->_perClient) {
      // The handshake fails at once and the worker is free again.
      Cut(socket);
    }
  }

  static void OnTlsRecord(int writing, int, int contentType, const void* bytes, size_t length, SSL* ssl, void*) {
    if (writing != 0 || contentType != SSL3_RT_HEADER || length < 5) return;
    auto* connection = static_cast<Connection*>(SSL_get_ex_data(ssl, ConnectionIndex()));
    if (connection == nullptr) return;
    const auto* header = static_cast<const unsigned char*>(bytes);
    connection->received += (static_cast<size_t>(header[3]) << 8) | header[4];
    if (connection->received > kConnectionBudgetBytes) Cut(connection->socket);
  }

  static void OnTlsFree(void*, void* data, CRYPTO_EX_DATA*, int, long, void*) {
    auto* connection = static_cast<Connection*>(data);
    if (connection == nullptr) return;
    {
      std::lock_guard<std::mutex> lock(connection->limits->_mutex);
      auto open = connection->limits->_open.find(connection->client);
      if (--open->second == 0) connection->limits->_open.erase(open);
    }
    delete connection;
  }

  const int _perClient;
  std::mutex _mutex;
  std::map<std::string, int> _open;
};

namespace {

void AnswerFault(httplib::Response& response, int status, const std::string& message) {
  response.status = status;
  response.set_header("Connection", "close");
  response.set_content(FaultAnswer("soapenv:Client", message), "text/xml; charset=utf-8");
}

}  // namespace

struct Server::Impl {
  explicit Impl(const Config& config)
      : config(config),
        service(config),
        server(KeyPath(config.keyDirectory, kTlsCertificateFile).c_str(),
               KeyPath(config.keyDirectory, kTlsKeyFile).c_str()),
        limits(config.maxConnectionsPerClient) {
    if (!server.is_valid()) {
      throw std::runtime_error("Cannot serve TLS with " + KeyPath(config.keyDirectory, kTlsCertificateFile) + " and " +
                               KeyPath(config.keyDirectory, kTlsKeyFile));
    }
    limits.Watch(server.ssl_context());
    server.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    server.set_socket_options(ListeningSocketOptions);
    // CPPHTTPLIB_TCP_NODELAY (a compile definition of this target) cannot reach the constructor
    // inside Debian's compiled cpp-httplib: said again here.
    server.set_tcp_nodelay(true);
    server.set_read_timeout(kReadTimeoutSec);
    server.set_payload_max_length(kMaxRequestBytes);
    server.set_keep_alive_timeout(kKeepAliveTimeoutSec);
    server.set_keep_alive_max_count(kRequestsPerConnection);
    // Anything but the service is refused before its body is read.
    server.set_pre_routing_handler([](const httplib::Request& request, httplib::Response& response) {
      if (request.path == kServicePath && request.method == "POST") return httplib::Server::HandlerResponse::Unhandled;
      AnswerFault(response, 404,
                  "Expected a POST to " + std::string(kServicePath) + ", found " + request.method + " " + request.path);
      return httplib::Server::HandlerResponse::Handled;
    });
    // The refusals cpp-httplib makes itself (a malformed request, a declared length over the limit).
    server.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& response) {
          if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
          AnswerFault(
              response, response.status,
              "Expected an HTTP request the STS can read, found none (HTTP " + std::to_string(response.status) + ")");
          return httplib::Server::HandlerResponse::Handled;
        }));
    // The body is read here, counting what arrives: cpp-httplib bounds a declared length but not a
    // chunked body.
    server.Post(kServicePath, [this](const httplib::Request& request, httplib::Response& response,
                                     const httplib::ContentReader& readContent) {
      std::string body;
      bool tooLarge = false;
      const bool complete = readContent([&](const char* data, size_t length) {
        tooLarge = body.size() + length > kMaxRequestBytes;
        if (!tooLarge) body.append(data, length);
        return !tooLarge;
      });
      if (tooLarge || response.status == 413) {
        return AnswerFault(response, 413,
                           "Expected a request of at most " + std::to_string(kMaxRequestBytes) + " bytes, found more");
      }
      if (!complete) return AnswerFault(response, 400, "Expected a complete request body, found less");
      const TokenService::Answer answer =
          service.Handle(request.get_header_value("SOAPAction"), body, request.get_header_value("Cookie"));
      response.status = answer.status;
      if (!answer.setCookie.empty()) response.set_header("Set-Cookie", answer.setCookie);
      response.set_content(answer.body, "text/xml; charset=utf-8");
    });
  }

  Config config;
  TokenService service;
  httplib::SSLServer server;
  ConnectionLimits limits;
  std::thread thread;
  int port = 0;
};

Server::Server(const Config& config) : _impl(new Impl(config)) {}

Server::~Server() { Stop(); }

void Server::Start() {
  if (_impl->thread.joinable()) return;
  const Config& config = _impl->config;
  if (config.port == 0) {
    _impl->port = _impl->server.bind_to_any_port(config.address);
  } else {
    _impl->port = _impl->server.bind_to_port(config.address, config.port) ? config.port : -1;
  }
  if (_impl->port <= 0) {
    throw std::runtime_error("Cannot listen on " + config.address + " port " + std::to_string(config.port) +
                             ": expected a free port on an address of this host, found it taken or the address "
                             "foreign");
  }
  _impl->thread = std::thread([this] { _impl->server.listen_after_bind(); });
  // The listening socket is bound already; this waits only for the accept loop, which stop() needs.
  while (!_impl->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void Server::Stop() {
  if (!_impl->thread.joinable()) return;
  _impl->server.stop();
  _impl->thread.join();
}

int Server::GetPort() const { return _impl->port; }

std::string Server::GetUrl() const {
  const std::string& address = _impl->config.address;
  const std::string host = address.find(':') == std::string::npos ? address : "[" + address + "]";
  return "https://" + host + ":" + std::to_string(_impl->port) + kServicePath;
}

}  // namespace DevSts
