#ifndef TESTS_TAMBER_XML_SECURITY_SIGNATURETESTSUPPORT_H
#define TESTS_TAMBER_XML_SECURITY_SIGNATURETESTSUPPORT_H

// Reading the signed vectors of tests/data/xmlsec and verifying them, for the signature suites.

#include <algorithm>
#include <list>
#include <string>
#include <vector>

#include "tamber/crypto/TestKeys.h"
#include "tamber/xml/XmlTestSupport.h"
#include "tamber/xml/security/Signature.h"

namespace SignatureTest {

const char kDsNamespace[] = "http://www.w3.org/2000/09/xmldsig#";
const char kAssertionNamespace[] = "urn:oasis:names:tc:SAML:2.0:assertion";

// "client,ca" -> {"client", "ca"}: the certificates a table row names in one string.
inline std::vector<std::string> NamesIn(const std::string& list) {
  std::vector<std::string> names;
  for (size_t at = 0, end; at < list.size(); at = end + 1) {
    end = std::min(list.find(',', at), list.size());
    names.push_back(list.substr(at, end - at));
  }
  return names;
}

// The committed certificates of each name (NamesIn).
inline std::list<Tamber::Ref<const Tamber::Crypto::Certificate>> Trusting(const std::string& names) {
  std::list<Tamber::Ref<const Tamber::Crypto::Certificate>> certificates;
  for (const std::string& name : NamesIn(names)) certificates.push_back(TestKeys::Certificate(name));
  return certificates;
}

inline Tamber::Ref<Tamber::Xml::Security::KeyInfoResolver> Resolver(const std::string& trusted) {
  Tamber::Ref<Tamber::Xml::Security::KeyInfoResolver> resolver;
  Tamber::Xml::Security::CreateTrustChainKeyResolver(Trusting(trusted), resolver);
  return resolver;
}

// The first saml2:Assertion of the tree (document order), the signed element of the vectors.
inline Tamber::Xml::ElementNode* FindAssertion(Tamber::Xml::Node* node) {
  for (; node != nullptr; node = node->GetNextSibling()) {
    if (node->GetKind() != Tamber::Xml::Node::ELEMENT) continue;
    auto* element = static_cast<Tamber::Xml::ElementNode*>(node);
    if (element->HasName(kAssertionNamespace, "Assertion")) return element;
    if (Tamber::Xml::ElementNode* found = FindAssertion(element->GetFirstChild())) return found;
  }
  return nullptr;
}

// A vector parsed, with its assertion and that assertion's ds:Signature.
struct SignedVector {
  explicit SignedVector(const std::string& text)
      : document(XmlTest::Parse(text)),
        assertion(FindAssertion(document->GetFirstChild())),
        signature(assertion->FindChildElement(Tamber::Xml::QName(kDsNamespace, "Signature"))) {}

  Tamber::Ref<Tamber::Xml::Document> document;
  Tamber::Xml::ElementNode* assertion;
  Tamber::Xml::ElementNode* signature;
};

// Reads and verifies the signature of `vector`'s assertion against `trusted`.
inline bool Verify(const SignedVector& vector, const std::string& trusted,
                   std::vector<Tamber::Xml::ElementNode*>& verified) {
  Tamber::Ref<Tamber::Xml::Security::Signature> signature;
  Tamber::Xml::Security::CreateSignatureFromDom(vector.assertion, vector.signature, signature);
  return signature->Verify(Resolver(trusted).get(), verified);
}

}  // namespace SignatureTest

#endif
