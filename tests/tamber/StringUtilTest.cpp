#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <regex>
#include <set>

#include "tamber/Exception.h"
#include "tamber/StringUtil.h"
#include "tamber/TableSupport.h"

namespace {

using TamberTest::operator<<;
using Tamber::Base64FormatException;
using Tamber::StringUtil::Base64Decode;
using Tamber::StringUtil::Base64Encode;
using TamberTest::MessageOf;

std::vector<unsigned char> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// OpenSSL's encoder as an independent oracle.
std::string OpenSslBase64(const std::vector<unsigned char>& data) {
  std::string text(4 * ((data.size() + 2) / 3) + 1, '\0');
  const int length =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&text[0]), data.data(), static_cast<int>(data.size()));
  text.resize(static_cast<size_t>(length));
  return text;
}

TEST(Base64Test, AgreesWithOpenSslOnEveryLengthUpTo64AndEveryByteValue) {
  std::vector<std::vector<unsigned char>> inputs;
  for (size_t length = 0; length <= 64; ++length) {
    inputs.emplace_back(length);
    for (size_t i = 0; i < length; ++i) inputs.back()[i] = static_cast<unsigned char>(i * 151 + length * 7 + 255);
  }
  inputs.emplace_back(256);
  for (size_t i = 0; i < 256; ++i) inputs.back()[i] = static_cast<unsigned char>(i);
  for (const std::vector<unsigned char>& data : inputs) {
    SCOPED_TRACE(data.size());
    const std::string text = Base64Encode(data);
    EXPECT_EQ(OpenSslBase64(data), text);
    EXPECT_EQ(Tamber::Base64_EncodedLength(data.size()), text.size());
    EXPECT_EQ(data, Base64Decode(text));
  }
}

TEST(Base64Test, SkipsWhitespaceAnywhere) {
  EXPECT_EQ(Bytes("foobar"), Base64Decode("Zm9v\r\nYmFy"));
  EXPECT_EQ(Bytes("foob"), Base64Decode(" Z m\t9v\nYg =\r\n= \n"));
  EXPECT_EQ(Bytes(""), Base64Decode(" \t\r\n"));
}

// Strictness means one encoding per byte string: whatever is accepted re-encodes to the same
// text, whitespace aside.
TEST(Base64Test, AcceptsOnlyCanonicalText) {
  const char alphabet[] = "AQgw/+=\n !";
  std::mt19937 random(4648);
  int accepted = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string text(random() % 13, ' ');
    for (char& c : text) c = alphabet[random() % (sizeof alphabet - 1)];
    std::string significant;
    for (char c : text) {
      if (c != ' ' && c != '\n') significant += c;
    }
    try {
      ASSERT_EQ(significant, Base64Encode(Base64Decode(text))) << text;
      ++accepted;
    } catch (const Base64FormatException&) {
    }
  }
  EXPECT_LT(1000, accepted);
}

struct Refusal {
  const char* name;
  std::string text;
  std::string message;
};

class Base64RefusalTest : public testing::TestWithParam<Refusal> {};

TEST_P(Base64RefusalTest, RaisesFormatExceptionSayingWhatIsWrong) {
  EXPECT_EQ("Invalid base64 text: " + GetParam().message,
            MessageOf<Base64FormatException>([] { Base64Decode(GetParam().text); }));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Base64RefusalTest,
    testing::Values(Refusal{"NUL", std::string("Zm\0v", 4), "unexpected character 0x00 at offset 2"},
                    Refusal{"URL alphabet", "Zm9v-_==", "unexpected character 0x2D at offset 4"},
                    Refusal{"non-ASCII", "Zm9v\xC3\xA9", "unexpected character 0xC3 at offset 4"},
                    Refusal{"vertical tab", "Zm9v\vYmFy", "unexpected character 0x0B at offset 4"},
                    Refusal{"3 characters", "Zg=", "3 characters, not a multiple of 4"},
                    Refusal{"5 characters", "Zm9vY", "5 characters, not a multiple of 4"},
                    Refusal{"5 characters and whitespace", "Zm9v Y\n", "5 characters, not a multiple of 4"},
                    Refusal{"only pads", "====", "misplaced padding at offset 0"},
                    Refusal{"data between pads", "Zm=v", "data after padding at offset 3"},
                    Refusal{"two padded quanta", "Zg==Zg==", "data after padding at offset 4"},
                    Refusal{"pad after a padded quantum", "Zm8=\n=", "data after padding at offset 5"},
                    Refusal{"bits under two pads", "Zh==", "non-zero bits in the padded quantum ending at offset 3"},
                    Refusal{"bits under one pad", "Zm9=", "non-zero bits in the padded quantum ending at offset 3"}),
    TamberTest::RowName());

TEST(Base64Test, EncodesIntoABufferExactlyTheEncodedLengthAndRefusesASmallerOne) {
  EXPECT_THROW(Tamber::Base64_EncodedLength(SIZE_MAX), Tamber::InvalidArgumentException);
  const unsigned char data[] = {'f', 'o', 'o', 'b'};
  char buffer[10];
  std::fill(std::begin(buffer), std::end(buffer), '#');
  EXPECT_EQ(8u, Tamber::Base64_Encode(data, sizeof data, buffer, 8));
  EXPECT_EQ("Zm9vYg==##", std::string(buffer, 10));
  EXPECT_EQ("Invalid argument : Base64 output buffer of 7 characters is too small, 8 needed",
            MessageOf<Tamber::InvalidArgumentException>([&] { Tamber::Base64_Encode(data, sizeof data, buffer, 7); }));
}

TEST(UuidTest, IsAFreshVersion4InLowerCaseOnEveryCall) {
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 5000; ++i) {
    std::vector<std::string> uuids = Tamber::StringUtil::GenerateUuids(2);
    uuids.push_back(Tamber::StringUtil::GenerateUuid());
    for (const std::string& uuid : uuids) {
      ASSERT_TRUE(i >= 100 || std::regex_match(uuid, form)) << uuid;
      ASSERT_TRUE(seen.insert(uuid).second) << uuid;
    }
  }
}

TEST(CaseTest, MapsAsciiLettersOnly) {
  const std::string mixed = "Az@[`{09 \xC3\x84\xC3\xA4 Zz";  // boundaries of A-Z/a-z and UTF-8 "Ää"
  EXPECT_EQ("az@[`{09 \xC3\x84\xC3\xA4 zz", Tamber::StringUtil::ToLower(mixed));
  EXPECT_EQ("AZ@[`{09 \xC3\x84\xC3\xA4 ZZ", Tamber::StringUtil::ToUpper(mixed));
}

}  // namespace
