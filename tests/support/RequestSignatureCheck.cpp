/*
 * Checks a SOAP request's signature from its text alone. It parses with network access barred,
 * registers wsu:Id attributes as IDs, walks from the envelope through Header and Security down to
 * ds:Signature, and hands that element with the certificate's DER to the signature verifier. Each
 * earlier failure returns a result that holds only an error text.
 */
#include "support/RequestSignatureCheck.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "SoapRequest.h"
#include "ssoClient/SamlConstants.h"
#include "ssoClient/WireConstants.h"

namespace TestSupport {

namespace Wire = SsoClient::Wire;

RequestSignatureResult VerifyRequestSignature(const std::string& requestXml,
                                              const Tamber::Crypto::Certificate& certificate) {
  RequestSignatureResult result;
  const DevSts::XmlDocument doc(
      xmlReadMemory(requestXml.data(), static_cast<int>(requestXml.size()), nullptr, nullptr, XML_PARSE_NONET));
  if (!doc) {
    result.error = "the request is not well-formed XML";
    return result;
  }
  // Registration comes before verification so that same-document references can resolve to their
  // elements by ID.
  if (!DevSts::RegisterWsuIds(doc.get())) {
    result.error = "a wsu:Id value is used twice";
    return result;
  }
  const xmlNode* header = DevSts::FindChild(xmlDocGetRootElement(doc.get()), "Header", Wire::kSoapEnvelope.uri);
  const xmlNode* security = DevSts::FindChild(header, "Security", Wire::kWsse.uri);
  xmlNode* signature = DevSts::FindChild(security, "Signature", SsoClient::Saml::kDsigNs);
  if (signature == nullptr) {
    result.error = "no ds:Signature in soapenv:Header/wsse:Security";
    return result;
  }
  return DevSts::VerifySignatureElement(signature, certificate.GetDer());
}

}  // namespace TestSupport
