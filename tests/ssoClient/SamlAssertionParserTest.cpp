/*
 * Tests the SAML assertion readers one element at a time, each on a fragment parsed under a
 * wrapper that declares the saml, ds, xsi, del and rsa prefixes. Fragment owns the parsed document
 * and a ContentIterator placed on the fragment's first element. ReaderOf adapts each reader into a
 * Reader, so one table can drive them all with a fresh record. A parameterised table checks the
 * exact ParseException message of every refusal. Further tests check that accepted shapes are read
 * to the end, and they cover text, Boolean and count attributes, restriction order, advice and
 * attribute values, and whole assertions from test data.
 */
#include <gtest/gtest.h>

#include <boost/algorithm/string/replace.hpp>
#include <boost/optional/optional_io.hpp>
#include <functional>

#include "ssoClient/Exceptions.h"
#include "ssoClient/SamlAssertion.h"
#include "ssoClient/SamlConstants.h"
#include "support/TestTokens.h"
#include "tamber/StringUtil.h"
#include "tamber/TableSupport.h"

namespace SsoClient {
namespace {

using Tamber::Ref;
using Tamber::Xml::Document;
using Tamber::Xml::NodeView;

// Its length enters the column expected in the undefined-prefix row, so changing this text changes
// that expectation.
const std::string kWrapperOpen =
    "<wrapper xmlns:saml='urn:oasis:names:tc:SAML:2.0:assertion' xmlns:ds='http://www.w3.org/2000/09/xmldsig#' "
    "xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
    "xmlns:del='urn:oasis:names:tc:SAML:2.0:conditions:delegation' "
    "xmlns:rsa='http://www.rsa.com/names/2009/12/std-ext/SAML2.0'>";

// XML fragments parsed under a wrapper that declares the usual prefixes; the iterator starts on
// the fragment's first element. "@CERT@" stands for a valid certificate in base64.
class Fragment {
 public:
  // The iterator starts from a null view because no document exists yet, and it is reassigned once
  // parsing succeeds. The test key pair's certificate is loaded and encoded on every construction,
  // whether or not the fragment contains "@CERT@".
  explicit Fragment(const std::string& xml) : _it(NodeView(nullptr)) {
    const std::string certificate =
        Tamber::StringUtil::Base64Encode(TestSupport::LoadTestKeyPair("client").certificate->GetDer());
    ParseXML(kWrapperOpen + boost::replace_all_copy(xml, "@CERT@", certificate) + "</wrapper>", _document);
    _it = ContentIterator(NodeView::Of(_document->GetRootElement())).GetChild();
  }

  // A reference is returned so readers advance the fragment's own iterator, which lets tests check
  // AtEnd afterwards.
  ContentIterator& It() { return _it; }
  NodeView Element() { return _it.GetElement(); }

