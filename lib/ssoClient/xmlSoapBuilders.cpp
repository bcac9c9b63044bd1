/*
 * Assembles the SOAP envelope around a header builder and a body builder, and signs the finished
 * tree. XMLSignedSoapBuilder first builds a fresh envelope, then SignSoapMessage finds Body,
 * Header, wsse:Security and the optional wsu:Timestamp by qualified name. It gives each one a
 * wsu:Id, references them with SHA-256 and exclusive C14N, attaches key information, signs, and
 * appends ds:Signature to wsse:Security. The key information either points at a
 * BinarySecurityToken placed in the header or identifies a SAML assertion by its ID.
 */
#include "ssoClient/xmlSoapBuilders.h"

#include <boost/make_shared.hpp>
#include <utility>
#include <vector>

#include "ssoClient/SignatureAlgorithms.h"
#include "ssoClient/Verify.h"
#include "ssoClient/WireConstants.h"
#include "tamber/StringUtil.h"
#include "tamber/xml/QName.h"

namespace SsoClient {

using Tamber::Ref;
using Tamber::Xml::ElementNode;
using Tamber::Xml::QName;

namespace {

// Names and algorithm identifiers every signed request passes as strings, made once.
const QName kBodyName(Wire::kSoapEnvelope.uri, "Body");
// These names are matched by namespace URI, not prefix, so lookups work whatever prefixes the
// built tree uses.
const QName kHeaderName(Wire::kSoapEnvelope.uri, "Header");
const QName kSecurityName(Wire::kWsse.uri, "Security");
const QName kTimestampName(Wire::kWsu.uri, "Timestamp");
const QName kWsuIdName(Wire::kWsu.uri, "Id");
const std::pair<const std::string, std::string> kWsuDeclaration = Wire::Declaration(Wire::kWsu);
const std::string kWsuIdAttribute = std::string(Wire::kWsu.prefix) + ":Id";
const std::string kExclusiveC14N = Algorithms::kExclusiveC14N;
const std::string kRsaSha256 = Algorithms::kRsaSha256;
const std::string kSha256 = Algorithms::kSha256;

}  // namespace

SoapEnvelopeBuilder::SoapEnvelopeBuilder(BuilderPtr header, BuilderPtr body)
    : _header(std::move(header)), _body(std::move(body)) {}

// The parts that are the same in every request are made once (see xmlRequestBuilders.cpp).
void SoapEnvelopeBuilder::build(Ref<ElementNode>& out) const {
  // Body declares the WS-Trust prefix, and continued SPNEGO bodies rely on it because they do not
  // declare it themselves.
  const char* soapenv = Wire::kSoapEnvelope.prefix;
  static const BuilderPtr kEnvelope = ElementBuilder(soapenv, "Envelope", {Wire::Declaration(Wire::kSoapEnvelope)});
  static const BuilderPtr kHeader = ElementBuilder(soapenv, "Header");
  static const BuilderPtr kBody = ElementBuilder(soapenv, "Body", {Wire::Declaration(Wire::kWsTrust)});
  kEnvelope->build(out);
  // Header is appended before Body, so it comes first in the envelope. A null `_header` or `_body`
  // leaves its element present but empty.
  ElementNode* header = kHeader->buildInto(out.get());
  if (_header) _header->buildInto(header);
  ElementNode* body = kBody->buildInto(out.get());
  if (_body) _body->buildInto(body);
}

BuilderPtr SoapBuilder(BuilderPtr header, BuilderPtr body) {
  return boost::make_shared<SoapEnvelopeBuilder>(std::move(header), std::move(body));
}

// headerBuilder is copied into `_envelope` rather than moved, so it still holds its value for the
// null check in the body.
XMLSignedSoapBuilder::XMLSignedSoapBuilder(BuilderPtr headerBuilder, BuilderPtr bodyBuilder,
                                           const Tamber::Crypto::PrivateKey* key, BuilderPtr keyInfoBuilder)
    : _envelope(headerBuilder, std::move(bodyBuilder)), _key(key), _keyInfoBuilder(std::move(keyInfoBuilder)) {
  // A header is required because SignSoapMessage insists on finding wsse:Security inside
  // soapenv:Header.
  SSOCLIENT_VERIFY_NOT_NULL(headerBuilder);
}

void XMLSignedSoapBuilder::build(Ref<ElementNode>& out) const {
  // The envelope is rebuilt on each call, and signing runs on the new tree, so ids and signature
  // values are new every time.
  _envelope.build(out);
  SignSoapMessage(_key.get(), _keyInfoBuilder, out.get());
}

BuilderPtr CertRefSignedSoapBuilder(const BuilderPtr& header, const BuilderPtr& body,
                                    const Tamber::Crypto::PrivateKey* key, const BuilderPtr& certificateToken) {
  TAMBER_VERIFY_TEXT(header != nullptr, "headerBuilder != __null");
  // Built once. It refers to the same fixed id that HolderOfKeyCertificateTokenBuilder gives the
  // BinarySecurityToken.
  static const BuilderPtr kCertificateReference = WsseX509v3BSTReferenceBuilder(Wire::kHolderOfKeyCertificateId);
  // certificateToken becomes the last child of the header's root element, after the timestamp.
  return boost::make_shared<XMLSignedSoapBuilder>(CompositeBuilder(header, {certificateToken}), body, key,
                                                  kCertificateReference);
}

BuilderPtr HolderOfKeyCertificateTokenBuilder(const std::string& certificateBase64) {
  return WsseX509v3BinarySecTokenBuilder(Wire::kHolderOfKeyCertificateId, certificateBase64);
}

BuilderPtr SamlRefSignedSoapBuilder(const BuilderPtr& header, const BuilderPtr& body,
                                    const Tamber::Crypto::PrivateKey* key, const std::string& id) {
  // Unlike the certificate reference, this one is built per call because it carries the
  // assertion's own id.
  return boost::make_shared<XMLSignedSoapBuilder>(header, body, key, WsseSamlKeyIdReferenceBuilder(id));
}

BuilderPtr WsseX509v3BinarySecTokenBuilder(const std::string& id, const std::string& certificateBase64) {
  // No xmlns:wsse of its own: it always stands inside wsse:Security.
  return TextElementBuilder(Wire::kWsse.prefix, "BinarySecurityToken",
                            {Wire::Declaration(Wire::kWsu),
                             {"EncodingType", Wire::kBase64Binary},
                             {"ValueType", Wire::kX509v3},
                             {std::string(Wire::kWsu.prefix) + ":Id", id}},
                            certificateBase64);
}

BuilderPtr WsseX509v3BSTReferenceBuilder(const std::string& id) {
  return CompositeBuilder(
      ElementBuilder(Wire::kWsse.prefix, "SecurityTokenReference", {Wire::Declaration(Wire::kWsse)}),
      {ElementBuilder(Wire::kWsse.prefix, "Reference", {{"URI", "#" + id}, {"ValueType", Wire::kX509v3}})});
}

BuilderPtr WsseSamlKeyIdReferenceBuilder(const std::string& id) {
  return CompositeBuilder(
      ElementBuilder(Wire::kWsse.prefix, "SecurityTokenReference",
                     {Wire::Declaration(Wire::kWsse),
                      Wire::Declaration(Wire::kWsse11),
                      {std::string(Wire::kWsse11.prefix) + ":TokenType", Wire::kSamlV20TokenType}}),
      {TextElementBuilder(Wire::kWsse.prefix, "KeyIdentifier", {{"ValueType", Wire::kSamlIdKeyIdentifier}}, id)});
}

void SignSoapMessage(const Tamber::Crypto::PrivateKey* key, BuilderPtr keyInfoBuilder, ElementNode* envelope) {
  // Body, Header and wsse:Security must exist; Timestamp may be absent, and AddElementToSignature
  // then skips it.
  ElementNode* soapBody = envelope->FindChildElement(kBodyName);
  SSOCLIENT_VERIFY_NOT_NULL(soapBody);
  ElementNode* soapHeader = envelope->FindChildElement(kHeaderName);
  SSOCLIENT_VERIFY_NOT_NULL(soapHeader);
  ElementNode* wsseSecurity = soapHeader->FindChildElement(kSecurityName);
  SSOCLIENT_VERIFY_NOT_NULL(wsseSecurity);
  ElementNode* timestamp = wsseSecurity->FindChildElement(kTimestampName);

  Ref<Tamber::Xml::Security::Signature> signature;
  Tamber::Xml::Security::CreateBlankSignature(envelope, kExclusiveC14N, kRsaSha256, Wire::kSignaturePrefix, signature);
  // Two distinct uuids, so Body and Timestamp get different wsu:Id values even when they have none
  // yet.
  const std::vector<std::string> uuids = Tamber::StringUtil::GenerateUuids(2);
  AddElementToSignature(signature.get(), soapBody, uuids[0]);
  AddElementToSignature(signature.get(), timestamp, uuids[1]);
  if (keyInfoBuilder) {
    // Made in the signature's document (appended to the signature for a moment) rather than in a
    // document of its own that it would then be moved out of.
    signature->SetKeyInfo(keyInfoBuilder->buildInto(signature->GetElement()));
  }
  // Signing happens while ds:Signature is still detached. The referenced Body and Timestamp lie
  // outside it, so moving it afterwards leaves their digests unchanged.
  signature->Sign(key);

  ElementNode* signatureElement = signature->GetElement();
  // The fixed id matches the Sig attribute that AcquireSecurityTokenBuilder writes into
  // wst:UseKey.
  signatureElement->SetAttribute("Id", Wire::kHolderOfKeyProofSignatureId);
  wsseSecurity->AppendChild(signatureElement);
}

void AddElementToSignature(Tamber::Xml::Security::Signature* signature, ElementNode* element, const std::string& uuid) {
  if (element == nullptr) {
    return;
  }
  const std::string id = CreateWssuId(element, uuid);
  // For example, an id of "Body<uuid>" becomes the URI "#Body<uuid>", digested with SHA-256 after
  // the exclusive C14N transform.
  signature->AddReference("#" + id, kSha256)->AddTransform(kExclusiveC14N);
}

std::string CreateWssuId(ElementNode* element, const std::string& uuid) {
  std::string id;
  // An element that already has a wsu:Id keeps it, so a reference never changes an id that other
  // parts point at.
  if (element->GetAttribute(kWsuIdName, id)) {
    return id;
  }
  id = element->GetLocalName() + uuid;
  // The wsu prefix is declared on the element before the prefixed attribute is set, so it resolves
  // even where no ancestor declares wsu.
  ElementDefineAttribute(element, kWsuDeclaration);
  element->SetAttribute(kWsuIdAttribute, id);
  return id;
}

}  // namespace SsoClient
