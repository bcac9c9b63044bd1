#include <gtest/gtest.h>

#include <string>

#include "tamber/Exception.h"
#include "tamber/http/Url.h"

namespace Tamber::Http {
namespace {

struct Parts {
  bool isSecure;
  std::string host;
  int port;
  std::string path;
};

struct Row {
  const char* url;
  Parts parts;
  const char* refusal;  // null when the URL is accepted
};

class ParseHttpURLTest : public testing::TestWithParam<Row> {};

// An accepted URL splits into its parts; a refused one leaves them untouched and says why, never
// repeating user information.
TEST_P(ParseHttpURLTest, SplitsTheUrlOrSaysWhyNot) {
  const Row& row = GetParam();
  SCOPED_TRACE(row.url);
  Parts parts{row.refusal != nullptr || !row.parts.isSecure, "untouched", 7, "untouched"};
  try {
    ParseHttpURL(row.url, parts.isSecure, parts.host, parts.port, parts.path);
    EXPECT_EQ(nullptr, row.refusal) << "accepted";
  } catch (const InvalidArgumentException& e) {
    EXPECT_EQ(std::string("Invalid argument : Invalid URL: ") + (row.refusal ? row.refusal : "(none)"), e.what());
  }
  EXPECT_EQ(row.parts.isSecure, parts.isSecure);
  EXPECT_EQ(row.parts.host, parts.host);
  EXPECT_EQ(row.parts.port, parts.port);
  EXPECT_EQ(row.parts.path, parts.path);
}

Row Accepted(const char* url, bool isSecure, const char* host, int port, const char* path) {
  return Row{url, Parts{isSecure, host, port, path}, nullptr};
}

Row Refused(const char* url, const char* refusal) {
  return Row{url, Parts{true, "untouched", 7, "untouched"}, refusal};
}

INSTANTIATE_TEST_SUITE_P(
    Accepted, ParseHttpURLTest,
    testing::Values(
        Accepted("https://sts.example.com/sts/STSService", true, "sts.example.com", 443, "/sts/STSService"),
        Accepted("http://sts.example.com/sts", false, "sts.example.com", 80, "/sts"),
        Accepted("HTTPS://Sts.Example.com:8443/a", true, "Sts.Example.com", 8443, "/a"),
        Accepted("https://127.0.0.1:7444/sts?tenant=a&x=%2F", true, "127.0.0.1", 7444, "/sts?tenant=a&x=%2F"),
        Accepted("https://[::1]:7444/sts", true, "::1", 7444, "/sts"),
        Accepted("http://[2001:db8::7]/", false, "2001:db8::7", 80, "/"),
        Accepted("https://host", true, "host", 443, "/"), Accepted("https://host?x=1", true, "host", 443, "/?x=1"),
        Accepted("https://host:1/", true, "host", 1, "/"), Accepted("https://host:65535/", true, "host", 65535, "/"),
        Accepted("https://my-host_1.example.com./p;v=1/@:'!$*+,()~", true, "my-host_1.example.com.", 443,
                 "/p;v=1/@:'!$*+,()~")));

const char kNotAbsolute[] = "expected an absolute URL starting with http:// or https://";
const char kNoUserInformation[] = "user information before the host is not allowed";
const char kNoHost[] = "the host is missing";
const char kNoFragment[] = "fragments (\"#...\") are not allowed";

INSTANTIATE_TEST_SUITE_P(
    Refused, ParseHttpURLTest,
    testing::Values(Refused("", kNotAbsolute), Refused("https:/host/x", kNotAbsolute),
                    Refused("ftp://host/x", "unsupported scheme \"ftp\" (expected http or https)"),
                    Refused("httpss://host/", "unsupported scheme \"httpss\" (expected http or https)"),
                    Refused("https://admin:hunter2@host/", kNoUserInformation), Refused("https:///sts", kNoHost),
                    Refused("https://:443/", kNoHost), Refused("https://ho st/", "bad host name \"ho st\""),
                    Refused("https://host..example/", "bad host name \"host..example\""),
                    Refused("https://1.2.3/", "bad host name \"1.2.3\""),
                    Refused("https://[::1/", "unterminated IPv6 address \"[::1\""),
                    Refused("https://[::g]/", "bad IPv6 address \"::g\""),
                    Refused("https://[::1]x/", "unexpected text \"x\" after the host"),
                    Refused("https://host:/", "bad port \"\" (expected a number from 1 to 65535)"),
                    Refused("https://host:0/", "bad port \"0\" (expected a number from 1 to 65535)"),
                    Refused("https://host:65536/", "bad port \"65536\" (expected a number from 1 to 65535)"),
                    Refused("https://host:99999999999/",
                            "bad port \"99999999999\" (expected a number from 1 to 65535)"),
                    Refused("https://host:44a/", "bad port \"44a\" (expected a number from 1 to 65535)"),
                    Refused("https://host:1:2/", "bad port \"1:2\" (expected a number from 1 to 65535)"),
                    Refused("https://host/sts#part", kNoFragment),
                    Refused("https://host/a b", "character 0x20 is not allowed in the path (position 14)"),
                    Refused("https://host/a\r\nX: y", "character 0x0d is not allowed in the path (position 14)"),
                    Refused("https://host/a\\b", "character '\\' is not allowed in the path (position 14)"),
                    Refused("https://host/%zz", "bad percent-encoding at position 13"),
                    Refused("https://host/%4", "bad percent-encoding at position 13")));

}  // namespace
}  // namespace Tamber::Http
