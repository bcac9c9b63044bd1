// The token issuer and its helpers: the oracle the library's token checks are held to.

#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>
#include <filesystem>

#include "Base64.h"
#include "TokenIssuer.h"
#include "UtcTime.h"
#include "support/ChildProcess.h"
#include "support/TestTokens.h"
#include "support/WholeFile.h"
#include "tamber/TableSupport.h"
#include "tools/cli/TemporaryDirectory.h"

namespace TokenIssuer {
namespace {

// Paths fixed at compile time from directory macros: the generator program and the key directory
// it reads.
const std::string kGenerator = SSOCLIENT_BINARY_DIR "/tools/token-issuer/generate_test_tokens";
const std::string kKeys = SSOCLIENT_TEST_DATA_DIR "/keys";

// The shape the library's verifier was built against, signed by a verifier of its own: the
// generator, signing with xmlsec1, reproduces the committed vectors byte for byte (ECDSA aside,
// whose signatures are random).
TEST(TokenIssuerTest, GeneratorReproducesTheCommittedVectors) {
  const Cli::TemporaryDirectory output;
  // The generator reads the test keys and writes each token it makes into the empty temporary
  // directory.
  const TestSupport::ProcessResult run = TestSupport::RunProgram(kGenerator, {kKeys, output.GetPath()});
  ASSERT_EQ(0, run.exitCode) << run.err;
  int compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(output.GetPath())) {
    const std::string name = entry.path().filename();
    // Skipped: the EC-signed token, whose ECDSA signature differs on each run, and any name
    // containing ".in", neither of which is compared with a committed vector.
    if (name == "valid-ec-signer.xml" || name.find(".in") != std::string::npos) continue;
    SCOPED_TRACE(name);
    EXPECT_EQ(TestSupport::ReadTestData("tokens/" + name), TestSupport::ReadWholeFile(entry.path()));
    ++compared;
  }
  // More than 20 files must have been compared, so a generator that writes nothing or only a few
  // files cannot pass.
  EXPECT_LT(20, compared);
}

TEST(TokenIssuerTest, EcKeySignsATokenTheLibraryAccepts) {
  // "sts-ec" selects the EC test key; the signature must name ECDSA with SHA-256, and the library
  // must accept the token against its trusted certificates.
  const std::string xml = TestSupport::IssueTestToken(TokenRecord(), "sts-ec");
  EXPECT_NE(std::string::npos, xml.find("Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha256\""));
  EXPECT_NO_THROW(SsoClient::CreateSamlToken(xml, TestSupport::TrustedCertificates()));
}

TEST(TokenIssuerTest, HolderOfKeyWithoutCertificateIsRefused) {
  TokenRecord record;
  // A holder-of-key token needs a confirmation certificate and the default record has none, so
  // issuing must throw invalid_argument.
  record.confirmation = SsoClient::SamlToken::CONFIRM_HOLDER_OF_KEY;
  EXPECT_EQ("Expected the confirmation certificate of a holder-of-key token, found none",
            TamberTest::MessageOf<std::invalid_argument>([&] { TestSupport::IssueTestToken(record); }));
}

TEST(UtcTimeTest, WritesAndReadsInstantsOfEveryYear) {
  // Each row must format to its text and parse back to the same microseconds. Fractions print
  // three digits for whole milliseconds (123000 µs gives ".123") and six otherwise (1 µs gives
  // ".000001"); -1 µs is the last microsecond of 1969.
  const struct {
    const char* name;
    int64_t micros;
    const char* text;
  } rows[] = {
      {"epoch", 0, "1970-01-01T00:00:00.000Z"},
      {"milliseconds", 1811757600123000LL, "2027-05-31T10:00:00.123Z"},
      {"microseconds", 1811757600000001LL, "2027-05-31T10:00:00.000001Z"},
      {"before 1970", -1LL, "1969-12-31T23:59:59.999999Z"},
      {"year 1", -62135596800000000LL, "0001-01-01T00:00:00.000Z"},
      {"year 9999", 253402300799000000LL, "9999-12-31T23:59:59.000Z"},
      {"leap day", 951782400000000LL, "2000-02-29T00:00:00.000Z"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.text, FormatUtcTime(row.micros));
    EXPECT_EQ(boost::optional<int64_t>(row.micros), ParseUtcTime(row.text));
  }
  // An offset is subtracted: 02:00 at +01:00 is 01:00 UTC, 3600 * 1000000 microseconds after the
  // epoch.
  EXPECT_EQ(boost::optional<int64_t>(3600000000LL), ParseUtcTime("1970-01-01T02:00:00+01:00"));
  // Refused: empty text, a date alone, a time with no zone, 29 February of the non-leap 2027, hour
  // 24, a dot with no digits, text after the zone, and year 0.
  for (const char* text : {"", "2027-06-01", "2027-06-01T10:00:00", "2027-02-29T10:00:00Z", "2027-06-01T24:00:00Z",
                           "2027-06-01T10:00:00.Z", "2027-06-01T10:00:00Zjunk", "0000-01-01T00:00:00Z"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(boost::none, ParseUtcTime(text));
  }
}

TEST(Base64Test, DecodesPaddedTextAcrossLinesAndRefusesTheRest) {
  // A line break inside the text is skipped while decoding, and "YWI=" is the padded encoding of
  // "ab".
  EXPECT_EQ(std::vector<unsigned char>({'a', 'b'}), *Base64Decode("Y\nWI="));
  EXPECT_EQ("YWI=", Base64Encode({'a', 'b'}));
  // Refused: missing padding, padding before data, a character outside the alphabet, and padding
  // alone.
  for (const char* text : {"YWI", "YW=I", "Y!I=", "===="}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Base64Decode(text).has_value());
  }
}

}  // namespace
}  // namespace TokenIssuer
