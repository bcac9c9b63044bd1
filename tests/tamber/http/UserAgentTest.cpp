#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/HttpsTestServer.h"
#include "tamber/Exception.h"
#include "tamber/TableSupport.h"
#include "tamber/crypto/TestKeys.h"
#include "tamber/http/HttpException.h"
#include "tamber/http/UserAgent.h"

namespace Tamber::Http {
namespace {

using TamberTest::operator<<;
using TamberTest::MessageOf;
using TestSupport::CannedResponse;
using TestSupport::HttpsTestServer;
using TestSupport::RawTcpServer;
using TestSupport::ReceivedHttpRequest;

constexpr int64_t kPatience = 10 * 1000 * 1000;  // microseconds; only ever reached by a fault

// A context trusting the test certificate `trusted` alone (verifying nothing when it is null),
// presenting the `client` certificate and key when given. Verifying is the default.
Ref<Ssl::SSLContext> Context(const char* trusted = "ca", const char* client = nullptr) {
  Ssl::SSLContextOptions options;
  if (trusted != nullptr) options.trustedCertificates.push_back(TestKeys::Certificate(trusted));
  if (trusted == nullptr) options.verifyPeer = options.verifyHostName = false;
  if (client != nullptr) {
    options.clientCertificate = TestKeys::Certificate(client);
    options.clientKey = TestKeys::PrivateKey(client);
  }
  Ref<Ssl::SSLContext> context;
  Ssl::CreateSSLContext(options, context);
  return context;
}

Ref<UserAgent> Agent(ConnectionSpec* spec, ConnectionPool* pool = nullptr) {
  Ref<CookieStore> store;
  CreateCookieStore("", store);
  Ref<UserAgent> agent;
  CreateHttpUserAgent(spec, store.get(), pool, agent);
  return agent;
}

Ref<ConnectionPool> Pool() {
  Ref<ConnectionPool> pool;
  CreateConnectionPool(pool);
  return pool;
}

Ref<ConnectionSpec> Tcp(int port, const std::string& host = "127.0.0.1") {
  Ref<ConnectionSpec> spec;
  CreateTCPConnectionSpec(host, port, false, spec);
  return spec;
}

Ref<ConnectionSpec> Tls(int port, Ssl::SSLContext* context, const std::string& pin = "",
                        const std::string& name = "127.0.0.1", const std::string& tcpHost = "127.0.0.1") {
  Ref<ConnectionSpec> spec;
  CreateSSLConnectionSpec(Tcp(port, tcpHost).get(), context, name, pin, spec);
  return spec;
}

Ref<UserAgent> HttpsAgent(int port, Ssl::SSLContext* context = Context().get()) {
  return Agent(Tls(port, context).get());
}

Ref<HttpRequest> Request(HttpMethod method = HTTP_POST, const std::string& body = "<request/>",
                         const std::string& path = "/sts") {
  Ref<HttpRequest> request;
  CreateHttpRequest(method, path, request);
  request->AddHeader("Content-Type", "text/xml");
  request->WriteBody(body);
  return request;
}

Ref<ClientResponse> Send(UserAgent* agent, HttpRequest* request = Request().get(), int64_t timeout = kPatience,
                         const CompletionFunctor& completion = CompletionFunctor()) {
  Ref<PendingRequestItem> item;
  agent->SendRequestAsync(request, completion, item);
  Ref<ClientResponse> response;
  agent->GetResponse(item.get(), timeout, response);
  return response;
}

std::string ReadAll(Reader* reader) {
  std::string text;
  char buffer[7];  // small, so that reads in pieces are exercised
  while (size_t count = reader->Read(buffer, sizeof buffer)) text.append(buffer, count);
  return text;
}

// The message of the HttpException that sending raises.
std::string FailureOf(UserAgent* agent, const CompletionFunctor& completion = CompletionFunctor()) {
  return MessageOf<HttpException>([&] { Send(agent, Request().get(), kPatience, completion); });
}

std::string Origin(int port) { return "HTTPS request to 127.0.0.1:" + std::to_string(port); }

struct MethodRow {
  HttpMethod method;
  const char* name;
  const char* bodySeen;
  const char* bodyRead;
};

class UserAgentMethods : public testing::TestWithParam<MethodRow> {};

// A POST before and after, so that the handle must shed its method and body for the next request.
// The POST's bytes on the wire: HttpsClient.PostsTheEnvelopeWithContentTypeAndQuotedSoapAction.
TEST_P(UserAgentMethods, SendsTheRequestsAsGivenOverOneConnectionAndReturnsTheAnswersUnfollowed) {
  HttpsTestServer server;
  server.SetHandler([&server](const ReceivedHttpRequest&) {
    CannedResponse response;
    response.status = 302;
    response.body = "<moved/>";
    response.headers.push_back({"Location", server.GetUrl("/elsewhere")});
    return response;
  });
  Ref<UserAgent> agent = HttpsAgent(server.GetPort());
  Ref<ClientResponse> response = Send(agent.get(), Request(HTTP_POST, "<request/>", "/sts/STSService?x=1").get());
  EXPECT_EQ(302, response->GetStatusCode());
  EXPECT_EQ("Found", response->GetReasonPhrase());
  EXPECT_EQ("<moved/>", ReadAll(response.get()));
  EXPECT_EQ(0u, response->Read(nullptr, 0));
  EXPECT_EQ(GetParam().bodyRead, ReadAll(Send(agent.get(), Request(GetParam().method, "payload").get()).get()));
  Send(agent.get());
  const std::vector<ReceivedHttpRequest> seen = server.GetRequests();
  ASSERT_EQ(3u, seen.size());
  EXPECT_EQ("POST /sts/STSService?x=1 HTTP/1.1", seen[0].RequestLine());
  EXPECT_EQ(std::string(GetParam().name) + " /sts HTTP/1.1", seen[1].RequestLine());
  EXPECT_EQ(GetParam().bodySeen, seen[1].body);
  EXPECT_EQ("POST /sts HTTP/1.1", seen[2].RequestLine());
  EXPECT_EQ(seen[0].remotePort, seen[1].remotePort);
}

INSTANTIATE_TEST_SUITE_P(Methods, UserAgentMethods,
                         testing::Values(MethodRow{HTTP_GET, "GET", "", "<moved/>"},
                                         MethodRow{HTTP_HEAD, "HEAD", "", ""},
                                         MethodRow{HTTP_PUT, "PUT", "payload", "<moved/>"},
                                         MethodRow{HTTP_DELETE, "DELETE", "payload", "<moved/>"}),
                         TamberTest::RowName());

TEST(UserAgent, RefusesACookieStoreInUse) {
  Ref<ConnectionSpec> spec = Tcp(80);
  Ref<CookieStore> store;
  CreateCookieStore("session", store);
  Ref<UserAgent> agent;
  CreateHttpUserAgent(spec.get(), store.get(), nullptr, agent);
  Ref<UserAgent> other;
  EXPECT_EQ("Invalid argument : The cookie store is in use by another user agent already",
            MessageOf<InvalidArgumentException>([&] { CreateHttpUserAgent(spec.get(), store.get(), nullptr, other); }));
  EXPECT_FALSE(other);
}

// ---- Whom the agent talks to over TLS

std::string Thumbprint(const char* certificate) { return TestKeys::Certificate(certificate)->GetSha256Thumbprint(); }

std::string WithColons(const std::string& hex) {
  std::string text;
  for (size_t i = 0; i < hex.size(); i += 2) text += (i == 0 ? "" : ":") + hex.substr(i, 2);
  return text;
}

struct Server {
  const char* name;
  const char* certificate;
  const char* address;  // the loopback address it listens on, which the client connects to
  const char* host;     // the name the client must be talking to
  const char* trusted;  // see Context
  std::string pin;
  std::string refusal;  // what follows "<origin> failed: "; empty when the server is accepted
};

class UserAgentTls : public testing::TestWithParam<Server> {};

// A refusal happens in the handshake, so the server never sees a request.
TEST_P(UserAgentTls, TalksToTheRightServerOnly) {
  const Server& row = GetParam();
  HttpsTestServer::Options options;
  options.certificate = row.certificate;
  options.address = row.address;
  HttpsTestServer server(options);
  const std::string port = std::to_string(server.GetPort());
  Ref<Ssl::SSLContext> context = Context(row.trusted);
  Ref<UserAgent> agent = Agent(Tls(server.GetPort(), context.get(), row.pin, row.host, row.address).get());
  if (row.refusal.empty()) {
    EXPECT_EQ(200, Send(agent.get())->GetStatusCode());
    ASSERT_EQ(1u, server.GetRequests().size());
    const std::string host =
        std::string(row.host).find(':') == std::string::npos ? row.host : "[" + std::string(row.host) + "]";
    EXPECT_EQ(host + ":" + port, server.GetRequests()[0].Header("Host"));
  } else {
    std::string origin = "HTTPS request to " + std::string(row.host) + ":" + port;
    if (std::string(row.host) != row.address) origin += " (at " + std::string(row.address) + ":" + port + ")";
    EXPECT_EQ(origin + " failed: " + row.refusal, FailureOf(agent.get()));
    EXPECT_TRUE(server.GetRequests().empty());
  }
}

const char kLo[] = "127.0.0.1";
const std::string kRefused = "the server certificate was refused: ";
const std::string kPinMismatch = "the server certificate's SHA-256 thumbprint " + WithColons(Thumbprint("tls-server")) +
                                 " does not match the pinned thumbprint " + WithColons(Thumbprint("tls-other"));

// Neither "untrusted" nor "tls-other" chains to the anchor "sts" or names 127.0.0.1: the pin alone
// lets them through.
INSTANTIATE_TEST_SUITE_P(
    Servers, UserAgentTls,
    testing::Values(
        Server{"name the certificate proves over another TCP host", "tls-other", kLo, "other.example", "ca", "", ""},
        Server{"IPv6 loopback", "tls-server", "::1", "::1", "ca", "", ""},
        Server{"pinned self-signed", "untrusted", kLo, kLo, "sts", Thumbprint("untrusted"), ""},
        Server{"verification turned off", "untrusted", kLo, kLo, nullptr, "", ""},
        Server{"issuer not trusted", "tls-server", kLo, kLo, "untrusted", "",
               kRefused + "unable to get local issuer certificate"},
        Server{"IP address not in the certificate", "tls-other", kLo, kLo, "ca", "", kRefused + "IP address mismatch"},
        Server{"host name not in the certificate", "tls-server", kLo, "other.example", "ca", "",
               kRefused + "hostname mismatch"},
        Server{"trusted but not the pinned one", "tls-server", kLo, kLo, "ca", Thumbprint("tls-other"), kPinMismatch},
        Server{"pinned with verification turned off", "tls-server", kLo, kLo, nullptr, Thumbprint("tls-other"),
               kPinMismatch}),
    TamberTest::RowName());

// ---- Connection pools

struct PoolSharing {
  const char* name;
  int pools;            // 1: both agents in one pool, 2: one pool each, 0: no pool
  const char* trusted;  // the second agent's context (see Context); "ca" is the first agent's
  bool sameContext;     // the very context object of the first agent
  std::string pin;
  std::string refusal;  // as in Server; empty when the second agent's request is answered
  bool reused;          // whether it went over the first agent's connection
};

class UserAgentPool : public testing::TestWithParam<PoolSharing> {};

// The second agent's spec differs from the first one's only as the row says; a connection that
// the first agent's verification admitted must not admit anyone else, and an agent's cookies
// stay its own whatever it shares.
TEST_P(UserAgentPool, ReusesAConnectionOnlyUnderTheSameVerificationAndNeverACookie) {
  const PoolSharing& row = GetParam();
  HttpsTestServer server;
  server.SetHandler([](const ReceivedHttpRequest& request) {
    CannedResponse response;
    if (!request.HasHeader("Cookie")) response.headers.push_back({"Set-Cookie", "session=abc123; Path=/; Secure"});
    return response;
  });
  Ref<Ssl::SSLContext> context = Context();
  Ref<ConnectionPool> pool = row.pools == 0 ? nullptr : Pool();
  Ref<UserAgent> first = Agent(Tls(server.GetPort(), context.get()).get(), pool.get());
  Ref<UserAgent> second =
      Agent(Tls(server.GetPort(), row.sameContext ? context.get() : Context(row.trusted).get(), row.pin).get(),
            row.pools == 2 ? Pool().get() : pool.get());
  pool.reset();  // the agents keep it
  Send(first.get());
  Send(first.get());
  if (!row.refusal.empty()) {
    EXPECT_EQ(Origin(server.GetPort()) + " failed: " + row.refusal, FailureOf(second.get()));
    EXPECT_EQ(2u, server.GetRequests().size());
    return;
  }
  Send(second.get());
  const std::vector<ReceivedHttpRequest> seen = server.GetRequests();
  ASSERT_EQ(3u, seen.size());
  EXPECT_EQ("session=abc123", seen[1].Header("Cookie"));
  EXPECT_EQ(seen[0].remotePort, seen[1].remotePort);
  EXPECT_FALSE(seen[2].HasHeader("Cookie"));
  EXPECT_EQ(row.reused, seen[0].remotePort == seen[2].remotePort);
}

INSTANTIATE_TEST_SUITE_P(Sharing, UserAgentPool,
                         testing::Values(PoolSharing{"same spec", 1, "ca", true, "", "", true},
                                         PoolSharing{"no pool", 0, "ca", true, "", "", false},
                                         PoolSharing{"another pool", 2, "ca", true, "", "", false},
                                         PoolSharing{"another context with the same anchors", 1, "ca", false, "", "",
                                                     false},
                                         PoolSharing{"pinned", 1, "ca", true, Thumbprint("tls-server"), "", false},
                                         PoolSharing{"context trusting another anchor", 1, "untrusted", false, "",
                                                     kRefused + "unable to get local issuer certificate", false}),
                         TamberTest::RowName());

struct ServerClose {
  const char* name;
  RawTcpServer::AfterReply afterReply;
  HttpMethod method;
  size_t bodySize;      // of the second request: large enough that it is still going out when reset
  std::string refusal;  // what follows "<origin> failed: "; empty when the second request is answered
  int requests;         // requests the server received
};

class UserAgentKeptConnection : public testing::TestWithParam<ServerClose> {};

TEST_P(UserAgentKeptConnection, SendsARequestWithABodyAtMostOnce) {
  const ServerClose& row = GetParam();
  RawTcpServer server("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n<ok/>", row.afterReply);
  Ref<ConnectionSpec> spec = Tcp(server.GetPort());
  Ref<ConnectionPool> pool = Pool();
  EXPECT_EQ(200, Send(Agent(spec.get(), pool.get()).get())->GetStatusCode());
  // The close reaches the client before its next request, as when a server times out an idle connection.
  if (row.afterReply == RawTcpServer::kClose) server.WaitForClosedConnections(1);
  Ref<UserAgent> second = Agent(spec.get(), pool.get());
  const Ref<HttpRequest> request = Request(row.method, std::string(row.bodySize, 'x'));
  if (row.refusal.empty()) {
    EXPECT_EQ(200, Send(second.get(), request.get())->GetStatusCode());
  } else {
    EXPECT_EQ("HTTP request to 127.0.0.1:" + std::to_string(server.GetPort()) + " failed: " + row.refusal,
              MessageOf<HttpException>([&] { Send(second.get(), request.get()); }));
  }
  const std::string received = server.GetReceived();
  int requests = 0;
  for (size_t at = 0; (at = received.find(" /sts HTTP/", at)) != std::string::npos; ++at) ++requests;
  EXPECT_EQ(row.requests, requests);
}

INSTANTIATE_TEST_SUITE_P(
    Closes, UserAgentKeptConnection,
    testing::Values(ServerClose{"closed while idle", RawTcpServer::kClose, HTTP_POST, 10, "", 2},
                    ServerClose{"reset while the body goes out", RawTcpServer::kResetNextRequest, HTTP_POST,
                                size_t{16} << 20, "", 3},
                    ServerClose{"closed after reading a POST", RawTcpServer::kDropNextRequest, HTTP_POST, 10,
                                "the connection closed after the request had been sent, before any answer; it is "
                                "not sent again since the server may have processed it",
                                2},
                    ServerClose{"closed after reading a GET, which may be repeated", RawTcpServer::kDropNextRequest,
                                HTTP_GET, 0, "", 3}),
    TamberTest::RowName());

TEST(UserAgent, PresentsTheClientCertificateForMutualTls) {
  HttpsTestServer::Options options;
  options.requireClientCertificate = true;
  HttpsTestServer server(options);
  EXPECT_EQ(200, Send(HttpsAgent(server.GetPort(), Context("ca", "client").get()).get())->GetStatusCode());
  const std::string failure = FailureOf(HttpsAgent(server.GetPort()).get());
  EXPECT_EQ(0u, failure.find(Origin(server.GetPort()) + " failed: ")) << failure;
  EXPECT_EQ(1u, server.GetRequests().size());
}

TEST(UserAgent, IgnoresProxySettingsOfTheEnvironment) {
  HttpsTestServer server;
  RawTcpServer proxy("HTTP/1.1 200 Connection established\r\n\r\n");
  const std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.GetPort());
  // The exemptions too, in case the environment exempts loopback addresses.
  const std::pair<const char*, std::string> variables[] = {{"https_proxy", proxyUrl}, {"HTTPS_PROXY", proxyUrl},
                                                           {"ALL_PROXY", proxyUrl},   {"all_proxy", proxyUrl},
                                                           {"NO_PROXY", "nothing"},   {"no_proxy", "nothing"}};
  for (const auto& variable : variables) setenv(variable.first, variable.second.c_str(), 1);
  const std::string failure = FailureOf(HttpsAgent(server.GetPort()).get());  // the variables must go, whatever
  for (const auto& variable : variables) unsetenv(variable.first);
  EXPECT_EQ("no exception", failure);
  EXPECT_EQ(0, proxy.GetConnectionCount());
  EXPECT_EQ(1u, server.GetRequests().size());
}

// ---- Failures: each completes the request once, with the failure alone

struct CompletionLog {
  std::mutex mutex;
  std::thread::id thread;
  std::vector<std::string> outcomes;  // "<path>:<body>", the error's message, or "both" or "neither"

