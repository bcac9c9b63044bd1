// Fuzzes the relying party's entry point: assertion text against a trusted certificate list.
// Every input must end in a token or in one of the documented exceptions; anything else (a crash,
// a leak, a sanitizer report, another exception escaping) is a finding.

#include <cstddef>
#include <cstdint>
#include <string>

#include "ssoClient/Exceptions.h"
#include "ssoClient/SamlToken.h"
#include "support/WholeFile.h"
#include "tamber/Exception.h"
#include "tamber/crypto/Certificate.h"
#include "tamber/system/DateTime.h"
#include "tamber/system/TestClock.h"
#include "tamber/xml/Dom.h"

namespace {

// The seed tokens are valid at this instant, so that inputs near them get past the clock checks.
const char kSeedClock[] = "2027-06-01T10:30:00Z";

const SsoClient::CertificateList& Trusted() {
  static const SsoClient::CertificateList trusted = [] {
    Tamber::Ref<const Tamber::Crypto::Certificate> ca;
    Tamber::Crypto::CreateCertificateFromPem(
        TestSupport::ReadWholeFile(std::string(SSOCLIENT_TEST_DATA_DIR) + "/keys/ca.pem"), ca);
    Tamber::System::Testing::SetTestClock(Tamber::System::DateTime(kSeedClock).GetUtcTime());
    return SsoClient::CertificateList{ca};
  }();
  return trusted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string xml(reinterpret_cast<const char*>(data), size);
  try {
    SsoClient::CreateSamlToken(xml, Trusted());
  } catch (const SsoClient::InvalidTokenException&) {
  } catch (const Tamber::Xml::XMLParseException&) {
  } catch (const Tamber::Base64FormatException&) {  // the confirmation certificate's, passed on
  } catch (const Tamber::Crypto::CryptoException&) {
  }
  return 0;
}
