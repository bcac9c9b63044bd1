#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/optional/optional_io.hpp>
#include <functional>

#include "ssoClient/Exceptions.h"
#include "ssoClient/SamlAssertion.h"
#include "ssoClient/SamlConstants.h"
#include "support/TestTokens.h"
#include "tamber/StringUtil.h"

namespace SsoClient {
namespace {

using Tamber::Ref;
using Tamber::System::DateTime;
using Tamber::Xml::Document;
using Tamber::Xml::ElementNode;
using Tamber::Xml::QName;

const std::string kWrapperOpen =
    "<wrapper xmlns:saml='urn:oasis:names:tc:SAML:2.0:assertion' xmlns:ds='http://www.w3.org/2000/09/xmldsig#' "
    "xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
    "xmlns:del='urn:oasis:names:tc:SAML:2.0:conditions:delegation' "
    "xmlns:rsa='http://www.rsa.com/names/2009/12/std-ext/SAML2.0'>";

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// XML fragments parsed under a wrapper that declares the usual prefixes; the iterator starts on
// the fragment's first element. "@CERT@" stands for a valid certificate in base64.
class Fragment {
 public:
  explicit Fragment(const std::string& xml) : _it(nullptr, boost::make_shared<SkipWsAndCommentsFilter>()) {
    const std::string certificate =
        Tamber::StringUtil::Base64Encode(TestSupport::LoadTestKeyPair("client").certificate->GetDer());
    ParseXML(kWrapperOpen + ReplaceAll(xml, "@CERT@", certificate) + "</wrapper>", _document);
    _it = NodeFilterIterator(_document->GetRootElement(), boost::make_shared<SkipWsAndCommentsFilter>()).GetChild();
  }

  NodeFilterIterator& It() { return _it; }
  ElementNode* Element() { return IteratorToElement(_it); }