  CompletionFunctor Functor() {
    return [this](const Exception* error, ClientResponse* response, PendingRequestItem* item) {
      std::lock_guard<std::mutex> lock(mutex);
      thread = std::this_thread::get_id();
      outcomes.push_back(response != nullptr && error != nullptr ? "both"
                         : response != nullptr ? item->GetRequest()->GetPath() + ":" + ReadAll(response)
                         : error != nullptr    ? error->what()
                                               : "neither");
    };
  }
};

TEST(UserAgent, ReportsARefusedConnectionWithHostPortAndReason) {
  const int port = TestSupport::UnusedLoopbackPort();
  CompletionLog log;
  const std::string failure = FailureOf(HttpsAgent(port).get(), log.Functor());
  EXPECT_TRUE(
      std::regex_match(failure, std::regex(Origin(port) + " failed: Failed to connect to 127\\.0\\.0\\.1 port " +
                                           std::to_string(port) + " after [0-9]+ ms: .*")))
      << failure;
  std::lock_guard<std::mutex> lock(log.mutex);
  EXPECT_EQ(std::vector<std::string>{failure}, log.outcomes);
}

class UserAgentSizeLimit : public testing::TestWithParam<bool> {};

TEST_P(UserAgentSizeLimit, RefusesAnswersOver16MiB) {
  const size_t limit = 16 * 1024 * 1024;
  HttpsTestServer server;
  server.SetHandler([&](const ReceivedHttpRequest& request) {
    CannedResponse response;
    const size_t size = request.body == "over" ? limit + 1 : limit;
    response.chunkedBodySize = GetParam() ? size : 0;
    response.body.assign(GetParam() ? 0 : size, 'x');
    return response;
  });
  Ref<UserAgent> agent = HttpsAgent(server.GetPort());
  EXPECT_EQ(limit, ReadAll(Send(agent.get(), Request(HTTP_POST, "at").get()).get()).size());
  EXPECT_EQ(Origin(server.GetPort()) + " failed: the response is larger than the limit of 16777216 bytes",
            MessageOf<HttpException>([&] { Send(agent.get(), Request(HTTP_POST, "over").get()); }));
}

INSTANTIATE_TEST_SUITE_P(Framing, UserAgentSizeLimit, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Chunked" : "Length"; });

// libcurl would ask for a "100 Continue" before a body of 1 MiB or more, and a server that never
// sends one would hold each such request for a second.
TEST(UserAgent, SendsALargeBodyAtOnce) {
  HttpsTestServer server;
  const std::string body(2 << 20, 'x');
  EXPECT_EQ(200, Send(HttpsAgent(server.GetPort()).get(), Request(HTTP_POST, body).get())->GetStatusCode());
  const std::vector<ReceivedHttpRequest> seen = server.GetRequests();
  ASSERT_EQ(1u, seen.size());
  EXPECT_FALSE(seen[0].HasHeader("Expect"));
  EXPECT_EQ(body.size(), seen[0].body.size());
}

// After an interim answer, whose status line is not the answer's.
TEST(UserAgent, ReadsTheReasonPhraseAsSentEvenWhenItIsOdd) {
  RawTcpServer server("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not\x01 Here \xff\r\nContent-Length: 2\r\n\r\nno");
  Ref<ClientResponse> response = Send(Agent(Tcp(server.GetPort()).get()).get());
  EXPECT_EQ(404, response->GetStatusCode());
  EXPECT_EQ("Not? Here ?", response->GetReasonPhrase());
  EXPECT_EQ("no", ReadAll(response.get()));
}

// ---- Asynchronous sending

TEST(UserAgentAsync, ReturnsAtOnceAndCompletesEachRequestOnceInOrderOnTheWorker) {
  HttpsTestServer server;
  server.SetHandler([](const ReceivedHttpRequest& request) {
    CannedResponse response;
    response.body = request.body;
    return response;
  });
  Ref<UserAgent> agent = HttpsAgent(server.GetPort());
  CompletionLog log;
  std::vector<Ref<PendingRequestItem>> items(3);
  for (size_t i = 0; i < items.size(); ++i) {
    agent->SendRequestAsync(Request(HTTP_POST, "body" + std::to_string(i), "/r" + std::to_string(i)).get(),
                            log.Functor(), items[i]);
  }
  for (const Ref<PendingRequestItem>& item : items) ASSERT_TRUE(item->Wait(kPatience));
  std::lock_guard<std::mutex> lock(log.mutex);
  EXPECT_NE(std::this_thread::get_id(), log.thread);
  EXPECT_EQ((std::vector<std::string>{"/r0:body0", "/r1:body1", "/r2:body2"}), log.outcomes);
  EXPECT_EQ(3u, server.GetRequests().size());
}

TEST(UserAgentAsync, CancelsAQueuedRequestOrOneUnansweredWithinTheTimeout) {
  RawTcpServer silent;
  Ref<UserAgent> agent = HttpsAgent(silent.GetPort());
  CompletionLog log;
  Ref<PendingRequestItem> first;
  Ref<PendingRequestItem> second;
  agent->SendRequestAsync(Request().get(), log.Functor(), first);
  agent->SendRequestAsync(Request().get(), log.Functor(), second);
  second->Cancel();
  ASSERT_TRUE(second->Wait(kPatience));
  EXPECT_FALSE(first->IsDone());
  Ref<ClientResponse> response;
  const std::string cancelled = Origin(silent.GetPort()) + " was cancelled";
  EXPECT_EQ(cancelled, MessageOf<HttpException>([&] { agent->GetResponse(second.get(), 0, response); }));
  EXPECT_EQ("No response to the " + Origin(silent.GetPort()) + " within 200 ms",
            MessageOf<HttpTimeoutException>([&] { agent->GetResponse(first.get(), 200 * 1000, response); }));
  ASSERT_TRUE(first->Wait(kPatience));
  EXPECT_FALSE(response);
  first->Cancel();  // done already: nothing happens
  std::lock_guard<std::mutex> lock(log.mutex);
  EXPECT_EQ((std::vector<std::string>{cancelled, cancelled}), log.outcomes);
}

TEST(UserAgentAsync, ACompletionCannotWaitForAResponseAndMayThrow) {
  HttpsTestServer server;
  Ref<UserAgent> agent = HttpsAgent(server.GetPort());
  std::string refusal;
  Ref<PendingRequestItem> item;
  agent->SendRequestAsync(
      Request().get(),
      [&](const Exception*, ClientResponse*, PendingRequestItem* self) {
        Ref<ClientResponse> response;
        refusal = MessageOf<InvalidStateException>([&] { agent->GetResponse(self, kPatience, response); });
        throw std::runtime_error("completion failed");
      },
      item);
  Ref<ClientResponse> response;
  agent->GetResponse(item.get(), kPatience, response);
  ASSERT_TRUE(item->Wait(kPatience));
  EXPECT_EQ(200, response->GetStatusCode());
  EXPECT_EQ("A completion of an HTTP request cannot wait for a response: the wait would never end", refusal);
}

TEST(UserAgent, RefusesForeignItemsNegativeTimeoutsAndSendingARequestTwice) {
  HttpsTestServer server;
  Ref<UserAgent> agent = HttpsAgent(server.GetPort());
  Ref<UserAgent> other = HttpsAgent(server.GetPort());
  Ref<HttpRequest> request = Request();
  Ref<PendingRequestItem> item;
  agent->SendRequestAsync(request.get(), CompletionFunctor(), item);
  Ref<ClientResponse> response;
  EXPECT_EQ("Invalid argument : The pending request does not belong to this user agent",
            MessageOf<InvalidArgumentException>([&] { other->GetResponse(item.get(), kPatience, response); }));
  EXPECT_EQ("Invalid argument : The time to wait must not be negative; found -1",
            MessageOf<InvalidArgumentException>([&] { agent->GetResponse(item.get(), -1, response); }));
  agent->GetResponse(item.get(), kPatience, response);
  EXPECT_EQ(200, response->GetStatusCode());
  Ref<PendingRequestItem> again;
  EXPECT_EQ("The HTTP request has been sent already", MessageOf<InvalidStateException>([&] {
              agent->SendRequestAsync(request.get(), CompletionFunctor(), again);
            }));
  EXPECT_FALSE(again);
}

}  // namespace
}  // namespace Tamber::Http
