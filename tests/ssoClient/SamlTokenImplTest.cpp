/*
 * Tests how SAML tokens are created from text or from a DOM element. It covers the validity window
 * against the clock and its tolerance, the checks on version, ID, bearer confirmation and
 * delegation, the empty defaults of a plain bearer token, the preserved text and canonical forms,
 * errors in the trust list and the arguments, concurrent reads, and how a crypto failure during
 * verification is reported. TestSupport issues each token from a TokenRecord, and CreateSamlToken
 * parses it against the trusted certificates. Outcomes are compared as the "Type: message" string
 * that RaisedBy returns, or kAccepted when nothing is raised.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <thread>

#include "ssoClient/Exceptions.h"
#include "ssoClient/SamlTokenImpl.h"
#include "support/FixedClock.h"
#include "support/TestTokens.h"
#include "tamber/TableSupport.h"
#include "tamber/xml/Parser.h"

namespace SsoClient {
namespace {

using Tamber::System::DateTime;
using TokenIssuer::DelegateRecord;
using TokenIssuer::TokenRecord;

// The instant the fixture clock reads; every At() offset is measured from it.
const char kNow[] = "2027-06-01T10:00:00Z";
// Microseconds in a second, the unit of GetUtcTime that At adds to.
const int64_t kSecond = 1000000;
// Stands for the overload without a tolerance, which allows its documented 600 seconds.
const long long kDefaultTolerance = -1;

// Example: At(-600, 1) is 600 seconds before kNow plus one microsecond, that is 599.999999 seconds
// before it.
DateTime At(int64_t offsetSeconds, int64_t extraMicros = 0) {
  return Tamber::System::DateTimeFromUtc(DateTime(kNow).GetUtcTime() + offsetSeconds * kSecond + extraMicros, false);
}

DelegateRecord DelegateAt(const std::string& upn, int64_t offsetSeconds) {
  return DelegateRecord{upn, At(offsetSeconds)};
}

// kDefaultTolerance selects the overload without a tolerance, so that overload's own default is
// what gets tested.
boost::shared_ptr<const SamlToken> Create(const TokenRecord& record, long long tolerance = kDefaultTolerance) {
  const std::string xml = TestSupport::IssueTestToken(record);
  return tolerance == kDefaultTolerance ? CreateSamlToken(xml, TestSupport::TrustedCertificates())
                                        : CreateSamlToken(xml, TestSupport::TrustedCertificates(), tolerance);
}

using TamberTest::RaisedBy;
// The string RaisedBy gives when the lambda returns normally; rows that expect acceptance compare
// against it.
const char kAccepted[] = "no exception";

class SamlTokenImplTest : public ::testing::Test {
 protected:
  // Every test in this fixture sees the clock at kNow, so the window edges built with At() are
  // exact.
  TestSupport::FixedClock _clock{kNow};
};

// ---- The validity window and the caller's clock tolerance, one row per edge ------------------

struct WindowCase {
  const char* name;
  DateTime notBefore;
  DateTime notOnOrAfter;
  // kDefaultTolerance means the overload without a tolerance is used.
  long long tolerance;
  // The expected RaisedBy string: a full exception text, or kAccepted.
  std::string outcome;
};

class ValidityWindowTest : public SamlTokenImplTest, public ::testing::WithParamInterface<WindowCase> {};

// The getters are checked inside the lambda, so a refused row never reads a token, and an accepted
// row also proves that both dates are kept as given.
TEST_P(ValidityWindowTest, IsAcceptedOrRefusedWithExactMessage) {
  const WindowCase& c = GetParam();
  TokenRecord record;
  record.notBefore = c.notBefore;
  record.notOnOrAfter = c.notOnOrAfter;
  EXPECT_EQ(c.outcome, RaisedBy([&] {
              const auto token = Create(record, c.tolerance);
              EXPECT_EQ(c.notBefore, token->GetStartDate());
              EXPECT_EQ(c.notOnOrAfter, token->GetEndDate());
            }));
}

// NotBefore must be strictly less than NotOnOrAfter, so a window whose two ends are equal is
// refused.
const std::string kUnsatisfiable =
    "SsoClient::ParseException: Unsatisfiable token validity conditions: NotBefore must be less than NotOnOrAfter.";
// The refusal names the start date through its ToString form.
std::string StartsLater(const DateTime& at) {
  return "SsoClient::ParseException: Token start date is in the future: " + at.ToString();
}
// The refusal names the expiry date, not the expiry plus the tolerance.
std::string ExpiredAt(const DateTime& at) {
  return "SsoClient::ParseException: The token has expired at: " + at.ToString();
}

// With the 600-second default, a start 601 s ahead is refused and a start 600 s ahead is accepted;
// an expiry 600 s ago is refused and one a microsecond later is accepted, so the end is exclusive.
// The reversed far-future row gets the unsatisfiable message, not the future-start one, so the
// ordering check comes first.
INSTANTIATE_TEST_SUITE_P(
    Edges, ValidityWindowTest,
    ::testing::Values(
        WindowCase{"empty window", At(0), At(0), kDefaultTolerance, kUnsatisfiable},
        WindowCase{"reversed window far in the future", At(900000), At(800000), kDefaultTolerance, kUnsatisfiable},
        WindowCase{"starts 601 s ahead", At(601), At(3600), kDefaultTolerance, StartsLater(At(601))},
        WindowCase{"starts exactly the tolerance ahead", At(600), At(3600), kDefaultTolerance, kAccepted},
        WindowCase{"expiry plus tolerance is now", At(-3600), At(-600), kDefaultTolerance, ExpiredAt(At(-600))},
        WindowCase{"expiry plus tolerance a microsecond ahead", At(-3600), At(-600, 1), kDefaultTolerance, kAccepted},
        WindowCase{"expired within the caller's tolerance", At(-3600), At(-5), 10, kAccepted},
        WindowCase{"expired without tolerance", At(-3600), At(-5), 0, ExpiredAt(At(-5))},
        // One clock reading serves both ends: a one-microsecond window around it holds.
        WindowCase{"one microsecond around the clock", At(0), At(0, 1), 0, kAccepted},
        WindowCase{"huge tolerance, far future", DateTime("9000-01-01T00:00:00Z"), DateTime("9999-01-01T00:00:00Z"),
                   LLONG_MAX, kAccepted},
        WindowCase{"huge tolerance, far past", DateTime("0001-01-01T00:00:00Z"), DateTime("0001-01-02T00:00:00Z"),
                   LLONG_MAX, kAccepted}),
    TamberTest::RowName());

// ---- Other semantic checks, one row per change of a valid token ------------------------------
// (the subject's own NameID refusals are SamlTokenAttributesTest's NameIdTest rows)

struct RecordCase {
  const char* name;
  // Edits the default record, which the kAccepted rows show is valid as it stands.
  std::function<void(TokenRecord&)> change;
  std::string outcome;
};

class RecordCheckTest : public SamlTokenImplTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(RecordCheckTest, IsAcceptedOrRefusedWithExactMessage) {
  TokenRecord record;
  GetParam().change(record);
  // Comparing GetId with record.id shows that an accepted token is the record that was issued.
  EXPECT_EQ(GetParam().outcome, RaisedBy([&] { EXPECT_EQ(record.id, Create(record)->GetId()); }));
}

// A delegation chain of the given UPNs, delegated a minute ago, and the SubjectConfirmation's id.
std::function<void(TokenRecord&)> Delegated(std::vector<std::string> chain, boost::optional<std::string> id,
                                            const char* idFormat = nullptr) {
  // Captures by value, because the returned function runs long after this call; idFormat overrides
  // the format of the SubjectConfirmation id.
  return [=](TokenRecord& r) {
    // Every delegate is dated 60 seconds before kNow.
    for (const std::string& upn : chain) r.delegates.push_back(DelegateAt(upn, -60));
    if (id) r.delegateId = DelegateAt(*id, -60);
    if (idFormat != nullptr) r.delegateId->format = idFormat;
  };
}

const std::string kDelegateMismatch =
    "SsoClient::ParseException: The SubjectConfirmation delegate id does not match the id of the last delegate";

// The version must be exactly "2.0", with no trimming; the ID must start with '_', and "_" alone
// is enough. The delegate id must match the last delegate exactly, in case and in format, and each
// delegate must be a valid UPN.
INSTANTIATE_TEST_SUITE_P(
    Checks, RecordCheckTest,
    ::testing::Values(
        RecordCase{"version 1.1", [](TokenRecord& r) { r.version = "1.1"; },
                   "SsoClient::ParseException: Invalid token version"},
        RecordCase{"version with spaces", [](TokenRecord& r) { r.version = " 2.0 "; },
                   "SsoClient::ParseException: Invalid token version"},
        RecordCase{"ID without underscore", [](TokenRecord& r) { r.id = "a1b2"; },
                   "SsoClient::ParseException: Invalid token ID"},
        RecordCase{"ID of a single underscore", [](TokenRecord& r) { r.id = "_"; }, kAccepted},
        RecordCase{"bearer confirmation ends a second early", [](TokenRecord& r) { r.bearerNotOnOrAfter = At(3599); },
                   "SsoClient::ParseException: Invalid token subject validity"},
        // The issuer writes no bearer validity into a holder-of-key token.
        RecordCase{"holder-of-key token is not held to the bearer validity",
                   [](TokenRecord& r) { (r = TestSupport::HolderOfKeyRecord()).bearerNotOnOrAfter = At(1); },
                   kAccepted},
        RecordCase{"delegate id without restriction", Delegated({}, std::string("svc@example.com")),
                   "SsoClient::ParseException: Token SubjectConfirmation contains delegate id, but no delegation "
                   "restriction is "
                   "present"},
        RecordCase{"delegate id names the first delegate",
                   Delegated({"first@example.com", "last@example.com"}, std::string("first@example.com")),
                   kDelegateMismatch},
        RecordCase{"delegate id in another case", Delegated({"svc@example.com"}, std::string("SVC@example.com")),
                   kDelegateMismatch},
        RecordCase{"delegate id of another format",
                   Delegated({"svc@example.com"}, std::string("svc@example.com"),
                             "urn:oasis:names:tc:SAML:1.1:nameid-format:emailAddress"),
                   kDelegateMismatch},
        RecordCase{"restriction without delegate id", Delegated({"svc@example.com"}, boost::none),
                   "SsoClient::ParseException: Token has delegation restriction, but no delegate id is present in the "
                   "SubjectConfirmation"},
        RecordCase{
            "delegate that is no UPN", Delegated({"svc"}, std::string("svc")),
            "SsoClient::ParseException: Failed to parse the UPN NameID: `svc'; name or domain part is missing."}),
    TamberTest::RowName());

// ---- What a valid token says ---------------------------------------------------------------------

// What a full token gives is read at the other layers: E2eTokenOperationsTest (advice, audience,
// confirmation certificate, solution), CliInspectTest (each fact of a vector, the delegation chain).
TEST_F(SamlTokenImplTest, BearerTokenWithoutAttributesHasNoExtrasAndZeroCountsGrantNothing) {
  TokenRecord zeroCounts;
  // Explicit zero counts must grant no more than the defaults do: the token is neither renewable
  // nor delegable.
  zeroCounts.renewCount = 0;
  zeroCounts.proxyCount = 0;
  // Each getter below is given a container that already holds a stale entry, to show that the
  // getter clears it rather than appending.
  for (const TokenRecord& record : {TokenRecord(), zeroCounts}) {
    const auto token = Create(record);
    EXPECT_EQ(SamlToken::CONFIRM_BEARER, token->GetConfirmationMethod());
    EXPECT_EQ(nullptr, token->GetConfirmationCertificate());
    EXPECT_FALSE(token->IsRenewable());
    EXPECT_FALSE(token->IsDelegable());
    std::set<std::string> audience{"stale"};
    token->GetAudience(audience);
    EXPECT_TRUE(audience.empty());
    // One default-constructed entry stands in for stale content.
    std::vector<Advice> advice(1);
    token->GetAdvice(advice);
    EXPECT_TRUE(advice.empty());
    std::vector<Delegate> chain(1, Delegate{PrincipalId("stale", "entry"), DateTime()});
    token->GetDelegationChain(chain);
    EXPECT_TRUE(chain.empty());
    std::vector<PrincipalId> groups{PrincipalId("stale", "entry")};
    token->GetGroups(groups);
    EXPECT_TRUE(groups.empty());
    // With no name attributes, both parts of the pair are set to empty strings.
    std::pair<std::string, std::string> fullName("x", "y");
    token->GetFullName(fullName);
    EXPECT_EQ(std::make_pair(std::string(), std::string()), fullName);
    EXPECT_FALSE(token->IsSolution());
  }
}

// ---- Text and element forms ----------------------------------------------------------------------

TEST_F(SamlTokenImplTest, ToXmlOfATextTokenIsTheTextAsGiven) {
  TokenRecord record = TestSupport::HolderOfKeyRecord();
  // Indenting adds whitespace that a reserialisation could change.
  record.indent = true;
  // The XML declaration, the comment and the trailing newline around the token show that ToXml
  // returns the input text exactly.
  const std::string xml = "<?xml version=\"1.0\"?>\n<!-- before -->\n" + TestSupport::IssueTestToken(record) + "\n";
  EXPECT_EQ(xml, CreateSamlToken(xml, TestSupport::TrustedCertificates())->ToXml());
}

TEST_F(SamlTokenImplTest, TokenFromAnElementInsideAnAnswerKeepsItsCanonicalForm) {
  TokenRecord record = TestSupport::HolderOfKeyRecord();
  record.indent = true;
  // The token sits inside a WS-Trust response, and its wst prefix is declared only on the outer
  // element.
  const std::string answer =
      "<wst:RequestSecurityTokenResponse xmlns:wst='http://docs.oasis-open.org/ws-sx/ws-trust/200512'>"
      "<wst:RequestedSecurityToken><!-- the token -->" +
      TestSupport::IssueTestToken(record) + "</wst:RequestedSecurityToken></wst:RequestSecurityTokenResponse>";
  Tamber::Ref<Tamber::Xml::Document> document;
  ParseXML(answer, document);
  // Children are found by local name, so the prefixes do not matter.
  Tamber::Xml::ElementNode* assertion = document->GetRootElement()
                                            ->FindChildElementByLocalName("RequestedSecurityToken")
                                            ->FindChildElementByLocalName("Assertion");
  const auto token = CreateSamlTokenFromDom(assertion, TestSupport::TrustedCertificates());
  // The canonical text names the namespace in scope from the answer, and is itself a valid token.
  EXPECT_NE(std::string::npos, token->ToXml().find("xmlns:wst="));
  // Parsing the canonical text on its own yields the same ID, so that text is a complete token.
  EXPECT_EQ(record.id, CreateSamlToken(token->ToXml(), TestSupport::TrustedCertificates())->GetId());

  // The element form checks like the text form.
  record.version = "1.1";
  // The same document is reused; now the assertion is its root element.
  ParseXML(TestSupport::IssueTestToken(record), document);
  EXPECT_EQ("SsoClient::ParseException: Invalid token version", RaisedBy([&] {
              // The overload with an explicit tolerance refuses the bad version as well.
              CreateSamlTokenFromDom(document->GetRootElement(), TestSupport::TrustedCertificates(), 600);
            }));
}

// Trusting just the signer, or a list that also holds another certificate, is accepted. An empty
// list is refused as a signature error; a null certificate or a null element is refused as an
// invalid argument.
TEST_F(SamlTokenImplTest, TrustAndCallerErrors) {
  const std::string xml = TestSupport::IssueTestToken(TokenRecord());
  // The certificate that signs the test tokens, as the first row shows.
  const auto sts = TestSupport::LoadTestCertificate("sts");
  const CertificateList clientAndSts{TestSupport::LoadTestCertificate("client"), sts};
  const std::pair<std::string, std::function<void()>> rows[] = {
      {kAccepted, [&] { CreateSamlToken(xml, sts.get()); }},
      {kAccepted, [&] { CreateSamlToken(xml, clientAndSts); }},
      // Trusting nobody accepts no token, however well signed.
      {"SsoClient::InvalidSignatureException: Signature verification error. No trusted key: no certificate is trusted",
       [&] { CreateSamlToken(xml, CertificateList()); }},
      {"Tamber::InvalidArgumentException: Invalid argument : the trusted certificate must not be null",
       [&] { CreateSamlToken(xml, static_cast<const Tamber::Crypto::Certificate*>(nullptr)); }},
      {"Tamber::InvalidArgumentException: Invalid argument : the token element must not be null",
       [&] { CreateSamlTokenFromDom(nullptr, TestSupport::TrustedCertificates()); }}};
  // Each row's outcome is compared as the full "Type: message" string.
  for (const auto& row : rows) EXPECT_EQ(row.first, RaisedBy(row.second));
}

TEST_F(SamlTokenImplTest, TokensAreSharedAcrossThreads) {
  // The holder-of-key record's subject name is "alice".
  const auto token = Create(TestSupport::HolderOfKeyRecord());
  std::vector<std::thread> readers;
  // Four threads each read the same token 100 times at once.
  for (int i = 0; i < 4; ++i) {
    // The token is captured by reference; every thread is joined before it goes out of scope.
    readers.emplace_back([&token] {
      for (int j = 0; j < 100; ++j) {
        std::vector<PrincipalId> groups;
        token->GetGroups(groups);
        EXPECT_EQ("alice", token->GetSubject().name);
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
}

// A signature whose verification raises what the test gives.
class RaisingSignature : public Tamber::Xml::Security::Signature {
 public:
  // The callback runs on each verification.
  explicit RaisingSignature(std::function<void()> raise) : _raise(std::move(raise)) {}
  const std::vector<Tamber::Ref<Tamber::Xml::Security::Reference>>& GetReferences() const override {
    return _references;
  }
  // The callback is meant to throw, so the true result is returned only if it does not.
  bool Verify(const Tamber::Xml::Security::KeyInfoResolver*, std::vector<Tamber::Xml::ElementNode*>&) const override {
    _raise();
    return true;
  }
  // The remaining overrides only satisfy the interface and return fixed values.
  bool SignsPrefixBinding(const Tamber::Xml::ElementNode*, const std::string&) const override { return true; }
  Tamber::Xml::Security::Reference* AddReference(const std::string&, const std::string&) override { return nullptr; }
  void SetKeyInfo(Tamber::Xml::ElementNode*) override {}
  void Sign(const Tamber::Crypto::PrivateKey*) override {}
  Tamber::Xml::ElementNode* GetElement() const override { return nullptr; }

 private:
  std::function<void()> _raise;
  // Always empty; GetReferences returns it.
  std::vector<Tamber::Ref<Tamber::Xml::Security::Reference>> _references;
};

// A false verdict and the core layer's security refusals are pinned by SamlTokenSecurityTest's
// vectors; its crypto layer's refusals are shown here.
TEST(ValidateSignatureTest, AnUnreadableCertificateIsAnInvalidSignature) {
  // The Ref takes ownership of the new signature.
  Tamber::Ref<Tamber::Xml::Security::Signature> signature(
      new RaisingSignature([] { throw Tamber::Crypto::CryptoException("unreadable certificate"); }));
  // The CryptoException's text is placed after "Signature verification error. " and raised as an
  // InvalidSignatureException; the resolver is null because Verify ignores its arguments.
  EXPECT_EQ("SsoClient::InvalidSignatureException: Signature verification error. unreadable certificate",
            RaisedBy([&] { ValidateSignature(signature.get(), nullptr); }));
}

}  // namespace
}  // namespace SsoClient