 private:
  Ref<Document> _document;
  NodeFilterIterator _it;
};

using Reader = std::function<void(NodeFilterIterator&)>;

template <class Record, void (*Parse)(NodeFilterIterator&, Record&)>
Reader ReaderOf() {
  return [](NodeFilterIterator& it) {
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
const Reader kAdvice = ReaderOf<boost::optional<AdviceType>, TryParseAdviceElement>();
const Reader kAttribute = ReaderOf<AttributeType, ParseAttributeElement>();
const Reader kAttributeStatement = ReaderOf<AttributeStatementType, ParseAttributeStatementElement>();
const Reader kHokData = [](NodeFilterIterator& it) {
  SubjectConfirmationType confirmation;
  confirmation.method = SamlToken::CONFIRM_HOLDER_OF_KEY;
  ParseSubjectConfirmationDataElement(it, confirmation);
};
// The attribute check on its own, for the branch no reader reaches.
const Reader kQNamesRequireTypeAndCount = [](NodeFilterIterator& it) {
  RequireElementAttributesQNames(IteratorToElement(it), {QName(Saml::kXsiNs, "type"), LocalName("Count")}, {});
};

const std::string kKeyInfo =
    "<ds:KeyInfo><ds:X509Data><ds:X509Certificate>@CERT@</ds:X509Certificate></ds:X509Data></ds:KeyInfo>";
const std::string kHokClose = "</saml:SubjectConfirmationData>";

const std::string kHokBody = kKeyInfo + kHokClose;
// The core layer names the column where the start tag ends, counted from the wrapper's start.
const std::string kUndefinedPrefix = "<saml:SubjectConfirmationData xsi:type='foo:KeyInfoConfirmationDataType'>";

// Holder-of-key confirmation data, and conditions valid for an hour, around `content`.
std::string Hok(const std::string& content) {
  return "<saml:SubjectConfirmationData xsi:type='saml:KeyInfoConfirmationDataType'>" + content + kHokClose;
}
std::string Conditions(const std::string& content) {
  return "<saml:Conditions NotBefore='2027-06-01T10:00:00Z' NotOnOrAfter='2027-06-01T11:00:00Z'>" + content +
         "</saml:Conditions>";
}
const std::string kAudience = "<saml:AudienceRestriction><saml:Audience>a</saml:Audience></saml:AudienceRestriction>";
const std::string kBearer = "<saml:SubjectConfirmation Method='urn:oasis:names:tc:SAML:2.0:cm:bearer'>";
const std::string kBearerDataXml = "<saml:SubjectConfirmationData NotOnOrAfter='2027-06-01T11:00:00Z'/>";
const std::string kAssertionOpen = "<saml:Assertion Version='2.0' ID='_a' IssueInstant='2027-06-01T10:00:00Z'>";
const std::string kAuthnOpen = "<saml:AuthnStatement AuthnInstant='2027-06-01T10:00:00Z'><saml:AuthnContext>";
const std::string kDelegation = "<saml:Condition xsi:type='del:DelegationRestrictionType'";
const std::string kNotText = "' must only have textual content (but has extra children or is empty).";

// The core layer's message for a failure, to pin how the reader wraps it.
std::string CauseOf(const std::function<void()>& failing) {
  try {
    failing();
  } catch (const Tamber::Exception& e) {
    return e.what();
  }
  return "(no failure)";
}

std::string CertificateCause(const std::string& base64) {
  return CauseOf([base64] {
    const std::vector<unsigned char> bytes = Tamber::StringUtil::Base64Decode(base64);
    Tamber::Ref<const Tamber::Crypto::Certificate> certificate;
    Tamber::Crypto::CreateCertificate(bytes.data(), bytes.size(), certificate);
  });
}

// ---- One row for every refusal the readers name --------------------------------------------

struct RejectedCase {
  const char* name;
  Reader reader;
  std::string xml;
  std::string message;
};

class RejectedFragmentTest : public ::testing::TestWithParam<RejectedCase> {};

TEST_P(RejectedFragmentTest, RaisesParseExceptionWithExactMessage) {
  const RejectedCase& c = GetParam();
  SCOPED_TRACE(c.name);
  Fragment fragment(c.xml);
  try {
    c.reader(fragment.It());
    FAIL() << "accepted: " << c.xml;
  } catch (const ParseException& e) {
    EXPECT_EQ(c.message, e.what());
  }
}

INSTANTIATE_TEST_SUITE_P(
    FailureTable, RejectedFragmentTest,
    ::testing::Values(
        RejectedCase{"element missing", kSubject, Conditions(""), "Expected element 'Subject' not found."},
        RejectedCase{"element in another namespace", kSubject, "<x:Subject xmlns:x='urn:other'/>",
                     "Element 'Subject' has unexpected namespace"},
        RejectedCase{"element without namespace", kIssuer, "<Issuer Format='f'>i</Issuer>",
                     "Element 'Issuer' has unexpected namespace"},
        RejectedCase{"attribute missing, by name", kConditions,
                     "<saml:Conditions NotOnOrAfter='2027-06-01T11:00:00Z'/>",
                     "Node 'Conditions is missing required attribute 'NotBefore'"},
        RejectedCase{"missing attributes named in their order", kAssertion, "<saml:Assertion IssueInstant='x'/>",
                     "Node 'Assertion is missing required attribute 'Version'"},
        RejectedCase{"attribute missing, by QName", kHokData, "<saml:SubjectConfirmationData>" + kKeyInfo + kHokClose,
                     "Node 'SubjectConfirmationData is missing required attribute "
                     "'http://www.w3.org/2001/XMLSchema-instance:type'"},
        RejectedCase{"unqualified attribute missing, by QName", kQNamesRequireTypeAndCount,
                     "<saml:Condition xsi:type='x'/>", "Node 'Condition is missing required attribute 'Count'"},
        RejectedCase{"extra attribute, by name", kIssuer, "<saml:Issuer Format='f' NameQualifier='q'>i</saml:Issuer>",
                     "Unexpected attributes on element 'Issuer'"},
        RejectedCase{"extra attribute, by QName", kHokData,
                     "<saml:SubjectConfirmationData xsi:type='saml:KeyInfoConfirmationDataType' Address='10.0.0.1'>" +
                         kKeyInfo + kHokClose,
                     "Unexpected attribute 'Address' on element 'SubjectConfirmationData'"},
        RejectedCase{"extra qualified attribute, by QName", kHokData,
                     "<saml:SubjectConfirmationData xsi:type='saml:KeyInfoConfirmationDataType' xsi:nil='false'>" +
                         kKeyInfo + kHokClose,
                     "Unexpected attribute 'http://www.w3.org/2001/XMLSchema-instance:nil' on element "
                     "'SubjectConfirmationData'"},
        RejectedCase{"not empty", kBearerData,
                     "<saml:SubjectConfirmationData NotOnOrAfter='2027-06-01T11:00:00Z'>" + kKeyInfo + kHokClose,
                     "Element 'SubjectConfirmationData' must be empty"},
        RejectedCase{"bearer data typed as holder-of-key data", kBearerData, Hok(kKeyInfo),
                     "Element 'SubjectConfirmationData' must be empty"},
        RejectedCase{"text with a child element", kIssuer, "<saml:Issuer Format='f'>i<saml:Extra/></saml:Issuer>",
                     "Element 'Issuer" + kNotText},
        RejectedCase{"empty text", kIssuer, "<saml:Issuer Format='f'/>", "Element 'Issuer" + kNotText},
        RejectedCase{"text and a processing instruction", kNameId, "<saml:NameID Format='f'>a@b<?pi x?></saml:NameID>",
                     "Element 'NameID" + kNotText},
        RejectedCase{"not a date", kConditions,
                     "<saml:Conditions NotBefore='yesterday' NotOnOrAfter='2027-06-01T11:00:00Z'/>",
                     "Conditions/@NotBefore is not a date"},
        RejectedCase{"content after SubjectConfirmation", kSubject,
                     "<saml:Subject><saml:NameID Format='f'>a@b</saml:NameID>" + kBearer + kBearerDataXml +
                         "</saml:SubjectConfirmation><saml:SubjectConfirmation/></saml:Subject>",
                     "Unexpected elements after SubjectConfirmation"},
        RejectedCase{"unknown confirmation method", kConfirmation,
                     "<saml:SubjectConfirmation Method='urn:oasis:names:tc:SAML:2.0:cm:sender-vouches'/>",
                     "Unknown subject confirmation method: 'urn:oasis:names:tc:SAML:2.0:cm:sender-vouches'"},
        RejectedCase{"confirmation method in another case", kConfirmation,
                     "<saml:SubjectConfirmation Method='URN:oasis:names:tc:SAML:2.0:cm:bearer'/>",
                     "Unknown subject confirmation method: 'URN:oasis:names:tc:SAML:2.0:cm:bearer'"},
        RejectedCase{"content after SubjectConfirmationData", kConfirmation,
                     kBearer + kBearerDataXml + "<saml:Extra/></saml:SubjectConfirmation>",
                     "Unexpected elements after SubjectConfirmationData"},
        RejectedCase{"confirmation without data", kConfirmation,
                     kBearer + "<saml:NameID Format='f'>a@b</saml:NameID></saml:SubjectConfirmation>",
                     "Expected element 'SubjectConfirmationData' not found."},
        RejectedCase{
            "holder-of-key data of another type", kHokData,
            "<saml:SubjectConfirmationData xsi:type='saml:SubjectConfirmationDataType'>" + kKeyInfo + kHokClose,
            "Invalid SubjectConfirmationData type: "
            "'urn:oasis:names:tc:SAML:2.0:assertion:SubjectConfirmationDataType'"},
        RejectedCase{"holder-of-key type without prefix and default namespace", kHokData,
                     "<saml:SubjectConfirmationData xsi:type='KeyInfoConfirmationDataType'>" + kKeyInfo + kHokClose,
                     "Invalid SubjectConfirmationData type: 'KeyInfoConfirmationDataType'"},
        RejectedCase{"holder-of-key type with an undefined prefix", kHokData, kUndefinedPrefix + kHokBody,
                     "Element SubjectConfirmationDataat 1," +
                         std::to_string(kWrapperOpen.size() + kUndefinedPrefix.size()) +
                         " uses undefined prefix: `foo'"},
        RejectedCase{"content after KeyInfo", kHokData, Hok(kKeyInfo + "<ds:KeyInfo/>"),
                     "Unexpected elements after SubjectConfirmationData/KeyInfo"},
        RejectedCase{
            "content after X509Certificate", kHokData,
            Hok(ReplaceAll(kKeyInfo, "</ds:X509Data>", "<ds:X509SubjectName>CN=x</ds:X509SubjectName></ds:X509Data>")),
            "Unexpected elements after X509Certificate"},
        RejectedCase{"content after X509Data", kHokData,
                     Hok(ReplaceAll(kKeyInfo, "</ds:KeyInfo>", "<ds:KeyName>k</ds:KeyName></ds:KeyInfo>")),
                     "Unexpected elements after X509Data"},
        RejectedCase{"KeyValue instead of X509Data", kHokData, Hok("<ds:KeyInfo><ds:KeyValue/></ds:KeyInfo>"),
                     "Expected element 'X509Data' not found."},
        RejectedCase{"KeyInfo with an Id", kHokData, Hok(ReplaceAll(kKeyInfo, "<ds:KeyInfo>", "<ds:KeyInfo Id='k'>")),
                     "Unexpected attributes on element 'KeyInfo'"},
        RejectedCase{"certificate not in base64", kHokData, Hok(ReplaceAll(kKeyInfo, "@CERT@", "MIIB*AAA")),
                     "Invalid X509Certificate in SubjectConfirmationData/KeyInfo: " +
                         CauseOf([] { Tamber::StringUtil::Base64Decode("MIIB*AAA"); })},
        RejectedCase{"base64 of no certificate", kHokData, Hok(ReplaceAll(kKeyInfo, "@CERT@", "AAECAwQF")),
                     "Invalid X509Certificate in SubjectConfirmationData/KeyInfo: " + CertificateCause("AAECAwQF")},
        RejectedCase{"duplicate restriction", kConditions, Conditions(kAudience + kAudience),
                     "Unknown or duplicate restriction node under Conditions: AudienceRestriction"},
        RejectedCase{"unknown restriction", kConditions, Conditions("<saml:OneTimeUse/>"),
                     "Unknown or duplicate restriction node under Conditions: OneTimeUse"},
        RejectedCase{"text among restrictions", kConditions, Conditions("text"),
                     "Unknown or duplicate restriction node under Conditions"},
        RejectedCase{"condition of another type", kConditions,
                     Conditions("<saml:Condition xsi:type='rsa:OtherRestrictionType'/>"),
                     "Unknown or duplicate restriction node under Conditions: Condition"},
        RejectedCase{"condition without a type", kConditions, Conditions("<saml:Condition/>"),
                     "Unknown or duplicate restriction node under Conditions: Condition"},
        RejectedCase{"content after AuthnContext", kAuthn,
                     kAuthnOpen + "<saml:AuthnContextClassRef>c</saml:AuthnContextClassRef></saml:AuthnContext>"
                                  "<saml:SubjectLocality/></saml:AuthnStatement>",
                     "Unexpected elements after AuthnContext"},
        RejectedCase{"content after AuthnContextClassRef", kAuthn,
                     kAuthnOpen + "<saml:AuthnContextClassRef>c</saml:AuthnContextClassRef><saml:AuthnContextDeclRef>d"
                                  "</saml:AuthnContextDeclRef></saml:AuthnContext></saml:AuthnStatement>",
                     "Unexpected elements after AuthnContextClassRef"},
        RejectedCase{"signature missing", kAssertion,
                     kAssertionOpen + "<saml:Issuer Format='f'>i</saml:Issuer> <!-- nothing else --> </saml:Assertion>",
                     "Expected element ds:Signature not found"},
        RejectedCase{"text where the signature belongs", kAssertion,
                     kAssertionOpen + "<saml:Issuer Format='f'>i</saml:Issuer>text</saml:Assertion>",
                     "Expected element ds:Signature not found"},
        RejectedCase{"assertion with a schema location", kAssertion,
                     "<saml:Assertion Version='2.0' ID='_a' IssueInstant='2027-06-01T10:00:00Z' "
                     "xsi:schemaLocation='urn:x x.xsd'/>",
                     "Unexpected attributes on element 'Assertion'"},
        RejectedCase{"assertion without ID", kAssertion,
                     "<saml:Assertion Version='2.0' IssueInstant='2027-06-01T10:00:00Z'/>",
                     "Node 'Assertion is missing required attribute 'ID'"},
        RejectedCase{"ID written with a prefix", kAssertion,
                     "<saml:Assertion Version='2.0' saml:ID='_a' IssueInstant='2027-06-01T10:00:00Z'/>",
                     "Node 'Assertion is missing required attribute 'ID'"},
        RejectedCase{"assertion issued at no date", kAssertion,
                     "<saml:Assertion Version='2.0' ID='_a' IssueInstant=' 2027-06-01T10:00:00Z'/>",
                     "Assertion/@IssueInstant is not a date"},
        RejectedCase{"audience restriction without audience", kConditions, Conditions("<saml:AudienceRestriction/>"),
                     "Expected element 'Audience' not found."},
        RejectedCase{
            "proxy restriction with content", kConditions,
            Conditions("<saml:ProxyRestriction Count='1'><saml:Audience>a</saml:Audience></saml:ProxyRestriction>"),
            "Element 'ProxyRestriction' must be empty"},
        RejectedCase{"proxy restriction without count", kConditions, Conditions("<saml:ProxyRestriction/>"),
                     "Node 'ProxyRestriction is missing required attribute 'Count'"},
        RejectedCase{"delegation restriction without delegate", kConditions, Conditions(kDelegation + "/>"),
                     "Expected element 'Delegate' not found."},
        RejectedCase{
            "delegate without NameID", kConditions,
            Conditions(kDelegation + "><del:Delegate DelegationInstant='2027-06-01T10:00:00Z'/></saml:Condition>"),
            "Expected element 'NameID' not found."},
        RejectedCase{
            "delegation restriction with an extra attribute", kConditions,
            Conditions(kDelegation + " Count='1'><del:Delegate DelegationInstant='2027-06-01T10:00:00Z'><saml:NameID "
                                     "Format='f'>a@b</saml:NameID></del:Delegate></saml:Condition>"),
            "Unexpected attribute 'Count' on element 'Condition'"},
        RejectedCase{"renew restriction with an unknown attribute", kConditions,
                     Conditions("<saml:Condition xsi:type='rsa:RenewRestrictionType' Forever='true'/>"),
                     "Unexpected attribute 'Forever' on element 'Condition'"},
        RejectedCase{"advice without RSAAdvice", kAdvice, "<saml:Advice/>", "Expected element 'RSAAdvice' not found."},
        RejectedCase{"RSAAdvice without attribute", kAdvice,
                     "<saml:Advice><rsa:RSAAdvice AdviceSource='s'/></saml:Advice>",
                     "Expected element 'Attribute' not found."},
        RejectedCase{"assertion reference in advice", kAdvice,
                     "<saml:Advice><saml:AssertionIDRef>_x</saml:AssertionIDRef></saml:Advice>",
                     "Expected element 'RSAAdvice' not found."},
        RejectedCase{"attribute without NameFormat", kAttribute, "<saml:Attribute Name='n'/>",
                     "Node 'Attribute is missing required attribute 'NameFormat'"},
        RejectedCase{"attribute value with an element", kAttribute,
                     "<saml:Attribute Name='n' NameFormat='f'><saml:AttributeValue><x/></saml:AttributeValue>"
                     "</saml:Attribute>",
                     "Element 'AttributeValue" + kNotText},
        RejectedCase{"attribute with foreign content", kAttribute,
                     "<saml:Attribute Name='n' NameFormat='f'><saml:EncryptedAttribute/></saml:Attribute>",
                     "Expected element 'AttributeValue' not found."},
        RejectedCase{"attribute statement without attribute", kAttributeStatement, "<saml:AttributeStatement/>",
                     "Expected element 'Attribute' not found."}),
    [](const ::testing::TestParamInfo<RejectedCase>& info) { return "Row" + std::to_string(info.index); });

// ---- Shapes the readers accept -----------------------------------------------------------------

struct AcceptedCase {
  const char* name;
  Reader reader;
  std::string xml;
};

class AcceptedFragmentTest : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedFragmentTest, IsReadToTheEnd) {
  SCOPED_TRACE(GetParam().name);
  Fragment fragment(GetParam().xml);
  EXPECT_NO_THROW(GetParam().reader(fragment.It()));
  EXPECT_TRUE(fragment.It().AtEnd());
}

INSTANTIATE_TEST_SUITE_P(
    Table, AcceptedFragmentTest,
    ::testing::Values(
        AcceptedCase{"namespace declarations are no attributes", kSubject,
                     "<saml:Subject xmlns='urn:default' xmlns:foo='urn:foo'><saml:NameID Format='f'>a@b</saml:NameID>" +
                         kBearer + kBearerDataXml + "</saml:SubjectConfirmation></saml:Subject>"},
        AcceptedCase{"empty element holding blanks and comments", kConditions,
                     Conditions("<saml:ProxyRestriction Count='1'> <!-- c --> \n</saml:ProxyRestriction>")},
        // xsi:type matches by namespace, whatever prefix names it.
        AcceptedCase{"type under another prefix", kHokData,
                     "<saml:SubjectConfirmationData xmlns:s2='urn:oasis:names:tc:SAML:2.0:assertion' "
                     "xsi:type='s2:KeyInfoConfirmationDataType'>" +
                         kHokBody},
        AcceptedCase{"type in the default namespace", kHokData,
                     "<SubjectConfirmationData xmlns='urn:oasis:names:tc:SAML:2.0:assertion' "
                     "xsi:type='KeyInfoConfirmationDataType'>" +
                         ReplaceAll(kHokBody, "saml:", "")},
        AcceptedCase{"xsi under another prefix", kHokData,
                     "<saml:SubjectConfirmationData xmlns:i='http://www.w3.org/2001/XMLSchema-instance' "
                     "i:type='saml:KeyInfoConfirmationDataType'>" +
                         kHokBody}),
    [](const ::testing::TestParamInfo<AcceptedCase>& info) { return "Row" + std::to_string(info.index); });

// ---- Values read from attributes and text ------------------------------------------------------

TEST(TextContentTest, IsUntrimmedWithCommentsBesideItSkippedAndReferencesResolved) {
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
  const std::pair<const char*, boost::optional<bool>> rows[] = {
      {"<e flag='1'/>", true},          {"<e flag='true'/>", true},         {"<e flag='TRUE'/>", true},
      {"<e flag='0'/>", false},         {"<e flag='false'/>", false},       {"<e flag='False'/>", false},
      {"<e flag='yes'/>", boost::none}, {"<e flag=' true'/>", boost::none}, {"<e/>", boost::none}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.first);
    Fragment fragment(row.first);
    bool value = !row.second.value_or(false);
    try {
      GetBoolAttribute(fragment.Element(), "flag", value);
      EXPECT_EQ(row.second, boost::optional<bool>(value));
    } catch (const ParseException& e) {
      EXPECT_EQ(boost::none, row.second);
      EXPECT_STREQ("e/@flag is not a Boolean", e.what());
    }
  }
}

TEST(CountAttributeTest, ReadsNonNegativeSignedIntegersAndLeavesAnAbsentCountAlone) {
  using Count = boost::optional<unsigned long long>;
  const std::pair<const char*, Count> rows[] = {{"0", 0ULL},
                                                {"-0", 0ULL},
                                                {"5", 5ULL},
                                                {"9223372036854775807", 9223372036854775807ULL},
                                                {"-1", boost::none},
                                                {"abc", boost::none},
                                                {"9223372036854775808", boost::none},
                                                {"18446744073709551615", boost::none},
                                                {"", boost::none},
                                                {" 1", boost::none},
                                                {"1.0", boost::none}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.first);
    Fragment fragment(std::string("<e Count='") + row.first + "'/>");
    Count count;
    try {
      GetULongOptionalAttribute(fragment.Element(), "Count", count);
      EXPECT_EQ(row.second, count);
    } catch (const ParseException& e) {
      EXPECT_EQ(boost::none, row.second);
      EXPECT_STREQ("e/@Count is not a non-negative integer.", e.what());
      EXPECT_EQ(boost::none, count);
    }
  }
  Fragment absent("<e/>");
  Count count = 7ULL;
  GetULongOptionalAttribute(absent.Element(), "Count", count);
  EXPECT_EQ(Count(7ULL), count);
}

TEST(ConditionsReaderTest, ReadsTheFourRestrictionsInAnyOrder) {
  const std::string delegation =
      kDelegation +
      "><del:Delegate DelegationInstant='2027-06-01T09:00:00Z'><saml:NameID Format='f'>a@b</saml:NameID>"
      "</del:Delegate><del:Delegate DelegationInstant='2027-06-01T09:30:00Z'><saml:NameID Format='f'>c@d"
      "</saml:NameID><del:Extension/></del:Delegate></saml:Condition>";
  const std::string renew =
      "<saml:Condition xsi:type='rsa:RenewRestrictionType' Count='3' Postdatable='true' RenewExpired='false'/>";
  const std::string proxy = "<saml:ProxyRestriction Count='2'/>";
  const std::string audience =
      "<saml:AudienceRestriction><saml:Audience>a</saml:Audience><saml:Audience>b"
      "</saml:Audience><saml:Audience>a</saml:Audience></saml:AudienceRestriction>";
  for (const std::string& content : {delegation + audience + proxy + renew, renew + proxy + audience + delegation,
                                     proxy + delegation + renew + audience}) {
    SCOPED_TRACE(content);
    Fragment fragment(Conditions(content) + "<next/>");
    ConditionsType conditions;
    ParseConditionsElement(fragment.It(), conditions);
    EXPECT_EQ(DateTime("2027-06-01T10:00:00Z"), conditions.notBefore);
    EXPECT_EQ(DateTime("2027-06-01T11:00:00Z"), conditions.notOnOrAfter);
    ASSERT_TRUE(conditions.delegationRestriction);
    ASSERT_EQ(2u, conditions.delegationRestriction->delegate.size());
    EXPECT_EQ("a@b", conditions.delegationRestriction->delegate[0].nameId.value);
    EXPECT_EQ("c@d", conditions.delegationRestriction->delegate[1].nameId.value);
    EXPECT_EQ(DateTime("2027-06-01T09:30:00Z"), conditions.delegationRestriction->delegate[1].delegationInstant);
    ASSERT_TRUE(conditions.audienceRestriction);
    EXPECT_EQ((std::set<std::string>{"a", "b"}), conditions.audienceRestriction->audience);
    ASSERT_TRUE(conditions.proxyRestriction);
    EXPECT_EQ(boost::optional<unsigned long long>(2ULL), conditions.proxyRestriction->count);
    ASSERT_TRUE(conditions.renewRestriction);
    EXPECT_EQ(boost::optional<unsigned long long>(3ULL), conditions.renewRestriction->count);
    ASSERT_EQ("next", fragment.Element()->GetLocalName());
  }
}

TEST(ConditionsReaderTest, RenewRestrictionWithoutCountLeavesCountUnset) {
  Fragment fragment(Conditions("<saml:Condition xsi:type='rsa:RenewRestrictionType'><any/></saml:Condition>"));
  ConditionsType conditions;
  ParseConditionsElement(fragment.It(), conditions);
  ASSERT_TRUE(conditions.renewRestriction);
  EXPECT_FALSE(conditions.renewRestriction->count);
  EXPECT_FALSE(conditions.delegationRestriction || conditions.audienceRestriction || conditions.proxyRestriction);
}

TEST(AdviceReaderTest, ReadsSourcesAttributesAndValuesInOrder) {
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

TEST(SubjectReaderTest, ReadsNameAndDelegateIdAndBearerData) {
  Fragment fragment("<saml:Subject><saml:NameID Format='fmt'>alice@example.com</saml:NameID>" + kBearer +
                    "<saml:NameID Format='fmt2'>svc@example.com</saml:NameID>" + kBearerDataXml +
                    "</saml:SubjectConfirmation></saml:Subject>");
  SubjectType subject;
  ParseSubjectElement(fragment.It(), subject);
  EXPECT_EQ("fmt", subject.nameId.format);
  EXPECT_EQ("alice@example.com", subject.nameId.value);
  const SubjectConfirmationType& confirmation = subject.subjectConfirmation;
  EXPECT_EQ(SamlToken::CONFIRM_BEARER, confirmation.method);
  ASSERT_TRUE(confirmation.nameId);
  EXPECT_EQ("fmt2", confirmation.nameId->format);
  EXPECT_EQ("svc@example.com", confirmation.nameId->value);
  EXPECT_EQ(DateTime("2027-06-01T11:00:00Z"), confirmation.subjectConfirmationData.notOnOrAfter);
  EXPECT_FALSE(confirmation.subjectConfirmationData.certificate);
}

TEST(SubjectReaderTest, ConfirmationWithoutNameIdClearsTheDelegateId) {
  Fragment fragment(kBearer + kBearerDataXml + "</saml:SubjectConfirmation>");
  SubjectConfirmationType confirmation;
  confirmation.nameId = NameIDType{"f", "v"};
  ParseSubjectConfirmationElement(fragment.It(), confirmation);
  EXPECT_FALSE(confirmation.nameId);
}

TEST(HolderOfKeyDataTest, ReadsTheCertificateAndAllowsNotOnOrAfter) {
  Fragment fragment(
      "<saml:SubjectConfirmationData xsi:type='saml:KeyInfoConfirmationDataType' "
      "NotOnOrAfter='not read'>\n  <ds:KeyInfo><ds:X509Data>\n<ds:X509Certificate>@CERT@"
      "</ds:X509Certificate>\n</ds:X509Data></ds:KeyInfo>" +
      kHokClose);
  SubjectConfirmationType confirmation;
  confirmation.method = SamlToken::CONFIRM_HOLDER_OF_KEY;
  ParseSubjectConfirmationDataElement(fragment.It(), confirmation);
  ASSERT_TRUE(confirmation.subjectConfirmationData.certificate);
  EXPECT_EQ(TestSupport::LoadTestKeyPair("client").certificate->GetDer(),
            confirmation.subjectConfirmationData.certificate->GetDer());
  EXPECT_TRUE(fragment.It().AtEnd());
}

TEST(AuthnStatementReaderTest, ReadsInstantAndClass) {
  Fragment fragment(
      "<saml:AuthnStatement AuthnInstant='2027-06-01T09:59:59.5Z'><saml:AuthnContext>"
      "<saml:AuthnContextClassRef>urn:c</saml:AuthnContextClassRef></saml:AuthnContext>"
      "</saml:AuthnStatement>");
  AuthnStatementType statement;
  ParseAuthnStatementElement(fragment.It(), statement);
  EXPECT_EQ(DateTime("2027-06-01T09:59:59.5Z"), statement.authnInstant);
  EXPECT_EQ("urn:c", statement.authnContext.authnContextClassRef);
}

// ---- Whole assertions: the vectors and one mutation of them per row ----------------------------

SamlAssertionType ReadAssertion(const std::string& xml) {
  Tamber::Ref<Document> document;
  ParseXML(xml, document);
  NodeFilterIterator it(document->GetRootElement(), boost::make_shared<SkipWsAndCommentsFilter>());
  SamlAssertionType assertion;
  ParseSamlAssertionElement(it, assertion);
  EXPECT_TRUE(it.AtEnd());
  return assertion;
}

std::string Replace(const std::string& text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(std::string::npos, at) << from;
  return at == std::string::npos ? text : text.substr(0, at) + to + text.substr(at + from.size());
}

// What the vectors read to is shown through the token's getters (SamlTokenImplTest); these rows
// show the order and the signature coverage the reader enforces on a whole assertion.
struct MutationCase {
  const char* name;
  const char* file;
  std::function<std::string(const std::string&)> mutate;
  const char* message;  // empty: still read
};

class AssertionMutationTest : public ::testing::TestWithParam<MutationCase> {};

TEST_P(AssertionMutationTest, IsReadOrRefusedWithExactMessage) {
  const MutationCase& c = GetParam();
  SCOPED_TRACE(c.name);
  const std::string xml = c.mutate(TestSupport::ReadTestData(std::string("tokens/") + c.file));
  try {
    ReadAssertion(xml);
    EXPECT_STREQ("", c.message);
  } catch (const ParseException& e) {
    EXPECT_STREQ(c.message, e.what());
  }
}

std::string StatementsSwapped(const std::string& token) {
  const auto from = token.find("<saml2:AuthnStatement");
  const std::string end = "</saml2:AuthnStatement>";
  const std::string authn = token.substr(from, token.find(end, from) + end.size() - from);
  return Replace(Replace(token, authn, ""), "</saml2:AttributeStatement>", "</saml2:AttributeStatement>" + authn);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AssertionMutationTest,
    ::testing::Values(MutationCase{"attribute statement before authn statement", "valid-holder-of-key.xml",
                                   StatementsSwapped, "Expected element 'AuthnStatement' not found."},
                      MutationCase{"content after the last statement", "valid-holder-of-key.xml",
                                   [](const std::string& t) {
                                     return Replace(t, "</saml2:AttributeStatement>",
                                                    "</saml2:AttributeStatement><saml2:Statement/>");
                                   },
                                   "Unexpected elements under Assertion"},
                      MutationCase{
                          "empty reference covers the token", "valid-bearer.xml",
                          [](const std::string& t) { return Replace(t, "URI=\"#_bearer-token\"", "URI=\"\""); }, ""}),
    [](const ::testing::TestParamInfo<MutationCase>& info) { return "Row" + std::to_string(info.index); });

}  // namespace
}  // namespace SsoClient
