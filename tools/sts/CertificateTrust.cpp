#include "CertificateTrust.h"

#include <map>
#include <mutex>

namespace DevSts {

namespace {

// Decoding a certificate costs OpenSSL 3 about a third of a millisecond (it looks up a decoder
// for the public key each time), and a client presents the same certificate with every request,
// which the STS reads up to five times: decoded certificates are kept by DER, a bounded number.
constexpr size_t kKeptCertificates = 64;

class DecodedCertificates {
 public:
  // A new reference to the certificate of exactly `der`; null when it is not one.
  X509Ptr Find(const Der& der) {
    {
      std::lock_guard<std::mutex> lock(_mutex);
      const auto kept = _certificates.find(der);
      if (kept != _certificates.end()) return Share(kept->second.get());
    }
    const unsigned char* next = der.data();
    X509Ptr certificate(d2i_X509(nullptr, &next, static_cast<long>(der.size())));
    if (!certificate || next != der.data() + der.size()) return nullptr;
    std::lock_guard<std::mutex> lock(_mutex);
    // Forgetting them all is enough: a few clients, each with its certificate, come back at once.
    if (_certificates.size() >= kKeptCertificates) _certificates.clear();
    _certificates.emplace(der, Share(certificate.get()));
    return certificate;
  }

 private:
  static X509Ptr Share(X509* certificate) {
    X509_up_ref(certificate);
    return X509Ptr(certificate);
  }

  std::mutex _mutex;
  std::map<Der, X509Ptr> _certificates;
};

}  // namespace

X509Ptr ParseCertificateDer(const Der& der) {
  // Never destroyed: its certificates must not be freed after OpenSSL's own exit handler ran.
  static auto* const decoded = new DecodedCertificates();
  return decoded->Find(der);
}

bool IsClientCertificateOf(const Der& certificate, const Der& ca) {
  const X509Ptr client = ParseCertificateDer(certificate);
  const X509Ptr authority = ParseCertificateDer(ca);
  const X509StorePtr store(X509_STORE_new());
  const X509StoreCtxPtr context(X509_STORE_CTX_new());
  if (!client || !authority || !store || !context || X509_STORE_add_cert(store.get(), authority.get()) != 1 ||
      X509_STORE_CTX_init(context.get(), store.get(), client.get(), nullptr) != 1 ||
      X509_STORE_CTX_set_purpose(context.get(), X509_PURPOSE_SSL_CLIENT) != 1) {
    return false;
  }
  return X509_verify_cert(context.get()) == 1;
}

std::string CommonNameOf(const Der& certificate) {
  const X509Ptr parsed = ParseCertificateDer(certificate);
  char name[256];
  const int length =
      parsed ? X509_NAME_get_text_by_NID(X509_get_subject_name(parsed.get()), NID_commonName, name, sizeof name) : -1;
  return length > 0 ? std::string(name, static_cast<size_t>(length)) : "";
}

std::string SubjectNameOf(const Der& certificate) {
  const X509Ptr parsed = ParseCertificateDer(certificate);
  const BioPtr bio(BIO_new(BIO_s_mem()));
  if (!parsed || !bio || X509_NAME_print_ex(bio.get(), X509_get_subject_name(parsed.get()), 0, XN_FLAG_RFC2253) < 0) {
    return "";
  }
  char* text = nullptr;
  const long length = BIO_get_mem_data(bio.get(), &text);
  return std::string(text, static_cast<size_t>(length));
}

}  // namespace DevSts
