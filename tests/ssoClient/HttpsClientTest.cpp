#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ssoClient/Exceptions.h"
#include "ssoClient/HttpsClient.h"
#include "support/HttpsTestServer.h"
#include "tamber/TableSupport.h"
#include "tamber/crypto/TestKeys.h"
#include "tamber/http/ClientResponseImpl.h"

// The core layer's UserAgentTest pins TLS, pooling, cookies, timeouts and header checks; this
// suite pins what the client adds: its headers, its status mapping, its own messages and pools.
namespace SsoClient {
namespace {

using Tamber::Ref;
using TamberTest::MessageOf;
using TestSupport::CannedResponse;
using TestSupport::HttpsTestServer;
using TestSupport::RawTcpServer;
using TestSupport::ReceivedHttpRequest;

constexpr long long kTimeout = 10 * 1000 * 1000;  // microseconds; only ever reached by a fault

HttpsClient Client(const std::string& url, long long timeout = kTimeout) {
  Tamber::Ssl::SSLContextOptions options;
  options.trustedCertificates.push_back(TestKeys::Certificate("ca"));
  Ref<Tamber::Ssl::SSLContext> context;
  Tamber::Ssl::CreateSSLContext(options, context);
  return HttpsClient(url, context.get(), "", timeout);
}

std::string LoopbackUrl(const char* scheme, int port) {
  return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + "/sts";
}

Request IssueRequest(const std::string& body = "<soapenv:Envelope/>") { return Request{Request::ISSUE, body}; }

std::string ReadAll(Tamber::Reader* reader) {
  std::string text;
  char buffer[4096];
  while (size_t count = reader->Read(buffer, sizeof buffer)) text.append(buffer, count);
  return text;
}

std::string Send(TransportSession& session, const Request& request = IssueRequest()) {
  Ref<Tamber::Reader> response;
  session.SendRequest(request, response);
  return ReadAll(response.get());
}

std::string CommunicationFailure(const HttpsClient& client, const Request& request = IssueRequest()) {
  return MessageOf<CommunicationException>([&] { Send(*client.CreateSession(), request); });
}

// No HTTP server library sends a 1xx status as the final answer; a raw one does, followed by a
// body or by nothing.
TEST(HttpsClient, RefusesAnInformationalStatusAsFinalAnswer) {
  for (const char* answer : {"HTTP/1.1 199 Odd\r\nContent-Length: 5\r\n\r\n<ok/>", "HTTP/1.1 199 Odd\r\n\r\n"}) {
    SCOPED_TRACE(answer);
    RawTcpServer server(answer);
    EXPECT_EQ("Server returned error: 199 Odd",
              CommunicationFailure(HttpsClient(LoopbackUrl("http", server.GetPort()), nullptr, "", kTimeout)));
  }
  // 100 Continue promises a final answer: its absence is the failure.
  RawTcpServer server("HTTP/1.1 100 Continue\r\n\r\n");
  EXPECT_EQ("HTTP request to 127.0.0.1:" + std::to_string(server.GetPort()) + " failed: Empty reply from server",
            CommunicationFailure(HttpsClient(LoopbackUrl("http", server.GetPort()), nullptr, "", kTimeout)));
}

// An http URL is plain HTTP even with an SSL context at hand.
TEST(HttpsClient, PostsTheEnvelopeWithContentTypeAndQuotedSoapAction) {
  RawTcpServer server("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n<ok/>");
  const std::string host = "127.0.0.1:" + std::to_string(server.GetPort());
  const std::string envelope = "<soapenv:Envelope>\xc3\xa9 \"quoted\"</soapenv:Envelope>";
  EXPECT_EQ("<ok/>",
            Send(*Client("http://" + host + "/sts/STSService?tenant=t").CreateSession(), IssueRequest(envelope)));
  EXPECT_EQ("POST /sts/STSService?tenant=t HTTP/1.1\r\nHost: " + host +
                "\r\nAccept: */*\r\nContent-Type: text/xml\r\n"
                "SOAPAction: \"http://docs.oasis-open.org/ws-sx/ws-trust/200512/RST/Issue\"\r\n"
                "Content-Length: " +
                std::to_string(envelope.size()) + "\r\n\r\n" + envelope,
            server.GetReceived());
}

TEST(HttpsClient, SharesCookiesWithinASessionOnlyAndConnectionsWithinAClient) {
  HttpsTestServer server;
  server.SetHandler([](const ReceivedHttpRequest& request) {
    CannedResponse response;
    if (!request.HasHeader("Cookie")) response.headers.push_back({"Set-Cookie", "STSID=leg1; Path=/"});
    return response;
  });
  HttpsClient client = Client(server.GetUrl());
  boost::shared_ptr<TransportSession> negotiation = client.CreateSession();
  Send(*negotiation);
  Send(*negotiation);
  Send(*client.CreateSession());
  Send(*Client(server.GetUrl()).CreateSession());
  const std::vector<ReceivedHttpRequest> seen = server.GetRequests();
  ASSERT_EQ(4u, seen.size());
  EXPECT_FALSE(seen[0].HasHeader("Cookie"));
  EXPECT_EQ("STSID=leg1", seen[1].Header("Cookie"));
  EXPECT_FALSE(seen[2].HasHeader("Cookie"));
  EXPECT_EQ(seen[0].remotePort, seen[2].remotePort);
  EXPECT_NE(seen[0].remotePort, seen[3].remotePort);
}

TEST(HttpsClient, RefusesHttpsWithoutSslContext) {
  EXPECT_EQ(
      "Invalid argument : HTTPS connection requested but no SSLContext provided.",
      MessageOf<Tamber::InvalidArgumentException>([] { HttpsClient(LoopbackUrl("https", 1), nullptr, "", kTimeout); }));
}

// The core layer's failure reaches the caller as a CommunicationException with its message.
TEST(HttpsClient, BoundsTheWaitForASilentServerByItsTimeout) {
  RawTcpServer silent;
  EXPECT_EQ("No response to the HTTPS request to 127.0.0.1:" + std::to_string(silent.GetPort()) + " within 250 ms",
            CommunicationFailure(Client(LoopbackUrl("https", silent.GetPort()), 250 * 1000)));
}

// Both ways of sending apply the status mapping (each boundary is in ReadsOnly2xxAnd500): a SOAP fault
// comes with status 500 and must be read. Asynchronous sending calls back once for each request,
// with exactly one of the two arguments set.
TEST(HttpsClient, SendingReadsA500AnswerAndRefusesA404) {
  HttpsTestServer server;
  server.SetHandler([](const ReceivedHttpRequest& request) {
    CannedResponse response;
    response.status = std::stoi(request.body);
    response.body = "<answer/>";
    return response;
  });
  const HttpsClient client = Client(server.GetUrl());
  EXPECT_EQ("<answer/>", Send(*client.CreateSession(), IssueRequest("500")));
  EXPECT_EQ("Server returned error: 404 Not Found", CommunicationFailure(client, IssueRequest("404")));

  std::mutex mutex;
  std::vector<std::string> seen;
  const ResponseCompletion completion = [&](const Tamber::Exception* error, Tamber::Reader* response) {
    std::lock_guard<std::mutex> lock(mutex);  // both or neither would match no expected text below
    seen.push_back((error ? std::string("failure: ") + error->what() : "") +
                   (response ? "body: " + ReadAll(response) : ""));
    if (error && !dynamic_cast<const CommunicationException*>(error)) seen.back() += " (wrong class)";
  };
  const HttpsClient nowhere = Client(LoopbackUrl("https", TestSupport::UnusedLoopbackPort()));
  boost::shared_ptr<TransportSession> session = client.CreateSession();
  std::vector<Ref<Tamber::System::ScheduledItem>> items(3);
  session->SendRequestAsync(IssueRequest("500"), completion, items[0]);
  session->SendRequestAsync(IssueRequest("404"), completion, items[1]);
  nowhere.CreateSession()->SendRequestAsync(IssueRequest(), completion, items[2]);
  for (const Ref<Tamber::System::ScheduledItem>& item : items) ASSERT_TRUE(item->Wait(kTimeout));
  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_EQ(3u, seen.size());
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ("body: <answer/>", seen[0]);
  EXPECT_EQ(0u, seen[1].find("failure: HTTPS request to 127.0.0.1:")) << seen[1];
  EXPECT_EQ("failure: Server returned error: 404 Not Found", seen[2]);
}

// Only 2xx and 500 (which carries a SOAP fault) are answers to read: each boundary of that rule.
TEST(TranslateResponse, ReadsOnly2xxAnd500) {
  const std::pair<int, bool> rows[] = {{199, false}, {200, true}, {299, true}, {300, false},
                                       {499, false}, {500, true}, {501, false}};
  for (const auto& [status, read] : rows) {
    SCOPED_TRACE(status);
    Ref<Tamber::Http::ClientResponse> response(new Tamber::Http::ClientResponseImpl(status, "Reason Text", "<b/>"));
    boost::shared_ptr<Tamber::Exception> failure;
    Ref<Tamber::Reader> previous;
    Tamber::CreateStringReader("previous", previous);
    Ref<Tamber::Reader> body = previous;
    TranslateResponse(nullptr, response.get(), failure, body);
    EXPECT_EQ(read ? response.get() : previous.get(), body.get());
    EXPECT_EQ(read ? "" : "Server returned error: " + std::to_string(status) + " Reason Text",
              failure ? failure->what() : "");
    EXPECT_EQ(!read, dynamic_cast<CommunicationException*>(failure.get()) != nullptr);
  }
}

}  // namespace
}  // namespace SsoClient
