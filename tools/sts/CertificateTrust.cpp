#include "CertificateTrust.h"

namespace DevSts {

X509Ptr ParseCertificateDer(const Der& der) {
  const unsigned char* next = der.data();
  X509Ptr certificate(d2i_X509(nullptr, &next, static_cast<long>(der.size())));
  if (next != der.data() + der.size()) certificate.reset();
  return certificate;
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
