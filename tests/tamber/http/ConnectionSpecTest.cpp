#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tamber/Exception.h"
#include "tamber/TableSupport.h"
#include "tamber/http/ConnectionSpec.h"
#include "tamber/http/ConnectionSpecImpl.h"

namespace Tamber::Http {
namespace {

using TamberTest::operator<<;
using TamberTest::MessageOf;

Ref<ConnectionSpec> Tcp(const std::string& host = "127.0.0.1", int port = 8443) {
  Ref<ConnectionSpec> spec;
  CreateTCPConnectionSpec(host, port, false, spec);
  return spec;
}

Ref<ConnectionSpec> Tls(ConnectionSpec* tcp, Ssl::SSLContext* context, const std::string& host) {
  Ref<ConnectionSpec> spec;
  CreateSSLConnectionSpec(tcp, context, host, "", spec);
  return spec;
}

TEST(ConnectionSpec, RefusesBadHostsPortsAndMissingParts) {
  const std::string badHost = "\" (expected a DNS name, an IPv4 address or an IPv6 address without brackets)";
  const std::string noTcp = "A TLS connection needs a plain TCP connection description to run over";
  Ref<ConnectionSpec> tcp = Tcp();
  Ref<Ssl::SSLContext> context;
  Ssl::CreateSSLContext(Ssl::SSLContextOptions(), context);
  Ref<ConnectionSpec> secure = Tls(tcp.get(), context.get(), "h");
  const struct {
    std::string message;
    std::function<void()> create;
  } rows[] = {
      {"Bad host name \"" + badHost, [] { Tcp(""); }},
      {"Bad host name \"[::1]" + badHost, [] { Tcp("[::1]"); }},
      {"Bad port 0 (expected 1 to 65535)", [] { Tcp("h", 0); }},
      {"Bad port 65536 (expected 1 to 65535)", [] { Tcp("h", 65536); }},
      {noTcp, [&] { Tls(nullptr, context.get(), "h"); }},
      {noTcp, [&] { Tls(secure.get(), context.get(), "h"); }},
      {"A TLS connection needs an SSL context", [&] { Tls(tcp.get(), nullptr, "h"); }},
      {"Bad host name \"" + badHost, [&] { Tls(tcp.get(), context.get(), ""); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.message);
    EXPECT_EQ("Invalid argument : " + row.message, MessageOf<InvalidArgumentException>(row.create));
  }
}

const char kThumbprint[] = "0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789abcdef";
const char kThumbprintWithColons[] =
    "01:23:45:67:89:AB:CD:EF:01:23:45:67:89:ab:cd:ef:01:23:45:67:89:ab:cd:ef:01:23:45:67:89:ab:cd:ef";

TEST(ParseThumbprintPin, ReadsHexInAnyCaseWithOrWithoutColons) {
  const unsigned char eight[] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
  std::vector<unsigned char> expected(32);
  for (size_t i = 0; i < expected.size(); ++i) expected[i] = eight[i % 8];
  EXPECT_EQ(expected, ParseThumbprintPin(kThumbprint));
  EXPECT_EQ(expected, ParseThumbprintPin(kThumbprintWithColons));
  EXPECT_TRUE(ParseThumbprintPin("").empty());
}

struct BadPin {
  const char* name;
  std::string pin;
};

class ParseThumbprintPinRefuses : public testing::TestWithParam<BadPin> {};

TEST_P(ParseThumbprintPinRefuses, WithInvalidArgumentQuotingIt) {
  EXPECT_EQ(
      "Invalid argument : The SSL parameter must be empty or the SHA-256 thumbprint of the server certificate (64 "
      "hexadecimal digits, optionally with a colon between each pair); found \"" +
          GetParam().pin + "\"",
      MessageOf<InvalidArgumentException>([] { ParseThumbprintPin(GetParam().pin); }));
}

INSTANTIATE_TEST_SUITE_P(Pins, ParseThumbprintPinRefuses,
                         testing::Values(BadPin{"shorter", std::string(kThumbprint).substr(2)},
                                         BadPin{"longer", std::string(kThumbprint) + "00"},
                                         BadPin{"not hex", std::string(kThumbprint).replace(10, 1, "g")},
                                         BadPin{"other separator",
                                                std::string(kThumbprintWithColons).replace(2, 1, "-")}),
                         TamberTest::RowName());

}  // namespace
}  // namespace Tamber::Http
