#include <gtest/gtest.h>

#include <string>

#include "tamber/Exception.h"
#include "tamber/TableSupport.h"
#include "tamber/http/HttpRequest.h"
#include "tamber/http/HttpRequestImpl.h"

namespace Tamber::Http {
namespace {

using TamberTest::MessageOf;

Ref<HttpRequestImpl> Create(HttpMethod method, const std::string& path) {
  Ref<HttpRequest> request;
  CreateHttpRequest(method, path, request);
  return Ref<HttpRequestImpl>(DynamicCast<HttpRequestImpl>(request.get()));
}

// Method and path show in the request lines of UserAgentMethods.
TEST(HttpRequest, KeepsHeadersInOrderAndAppendsToTheBody) {
  Ref<HttpRequestImpl> request = Create(HTTP_POST, "/sts?a=b");
  request->AddHeader("Content-Type", "text/xml");
  request->AddHeader("SOAPAction", "\"urn:x\"");
  request->AddHeader("X-Empty", "");
  request->WriteBody("<a/>");
  request->WriteBody(std::string("\0b", 2));
  EXPECT_EQ((std::vector<std::string>{"Content-Type: text/xml", "SOAPAction: \"urn:x\"", "X-Empty;"}),
            request->GetHeaderLines());
  EXPECT_EQ(std::string("<a/>\0b", 6), request->GetBody());
}

TEST(HttpRequest, RefusesHeadersThatCouldSmuggleLines) {
  const struct {
    const char* name;
    std::string value;
    const char* message;
  } rows[] = {
      {"", "v", "Bad HTTP header name \"\""},
      {"Name:", "v", "Bad HTTP header name \"Name:\""},
      {"SOAPAction", "\"a\"\r\nX-Injected: 1", "The value of the HTTP header SOAPAction holds the character 0x0d"},
      {"A", "b\nc", "The value of the HTTP header A holds the character 0x0a"},
      {"A", std::string("b\0c", 3), "The value of the HTTP header A holds the character 0x00"},
  };
  Ref<HttpRequestImpl> request = Create(HTTP_POST, "/");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.message);
    EXPECT_EQ(std::string("Invalid argument : ") + row.message,
              MessageOf<InvalidArgumentException>([&] { request->AddHeader(row.name, row.value); }));
  }
  EXPECT_TRUE(request->GetHeaderLines().empty());
}

TEST(HttpRequest, RefusesBadPathsAndMethods) {
  for (const char* path : {"", "sts", "/a b", "/a#b", "/a\r\n", "/%g0", "http://host/"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ("Invalid argument : Bad HTTP request path \"" + std::string(path) +
                  "\" (expected \"/\" followed by URL path and query characters)",
              MessageOf<InvalidArgumentException>([&] { Create(HTTP_GET, path); }));
  }
  for (int method : {0, 6}) {
    EXPECT_EQ("Invalid argument : Unknown HTTP method " + std::to_string(method),
              MessageOf<InvalidArgumentException>([&] { Create(static_cast<HttpMethod>(method), "/"); }));
  }
}

TEST(HttpRequest, BecomesReadOnlyWhenFrozen) {
  Ref<HttpRequestImpl> request = Create(HTTP_POST, "/");
  EXPECT_TRUE(request->Freeze());
  EXPECT_FALSE(request->Freeze());
  EXPECT_EQ("The HTTP request has been sent and can no longer be changed",
            MessageOf<InvalidStateException>([&] { request->AddHeader("A", "b"); }));
  EXPECT_THROW(request->WriteBody("x"), InvalidStateException);
  EXPECT_TRUE(request->GetHeaderLines().empty());
}

}  // namespace
}  // namespace Tamber::Http
