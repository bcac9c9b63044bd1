#include "tamber/http/Url.h"

#include <string>

#include <gtest/gtest.h>

#include "tamber/Exception.h"

namespace Tamber {
namespace Http {
namespace {

struct GoodUrl {
  const char* url;
  bool isSecure;
  const char* host;
  int port;
  const char* path;
};

class ParseHttpURLAccepts : public testing::TestWithParam<GoodUrl> {};

TEST_P(ParseHttpURLAccepts, SplitsIntoSecureFlagHostPortAndPath) {
  const GoodUrl& row = GetParam();
  SCOPED_TRACE(row.url);
  bool isSecure = !row.isSecure;
  std::string host;
  int port = 0;
  std::string path;
  ParseHttpURL(row.url, isSecure, host, port, path);
  EXPECT_EQ(row.isSecure, isSecure);
  EXPECT_EQ(row.host, host);
  EXPECT_EQ(row.port, port);
  EXPECT_EQ(row.path, path);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, ParseHttpURLAccepts,
    testing::Values(GoodUrl{"https://sts.example.com/sts/STSService", true, "sts.example.com", 443, "/sts/STSService"},
                    GoodUrl{"http://sts.example.com/sts", false, "sts.example.com", 80, "/sts"},
                    GoodUrl{"HTTPS://Sts.Example.com:8443/a", true, "Sts.Example.com", 8443, "/a"},
                    GoodUrl{"https://127.0.0.1:7444/sts?tenant=a&x=%2F", true, "127.0.0.1", 7444,
                            "/sts?tenant=a&x=%2F"},
                    GoodUrl{"https://[::1]:7444/sts", true, "::1", 7444, "/sts"},
                    GoodUrl{"http://[2001:db8::7]/", false, "2001:db8::7", 80, "/"},
                    GoodUrl{"https://host", true, "host", 443, "/"},
                    GoodUrl{"https://host?x=1", true, "host", 443, "/?x=1"},
                    GoodUrl{"https://host:1/", true, "host", 1, "/"},
                    GoodUrl{"https://host:65535/", true, "host", 65535, "/"},
                    GoodUrl{"https://my-host_1.example.com./p;v=1/@:'!$*+,()~", true, "my-host_1.example.com.", 443,
                            "/p;v=1/@:'!$*+,()~"}));

struct BadUrl {
  const char* url;
  const char* message;
};

class ParseHttpURLRefuses : public testing::TestWithParam<BadUrl> {};

TEST_P(ParseHttpURLRefuses, WithInvalidArgumentSayingWhy) {
  const BadUrl& row = GetParam();
  SCOPED_TRACE(row.url);
  bool isSecure = true;
  std::string host = "untouched";
  int port = 7;
  std::string path = "untouched";
  try {
    ParseHttpURL(row.url, isSecure, host, port, path);
    FAIL() << "accepted";
  } catch (const InvalidArgumentException& e) {
    EXPECT_EQ(std::string("Invalid argument : Invalid URL: ") + row.message, e.what());
  }
  EXPECT_TRUE(isSecure);
  EXPECT_EQ("untouched", host);
  EXPECT_EQ(7, port);
  EXPECT_EQ("untouched", path);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, ParseHttpURLRefuses,
    testing::Values(
        BadUrl{"", "expected an absolute URL starting with http:// or https://"},
        BadUrl{"sts.example.com/sts", "expected an absolute URL starting with http:// or https://"},
        BadUrl{"https:/host/x", "expected an absolute URL starting with http:// or https://"},
        BadUrl{"ftp://host/x", "unsupported scheme \"ftp\" (expected http or https)"},
        BadUrl{"file:///etc/passwd", "unsupported scheme \"file\" (expected http or https)"},
        BadUrl{"httpss://host/", "unsupported scheme \"httpss\" (expected http or https)"},
        BadUrl{"https://user:secret@host/", "user information before the host is not allowed"},
        BadUrl{"https://@host/", "user information before the host is not allowed"},
        BadUrl{"https:///sts", "the host is missing"}, BadUrl{"https://", "the host is missing"},
        BadUrl{"https://:443/", "the host is missing"},
        BadUrl{"https://ho st/", "bad host name \"ho st\""},
        BadUrl{"https://host..example/", "bad host name \"host..example\""},
        BadUrl{"https://1.2.3/", "bad host name \"1.2.3\""},
        BadUrl{"https://300.1.1.1/", "bad host name \"300.1.1.1\""},
        BadUrl{"https://h%41st/", "bad host name \"h%41st\""},
        BadUrl{"https://[::1/", "unterminated IPv6 address \"[::1\""},
        BadUrl{"https://[::g]/", "bad IPv6 address \"::g\""},
        BadUrl{"https://[fe80::1%25eth0]/", "bad IPv6 address \"fe80::1%25eth0\""},
        BadUrl{"https://[::1]x/", "unexpected text \"x\" after the host"},
        BadUrl{"https://host:/", "bad port \"\" (expected a number from 1 to 65535)"},
        BadUrl{"https://host:0/", "bad port \"0\" (expected a number from 1 to 65535)"},
        BadUrl{"https://host:65536/", "bad port \"65536\" (expected a number from 1 to 65535)"},
        BadUrl{"https://host:123456/", "bad port \"123456\" (expected a number from 1 to 65535)"},
        BadUrl{"https://host:-1/", "bad port \"-1\" (expected a number from 1 to 65535)"},
        BadUrl{"https://host:44a/", "bad port \"44a\" (expected a number from 1 to 65535)"},
        BadUrl{"https://host:1:2/", "bad port \"1:2\" (expected a number from 1 to 65535)"},
        BadUrl{"https://host/sts#part", "fragments (\"#...\") are not allowed"},
        BadUrl{"https://host#", "fragments (\"#...\") are not allowed"},
        BadUrl{"https://host/a b", "character 0x20 is not allowed in the path (position 14)"},
        BadUrl{"https://host/a\r\nX: y", "character 0x0d is not allowed in the path (position 14)"},
        BadUrl{"https://host/a\\b", "character '\\' is not allowed in the path (position 14)"},
        BadUrl{"https://host/a\"b", "character '\"' is not allowed in the path (position 14)"},
        BadUrl{"https://host/%zz", "bad percent-encoding at position 13"},
        BadUrl{"https://host/%4", "bad percent-encoding at position 13"}));

TEST(ParseHttpURL, NeverRepeatsUserInformationInItsMessage) {
  bool isSecure;
  std::string host;
  int port;
  std::string path;
  try {
    ParseHttpURL("https://admin:hunter2@sts.example.com/", isSecure, host, port, path);
    FAIL() << "accepted";
  } catch (const InvalidArgumentException& e) {
    EXPECT_EQ(std::string::npos, std::string(e.what()).find("hunter2"));
  }
}

}  // namespace
}  // namespace Http
}  // namespace Tamber