 private:
  Ref<Document> _document;
  // _document is declared before _it, so the document is destroyed after the iterator that walks
  // its nodes.
  ContentIterator _it;
};

using Reader = std::function<void(ContentIterator&)>;

// Wraps any reader taking (ContentIterator&, Record&) so it reads into a default-constructed
// record that is then discarded. These Readers are used only where a test checks what is raised or
// how far the iterator moves.
template <class Record, void (*Parse)(ContentIterator&, Record&)>
Reader ReaderOf() {
  return [](ContentIterator& it) {
    Record record;
    Parse(it, record);
  };
}

const Reader kSubject = ReaderOf<SubjectType, ParseSubjectElement>();
const Reader kIssuer = ReaderOf<NameIDType, ParseSamlIssuerElement>();
const Reader kNameId = ReaderOf<NameIDType, ParseSubjectNameIdElement>();
const Reader kConditions = ReaderOf<ConditionsType, ParseConditionsElement>();
const Reader kConfirmation = ReaderOf<SubjectConfirmationType, ParseSubjectConfirmationElement>();
const Reader kBearerData = ReaderOf<SubjectConfirmationType, ParseSubjectConfirmationDataElement>();
const Reader kAuthn = ReaderOf<AuthnStatementType, ParseAuthnStatementElement>();
const Reader kAssertion = ReaderOf<SamlAssertionType, ParseSamlAssertionElement>();
// TryParseAdviceElement fills an optional, so its record type is the optional itself.
const Reader kAdvice = ReaderOf<boost::optional<AdviceType>, TryParseAdviceElement>();
const Reader kAttribute = ReaderOf<AttributeType, ParseAttributeElement>();
const Reader kAttributeStatement = ReaderOf<AttributeStatementType, ParseAttributeStatementElement>();
// The method is set to holder-of-key before the data is read, so the KeyInfo and xsi:type rules
// apply. kBearerData keeps the default method, under which the "not empty" row shows the data must
// be empty.
const Reader kHokData = [](ContentIterator& it) {
  SubjectConfirmationType confirmation;
  confirmation.method = SamlToken::CONFIRM_HOLDER_OF_KEY;
  ParseSubjectConfirmationDataElement(it, confirmation);
};
const std::string kKeyInfo =
    "<ds:KeyInfo><ds:X509Data><ds:X509Certificate>@CERT@</ds:X509Certificate></ds:X509Data></ds:KeyInfo>";
const std::string kHokClose = "</saml:SubjectConfirmationData>";
const std::string kHokBody = kKeyInfo + kHokClose;
const std::string kHokType = " xsi:type='saml:KeyInfoConfirmationDataType'";
// The core layer names the column where the start tag ends, counted from the wrapper's start.
const std::string kUndefinedPrefix = "<saml:SubjectConfirmationData xsi:type='foo:KeyInfoConfirmationDataType'>";

// Confirmation data with `attributes` around a valid KeyInfo; holder-of-key data around `content`.
std::string HokData(const std::string& attributes) {
  // `attributes` are written into the still-open start tag, followed by a valid KeyInfo and the
  // closing tag.
  return "<saml:SubjectConfirmationData" + attributes + ">" + kHokBody;
}
// The xsi:type is fixed to the accepted type, so only `content` varies.
std::string Hok(const std::string& content) {
  return "<saml:SubjectConfirmationData" + kHokType + ">" + content + kHokClose;
}
// Conditions valid for an hour around `content`.
std::string Conditions(const std::string& content) {
  // The window runs from 10:00 to 11:00 on one day, so both dates parse.
  return "<saml:Conditions NotBefore='2027-06-01T10:00:00Z' NotOnOrAfter='2027-06-01T11:00:00Z'>" + content +
         "</saml:Conditions>";
}
const std::string kAudience = "<saml:AudienceRestriction><saml:Audience>a</saml:Audience></saml:AudienceRestriction>";
const std::string kBearer = "<saml:SubjectConfirmation Method='urn:oasis:names:tc:SAML:2.0:cm:bearer'>";
const std::string kBearerDataXml = "<saml:SubjectConfirmationData NotOnOrAfter='2027-06-01T11:00:00Z'/>";
const std::string kNameIdXml = "<saml:NameID Format='f'>a@b</saml:NameID>";
const std::string kIssuerXml = "<saml:Issuer Format='f'>i</saml:Issuer>";
const std::string kAssertionOpen = "<saml:Assertion Version='2.0' ID='_a' IssueInstant='2027-06-01T10:00:00Z'>";
const std::string kAuthnOpen = "<saml:AuthnStatement AuthnInstant='2027-06-01T10:00:00Z'><saml:AuthnContext>";
const std::string kClassRef = "<saml:AuthnContextClassRef>c</saml:AuthnContextClassRef>";
const std::string kDelegation = "<saml:Condition xsi:type='del:DelegationRestrictionType'";
const std::string kDelegate = "<del:Delegate DelegationInstant='2027-06-01T10:00:00Z'>";
// This text closes the quote opened after the element name, as in "Element 'Issuer" followed by
// this text.
const std::string kNotText = "' must only have textual content (but has extra children or is empty).";
const std::string kUnknownRestriction = "Unknown or duplicate restriction node under Conditions";
const std::string kBadHokType = "Invalid SubjectConfirmationData type: '";

// An empty assertion whose start tag has `from` replaced by `to`.
std::string Assertion(const std::string& from, const std::string& to) {
  // Each target string occurs once in kAssertionOpen. For example, replacing "Instant='" with
  // "Instant=' " puts a blank before the date, which is then refused.
  return boost::replace_all_copy(kAssertionOpen, from, to) + "</saml:Assertion>";
}

std::string Missing(const std::string& node, const std::string& attribute) {
  return "Node '" + node + " is missing required attribute '" + attribute + "'";
}
std::string NotFound(const std::string& element) { return "Expected element '" + element + "' not found."; }
std::string After(const std::string& element) { return "Unexpected elements after " + element; }

// The class and message of what the core layer raises for a certificate `base64` it cannot read.
std::string CertificateFailure(const std::string& base64) {
  // The expected class and message come from calling the core layer directly on the same base64,
  // so the test shows pass-through without spelling either out.
  return TamberTest::RaisedBy([base64] {
    Tamber::Ref<const Tamber::Crypto::Certificate> certificate;
    Tamber::Crypto::CreatePeerCertificateFromBase64(base64.data(), base64.size(), certificate);
  });
}

// ---- One row for every refusal the readers name --------------------------------------------

struct RejectedCase {
  const char* name;
  Reader reader;
  std::string xml;
  std::string message;
};
using TamberTest::operator<<;

class RejectedFragmentTest : public ::testing::TestWithParam<RejectedCase> {};

TEST_P(RejectedFragmentTest, RaisesParseExceptionWithExactMessage) {
  Fragment fragment(GetParam().xml);
  // Only a ParseException's message is captured here, so a refusal of another class cannot match
  // the expected text.
  EXPECT_EQ(GetParam().message, TamberTest::MessageOf<ParseException>([&] { GetParam().reader(fragment.It()); }));
}

using R = RejectedCase;
// In "attribute missing by name", No:Before is a prefixed look-alike, not NotBefore. The
// undefined-prefix column is the wrapper's length plus the start tag's length. Duplicate, unknown
// and text restrictions share one message, and the offending node's local name is appended when
// there is one.
INSTANTIATE_TEST_SUITE_P(
    FailureTable, RejectedFragmentTest,
    ::testing::Values(
        R{"element missing", kSubject, Conditions(""), NotFound("Subject")},
        R{"element in another namespace", kSubject, "<x:Subject xmlns:x='urn:other'/>",
          "Element 'Subject' has unexpected namespace"},
        R{"element without namespace", kIssuer, "<Issuer Format='f'>i</Issuer>",
          "Element 'Issuer' has unexpected namespace"},
        R{"attribute missing by name, a look-alike present", kConditions,
          "<saml:Conditions xmlns:No='urn:x' No:Before='2027-06-01T10:00:00Z' NotOnOrAfter='2027-06-01T11:00:00Z'/>",
          Missing("Conditions", "NotBefore")},
        R{"attribute missing by QName", kHokData, HokData(""),
          Missing("SubjectConfirmationData", "http://www.w3.org/2001/XMLSchema-instance:type")},
        R{"extra attribute by name", kIssuer, "<saml:Issuer Format='f' NameQualifier='q'>i</saml:Issuer>",
          "Unexpected attributes on element 'Issuer'"},
        R{"extra attribute by QName", kHokData, HokData(kHokType + " Address='10.0.0.1'"),
          "Unexpected attribute 'Address' on element 'SubjectConfirmationData'"},
        R{"extra qualified attribute by QName", kHokData, HokData(kHokType + " xsi:nil='false'"),
          "Unexpected attribute 'http://www.w3.org/2001/XMLSchema-instance:nil' on element 'SubjectConfirmationData'"},
        R{"not empty", kBearerData, HokData(" NotOnOrAfter='2027-06-01T11:00:00Z'"),
          "Element 'SubjectConfirmationData' must be empty"},
        R{"empty text", kIssuer, "<saml:Issuer Format='f'/>", "Element 'Issuer" + kNotText},
        R{"text and a processing instruction", kNameId, "<saml:NameID Format='f'>a@b<?pi x?></saml:NameID>",
          "Element 'NameID" + kNotText},
        R{"not a date", kConditions, "<saml:Conditions NotBefore='yesterday' NotOnOrAfter='2027-06-01T11:00:00Z'/>",
          "Conditions/@NotBefore is not a date"},
        R{"content after SubjectConfirmation", kSubject,
          "<saml:Subject>" + kNameIdXml + kBearer + kBearerDataXml +
              "</saml:SubjectConfirmation><saml:SubjectConfirmation/></saml:Subject>",
          After("SubjectConfirmation")},
        R{"unknown confirmation method", kConfirmation,
          "<saml:SubjectConfirmation Method='urn:oasis:names:tc:SAML:2.0:cm:sender-vouches'/>",
          "Unknown subject confirmation method: 'urn:oasis:names:tc:SAML:2.0:cm:sender-vouches'"},
        R{"confirmation method in another case", kConfirmation,
          "<saml:SubjectConfirmation Method='URN:oasis:names:tc:SAML:2.0:cm:bearer'/>",
          "Unknown subject confirmation method: 'URN:oasis:names:tc:SAML:2.0:cm:bearer'"},
        R{"content after SubjectConfirmationData", kConfirmation,
          kBearer + kBearerDataXml + "<saml:Extra/></saml:SubjectConfirmation>", After("SubjectConfirmationData")},
        R{"confirmation without data", kConfirmation, kBearer + kNameIdXml + "</saml:SubjectConfirmation>",
          NotFound("SubjectConfirmationData")},
        R{"holder-of-key data of another type", kHokData, HokData(" xsi:type='saml:SubjectConfirmationDataType'"),
          kBadHokType + "urn:oasis:names:tc:SAML:2.0:assertion:SubjectConfirmationDataType'"},
        R{"holder-of-key type without prefix and default namespace", kHokData,
          HokData(" xsi:type='KeyInfoConfirmationDataType'"), kBadHokType + "KeyInfoConfirmationDataType'"},
        R{"holder-of-key type with an undefined prefix", kHokData, kUndefinedPrefix + kHokBody,
          "Element SubjectConfirmationDataat 1," + std::to_string(kWrapperOpen.size() + kUndefinedPrefix.size()) +
              " uses undefined prefix: `foo'"},
        R{"content after KeyInfo", kHokData, Hok(kKeyInfo + "<ds:KeyInfo/>"), After("SubjectConfirmationData/KeyInfo")},
        R{"content after X509Certificate", kHokData,
          Hok(boost::replace_all_copy(kKeyInfo, "</ds:X509Data>",
                                      "<ds:X509SubjectName>CN=x</ds:X509SubjectName></ds:X509Data>")),
          After("X509Certificate")},
        R{"content after X509Data", kHokData,
          Hok(boost::replace_all_copy(kKeyInfo, "</ds:KeyInfo>", "<ds:KeyName>k</ds:KeyName></ds:KeyInfo>")),
          After("X509Data")},
        R{"KeyValue instead of X509Data", kHokData, Hok("<ds:KeyInfo><ds:KeyValue/></ds:KeyInfo>"),
          NotFound("X509Data")},
        R{"KeyInfo with an Id", kHokData, Hok(boost::replace_all_copy(kKeyInfo, "<ds:KeyInfo>", "<ds:KeyInfo Id='k'>")),
          "Unexpected attributes on element 'KeyInfo'"},
        R{"duplicate restriction", kConditions, Conditions(kAudience + kAudience),
          kUnknownRestriction + ": AudienceRestriction"},
        R{"unknown restriction", kConditions, Conditions("<saml:OneTimeUse/>"), kUnknownRestriction + ": OneTimeUse"},
        R{"text among restrictions", kConditions, Conditions("text"), kUnknownRestriction},
        R{"condition of another type", kConditions, Conditions("<saml:Condition xsi:type='rsa:OtherRestrictionType'/>"),
          kUnknownRestriction + ": Condition"},
        R{"condition without a type", kConditions, Conditions("<saml:Condition/>"),
          kUnknownRestriction + ": Condition"},
        R{"content after AuthnContext", kAuthn,
          kAuthnOpen + kClassRef + "</saml:AuthnContext><saml:SubjectLocality/></saml:AuthnStatement>",
          After("AuthnContext")},
        R{"content after AuthnContextClassRef", kAuthn,
          kAuthnOpen + kClassRef +
              "<saml:AuthnContextDeclRef>d</saml:AuthnContextDeclRef></saml:AuthnContext></saml:AuthnStatement>",
          After("AuthnContextClassRef")},
        R{"signature missing", kAssertion, kAssertionOpen + kIssuerXml + " <!-- nothing else --> </saml:Assertion>",
          "Expected element ds:Signature not found"},
        R{"text where the signature belongs", kAssertion, kAssertionOpen + kIssuerXml + "text</saml:Assertion>",
          "Expected element ds:Signature not found"},
        R{"assertion with a schema location", kAssertion, Assertion(">", " xsi:schemaLocation='urn:x x.xsd'>"),
          "Unexpected attributes on element 'Assertion'"},
        R{"ID written with a prefix", kAssertion, Assertion(" ID=", " saml:ID="), Missing("Assertion", "ID")},
        R{"assertion issued at no date", kAssertion, Assertion("Instant='", "Instant=' "),
          "Assertion/@IssueInstant is not a date"},
        R{"audience restriction without audience", kConditions, Conditions("<saml:AudienceRestriction/>"),
          NotFound("Audience")},
        R{"proxy restriction with content", kConditions,
          Conditions("<saml:ProxyRestriction Count='1'><saml:Audience>a</saml:Audience></saml:ProxyRestriction>"),
          "Element 'ProxyRestriction' must be empty"},
        R{"proxy restriction without count", kConditions, Conditions("<saml:ProxyRestriction/>"),
          Missing("ProxyRestriction", "Count")},
        R{"delegation restriction without delegate", kConditions, Conditions(kDelegation + "/>"), NotFound("Delegate")},
        R{"delegate without NameID", kConditions,
          Conditions(kDelegation + ">" + boost::replace_all_copy(kDelegate, ">", "/>") + "</saml:Condition>"),
          NotFound("NameID")},
        R{"delegation restriction with an extra attribute", kConditions,
          Conditions(kDelegation + " Count='1'>" + kDelegate + kNameIdXml + "</del:Delegate></saml:Condition>"),
          "Unexpected attribute 'Count' on element 'Condition'"},
        R{"renew restriction with an unknown attribute", kConditions,
          Conditions("<saml:Condition xsi:type='rsa:RenewRestrictionType' Forever='true'/>"),
          "Unexpected attribute 'Forever' on element 'Condition'"},
        R{"RSAAdvice without attribute", kAdvice, "<saml:Advice><rsa:RSAAdvice AdviceSource='s'/></saml:Advice>",
          NotFound("Attribute")},
        R{"assertion reference in advice", kAdvice,
          "<saml:Advice><saml:AssertionIDRef>_x</saml:AssertionIDRef></saml:Advice>", NotFound("RSAAdvice")},
        R{"attribute without NameFormat", kAttribute, "<saml:Attribute Name='n'/>", Missing("Attribute", "NameFormat")},
        R{"attribute value with an element", kAttribute,
          "<saml:Attribute Name='n' NameFormat='f'><saml:AttributeValue><x/></saml:AttributeValue></saml:Attribute>",
          "Element 'AttributeValue" + kNotText},
        R{"attribute with foreign content", kAttribute,
          "<saml:Attribute Name='n' NameFormat='f'><saml:EncryptedAttribute/></saml:Attribute>",
          NotFound("AttributeValue")},
        R{"attribute statement without attribute", kAttributeStatement, "<saml:AttributeStatement/>",
          NotFound("Attribute")}),
    TamberTest::RowName());

// The certificate of holder-of-key data is decoded and read by the core layer, whose failures
// reach the caller as it raises them.
TEST(ConfirmationCertificateTest, FailuresPassThroughFromTheCoreLayer) {
  // These are three inputs the certificate code refuses. Each one is compared against
  // CertificateFailure for the same text.
  const std::string oversized = Tamber::StringUtil::Base64Encode(std::vector<unsigned char>(8193, 0x30));
  for (const std::string& base64 : {std::string("MIIB*AAA"), std::string("AAECAwQF"), oversized}) {
    // Only the first eight characters are traced, so the long input stays readable in failure
    // output.
    SCOPED_TRACE(base64.substr(0, 8));
    Fragment fragment(Hok(boost::replace_all_copy(kKeyInfo, "@CERT@", base64)));
    EXPECT_EQ(CertificateFailure(base64), TamberTest::RaisedBy([&] { kHokData(fragment.It()); }));
  }
}

// ---- Shapes the readers accept -----------------------------------------------------------------

TEST(AcceptedFragmentTest, IsReadToTheEnd) {
  // Each row must parse without an exception and leave the iterator at the fragment's end. This
  // shows the reader consumed the whole element and nothing after it.
  const struct {
    const char* name;
    Reader reader;
    std::string xml;
  } rows[] = {
      {"namespace declarations are no attributes", kSubject,
       "<saml:Subject xmlns='urn:default' xmlns:foo='urn:foo'>" + kNameIdXml + kBearer + kBearerDataXml +
           "</saml:SubjectConfirmation></saml:Subject>"},
      {"empty element holding blanks and comments", kConditions,
       Conditions("<saml:ProxyRestriction Count='1'> <!-- c --> \n</saml:ProxyRestriction>")},
      {"renew restriction with content and no count", kConditions,
       Conditions("<saml:Condition xsi:type='rsa:RenewRestrictionType'><any/></saml:Condition>")},
      {"holder-of-key data with NotOnOrAfter", kHokData, HokData(kHokType + " NotOnOrAfter='not read'")},
      {"authn statement", kAuthn, kAuthnOpen + kClassRef + "</saml:AuthnContext></saml:AuthnStatement>"},
      // xsi:type matches by namespace, whatever prefix names it.
      {"type under another prefix", kHokData,
       HokData(" xmlns:s2='urn:oasis:names:tc:SAML:2.0:assertion' xsi:type='s2:KeyInfoConfirmationDataType'")},
      {"type in the default namespace", kHokData,
       "<SubjectConfirmationData xmlns='urn:oasis:names:tc:SAML:2.0:assertion' "
       "xsi:type='KeyInfoConfirmationDataType'>" +
           boost::replace_all_copy(kHokBody, "saml:", "")},
      {"xsi under another prefix", kHokData,
       HokData(" xmlns:i='http://www.w3.org/2001/XMLSchema-instance' i:type='saml:KeyInfoConfirmationDataType'")}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Fragment fragment(row.xml);
    EXPECT_NO_THROW(row.reader(fragment.It()));
    EXPECT_TRUE(fragment.It().AtEnd());
  }
}

// ---- Values read from attributes and text ------------------------------------------------------

TEST(TextContentTest, IsUntrimmedWithCommentsBesideItSkippedAndReferencesResolved) {
  // A comment before the text is skipped while blanks are kept. Entity and character references
  // are resolved in the value.
  const std::pair<const char*, const char*> rows[] = {{"<!-- c --> a b ", " a b "}, {"a&amp;b&#x43;", "a&bC"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.first);
    Fragment fragment(std::string("<saml:Issuer Format='f'>") + row.first + "</saml:Issuer>");
    NameIDType issuer;
    ParseSamlIssuerElement(fragment.It(), issuer);
    EXPECT_EQ(row.second, issuer.value);
  }
}

TEST(BoolAttributeTest, ReadsBooleanWordsAndRejectsTheRest) {
  // Words are accepted whatever their case. "yes", a value with a leading blank, and a missing
  // attribute all raise the same message. Each read starts from the opposite value, so the test
  // sees that it was written.
  const std::pair<const char*, bool> read[] = {{"1", true},  {"true", true},   {"TRUE", true},
                                               {"0", false}, {"false", false}, {"False", false}};
  for (const auto& row : read) {
    SCOPED_TRACE(row.first);
    Fragment fragment(std::string("<e flag='") + row.first + "'/>");
    bool value = !row.second;
    GetBoolAttribute(fragment.Element(), "flag", value);
    EXPECT_EQ(row.second, value);
  }
  for (const char* refused : {"<e flag='yes'/>", "<e flag=' true'/>", "<e/>"}) {
    Fragment fragment(refused);
    bool value = false;
    EXPECT_EQ("e/@flag is not a Boolean",
              TamberTest::MessageOf<ParseException>([&] { GetBoolAttribute(fragment.Element(), "flag", value); }));
  }
}

TEST(CountAttributeTest, ReadsNonNegativeSignedIntegersAndLeavesAnAbsentCountAlone) {
  using Count = boost::optional<unsigned long long>;
  // `read` returns "no exception" or the refusal's message and leaves any value in `count` for the
  // caller to check.
  const auto read = [](const std::string& element, Count& count) {
    Fragment fragment(element);
    return TamberTest::MessageOf<ParseException>(
        [&] { GetULongOptionalAttribute(fragment.Element(), "Count", count); });
  };
  // The largest value accepted is the largest signed 64-bit integer, and "-0" reads as zero.
  const std::pair<const char*, unsigned long long> counts[] = {
      {"0", 0}, {"-0", 0}, {"5", 5}, {"9223372036854775807", 9223372036854775807ULL}};
  for (const auto& row : counts) {
    Count count;
    EXPECT_EQ("no exception", read(std::string("<e Count='") + row.first + "'/>", count));
    EXPECT_EQ(Count(row.second), count);
  }
  // Values refused include one past that limit, the unsigned maximum, an empty text, a leading
  // blank and a decimal point. On each refusal `count` stays empty.
  for (const char* refused : {"-1", "abc", "9223372036854775808", "18446744073709551615", "", " 1", "1.0"}) {
    Count count;
    EXPECT_EQ("e/@Count is not a non-negative integer.", read(std::string("<e Count='") + refused + "'/>", count));
    EXPECT_EQ(boost::none, count);
  }
  // A missing attribute raises nothing and keeps the value that was already there.
  Count count = 7ULL;
  read("<e/>", count);
  EXPECT_EQ(Count(7ULL), count);
}

// What the restrictions read to is shown through the token's getters (SamlTokenImplTest).
TEST(ConditionsReaderTest, ReadsTheFourRestrictionsInAnyOrder) {
  const std::string delegation =
      kDelegation + ">" + kDelegate + kNameIdXml + "<del:Extension/></del:Delegate></saml:Condition>";
  const std::string renew =
      "<saml:Condition xsi:type='rsa:RenewRestrictionType' Count='3' Postdatable='true' RenewExpired='false'/>";
  const std::string proxy = "<saml:ProxyRestriction Count='2'/>";
  // The four restrictions appear in three orders. The delegation carries an extra Extension after
  // its NameID, which is accepted.
  for (const std::string& content : {delegation + kAudience + proxy + renew, renew + proxy + kAudience + delegation,
                                     proxy + delegation + renew + kAudience}) {
    SCOPED_TRACE(content);
    Fragment fragment(Conditions(content) + "<next/>");
    ConditionsType conditions;
    ParseConditionsElement(fragment.It(), conditions);
    EXPECT_TRUE(conditions.delegationRestriction && conditions.audienceRestriction && conditions.proxyRestriction &&
                conditions.renewRestriction);
    // The trailing <next/> shows that the reader stops right after Conditions and leaves the
    // iterator on the following sibling.
    EXPECT_EQ("next", fragment.Element().GetLocalName());
  }
}

TEST(AdviceReaderTest, ReadsSourcesAttributesAndValuesInOrder) {
  // FriendlyName is not kept in advice attributes. An attribute with no values reads as an empty
  // list, and an empty AttributeValue reads as one empty string.
  Fragment fragment(
      "<saml:Advice><rsa:RSAAdvice AdviceSource='s1'>"
      "<saml:Attribute Name='n1' NameFormat='f' FriendlyName='dropped'><saml:AttributeValue>v1</saml:AttributeValue>"
      "<saml:AttributeValue>v2</saml:AttributeValue></saml:Attribute><saml:Attribute Name='n2' NameFormat='f'/>"
      "</rsa:RSAAdvice><rsa:RSAAdvice AdviceSource='s2'><saml:Attribute Name='n3' NameFormat='f'>"
      "<saml:AttributeValue/></saml:Attribute></rsa:RSAAdvice></saml:Advice>");
  boost::optional<AdviceType> advice;
  TryParseAdviceElement(fragment.It(), advice);
  ASSERT_TRUE(advice);
  ASSERT_EQ(2u, advice->advice.size());
  EXPECT_EQ("s1", advice->advice[0].source);
  ASSERT_EQ(2u, advice->advice[0].attributes.size());
  EXPECT_EQ("n1", advice->advice[0].attributes[0].name);
  EXPECT_EQ((std::vector<std::string>{"v1", "v2"}), advice->advice[0].attributes[0].values);
  EXPECT_TRUE(advice->advice[0].attributes[1].values.empty());
  EXPECT_EQ("s2", advice->advice[1].source);
  EXPECT_EQ((std::vector<std::string>{""}), advice->advice[1].attributes[0].values);
  EXPECT_TRUE(fragment.It().AtEnd());
}

TEST(AttributeReaderTest, CopiesNamesAndReadsValuesAsSigned) {
  // xsi:type on a value is ignored. Blank, empty and comment-only values are kept, and text on
  // both sides of a comment is joined, giving " two ".
  Fragment fragment(
      "<saml:Attribute Name='n' NameFormat='f' FriendlyName='friend'>"
      "<saml:AttributeValue xsi:type='xs:string' xmlns:xs='http://www.w3.org/2001/XMLSchema'>one</saml:AttributeValue>"
      "<saml:AttributeValue> \n\t</saml:AttributeValue><saml:AttributeValue/>"
      "<saml:AttributeValue><!-- c --></saml:AttributeValue>"
      "<saml:AttributeValue> two<!-- c --> </saml:AttributeValue></saml:Attribute>");
  AttributeType attribute;
  ParseAttributeElement(fragment.It(), attribute);
  EXPECT_EQ("n", attribute.name);
  EXPECT_EQ("f", attribute.nameFormat);
  EXPECT_EQ("friend", attribute.friendlyName);
  // Blank values and text split by comments read as the characters that were signed.
  EXPECT_EQ((std::vector<std::string>{"one", " \n\t", "", "", " two "}), attribute.attributeValue);
}

TEST(SubjectReaderTest, ConfirmationWithoutNameIdClearsTheDelegateId) {
  Fragment fragment(kBearer + kBearerDataXml + "</saml:SubjectConfirmation>");
  SubjectConfirmationType confirmation;
  // The preset NameID shows that reading a confirmation without one resets it to none rather than
  // keeping the old value.
  confirmation.nameId = NameIDType{"f", "v"};
  ParseSubjectConfirmationElement(fragment.It(), confirmation);
  EXPECT_FALSE(confirmation.nameId);
}

// ---- Whole assertions: the vectors and one mutation of them per row ----------------------------

// The reader's verdict on a whole assertion: "no exception", or the message of its refusal.
std::string ReadAssertion(const std::string& xml) {
  Tamber::Ref<Document> document;
  ParseXML(xml, document);
  ContentIterator it(NodeView::Of(document->GetRootElement()));
  SamlAssertionType assertion;
  // AtEnd is checked only when reading succeeds, and then the message is "no exception".
  return TamberTest::MessageOf<ParseException>([&] {
    ParseSamlAssertionElement(it, assertion);
    EXPECT_TRUE(it.AtEnd());
  });
}

// What the vectors read to is shown through the token's getters (SamlTokenImplTest); these show
// the order and the signature coverage the reader enforces on a whole assertion.
TEST(AssertionReaderTest, EnforcesTheStatementOrderAndAcceptsAnEmptyReference) {
  const std::string token = TestSupport::ReadTestData("tokens/valid-holder-of-key.xml");
  const std::string attributesEnd = "</saml2:AttributeStatement>";
  const std::string authnEnd = "</saml2:AuthnStatement>";
  // `authn` is the whole AuthnStatement, from its start tag through its end tag.
  const auto from = token.find("<saml2:AuthnStatement");
  const std::string authn = token.substr(from, token.find(authnEnd, from) + authnEnd.size() - from);
  // Moving AuthnStatement after AttributeStatement makes the reader miss it where it expects it,
  // which shows the order is enforced.
  EXPECT_EQ("Expected element 'AuthnStatement' not found.",
            ReadAssertion(boost::replace_all_copy(boost::replace_all_copy(token, authn, ""), attributesEnd,
                                                  attributesEnd + authn)));
  // A statement added after the last expected one is refused as extra content.
  EXPECT_EQ("Unexpected elements under Assertion",
            ReadAssertion(boost::replace_all_copy(token, attributesEnd, attributesEnd + "<saml2:Statement/>")));
  const std::string bearer = TestSupport::ReadTestData("tokens/valid-bearer.xml");
  // The bearer token still reads when its reference URI is emptied.
  EXPECT_EQ("no exception", ReadAssertion(boost::replace_all_copy(bearer, "URI=\"#_bearer-token\"", "URI=\"\"")));
}

}  // namespace
}  // namespace SsoClient
