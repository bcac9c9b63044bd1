/*
 * Decides which certificates may verify a token's signature. The trust anchors are a deduplicated
 * list of certificates fixed at construction. With no KeyInfo certificates, the listed ones are
 * screened by RefuseSigner. Otherwise each KeyInfo certificate is either listed or must chain to
 * the list. Chain results come from a process-wide LRU cache keyed by the list's fingerprint and
 * the presented certificates, filled by VerifyChain against a store made from the list. Only the
 * chain's validity window is compared with the clock on each call. The fingerprint and the store
 * are each built once per resolver under std::call_once, so concurrent const calls share them.
 * Every refusal is a sentence that ends up in an XmlSecurityException.
 */
#include "tamber/xml/security/TrustChainKeyResolver.h"

#include <openssl/err.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "tamber/crypto/LruCache.h"
#include "tamber/system/DateTime.h"

namespace Tamber {
namespace Xml {
namespace Security {

namespace {

// Capacity of the verdict cache shared by every resolver in the process.
constexpr size_t kCachedVerdicts = 1024;
// Chain depth handed to OpenSSL's verifier.
constexpr int kMaxChainDepth = 8;
constexpr int64_t kMicrosPerSecond = 1000000;
// Least key sizes RefuseSigner accepts: RSA below 2048 bits or EC below 256 bits is refused.
constexpr int kLeastRsaBits = 2048;
constexpr int kLeastEcBits = 256;

// Converts an ASN.1 time to whole seconds through its microsecond DateTime. `what` names the field
// for the error that ToDateTime raises on an unreadable time.
int64_t Seconds(const ASN1_TIME* time, const char* what) {
  return Crypto::ToDateTime(time, what).GetUtcTime() / kMicrosPerSecond;
}

// Rounds toward negative infinity, so the clock compares with whole-second chain bounds without
// gaining a second. Examples: 1500000 µs gives 1; -1 µs gives -((1 + 999999) / 1000000) = -1.
int64_t FloorSeconds(int64_t micros) {
  return micros >= 0 ? micros / kMicrosPerSecond : -((-micros + kMicrosPerSecond - 1) / kMicrosPerSecond);
}

std::string FormatSeconds(int64_t seconds) {
  return System::DateTimeFromUtc(seconds * kMicrosPerSecond, false).ToString();
}

std::string Quoted(const Crypto::CertificateImpl& certificate) { return "\"" + certificate.GetSubjectName() + "\""; }

// Why an extended key usage rules out signing tokens, or "" when it does not. A certificate for
// TLS or e-mail alone was issued for those; any other purpose (code signing, a private OID, any)
// leaves the decision to the trusted list.
std::string RefuseExtendedKeyUsage(X509* x509) {
  constexpr uint32_t kLimiting = XKU_SSL_SERVER | XKU_SSL_CLIENT | XKU_SMIME;
  uint32_t known = X509_get_extended_key_usage(x509);
  // A known purpose outside TLS and e-mail, such as code signing, means the certificate is not
  // limited, so it is not refused here.
  if ((known & ~kLimiting) != 0) return "";
  // OpenSSL's mask leaves out the purposes it does not know: read the extension itself.
  std::unique_ptr<EXTENDED_KEY_USAGE, void (*)(EXTENDED_KEY_USAGE*)> usage(
      static_cast<EXTENDED_KEY_USAGE*>(X509_get_ext_d2i(x509, NID_ext_key_usage, nullptr, nullptr)),
      [](EXTENDED_KEY_USAGE* p) { EXTENDED_KEY_USAGE_free(p); });
  // A failed decode leaves errors on OpenSSL's queue. Clearing them keeps them out of a later
  // TakeOpenSslError message.
  ERR_clear_error();
  if (!usage) return "its extended key usage cannot be read";
  // Any OID other than the three, including one OpenSSL does not know (NID_undef), lifts the
  // limit.
  for (int i = 0; i < sk_ASN1_OBJECT_num(usage.get()); ++i) {
    int nid = OBJ_obj2nid(sk_ASN1_OBJECT_value(usage.get(), i));
    if (nid != NID_server_auth && nid != NID_client_auth && nid != NID_email_protect) return "";
  }
  std::vector<std::string> purposes;
  if ((known & XKU_SSL_SERVER) != 0) purposes.push_back("TLS server authentication");
  if ((known & XKU_SSL_CLIENT) != 0) purposes.push_back("TLS client authentication");
  if ((known & XKU_SMIME) != 0) purposes.push_back("e-mail protection");
  // Reached only when the extension lists no OID, since every listed one has matched one of the
  // three.
  if (purposes.empty()) return "its extended key usage names no purpose";
  std::string limit = purposes[0];
  // Joins with commas and a final "and". Server plus client gives "TLS server authentication and
  // TLS client authentication"; all three give "A, B and C".
  for (size_t i = 1; i < purposes.size(); ++i) limit += (i + 1 == purposes.size() ? " and " : ", ") + purposes[i];
  return "its extended key usage is limited to " + limit;
}

// Why `certificate` may not sign tokens, or "" when it may. What it reads was decoded by OpenSSL
// with the certificate, so that the check costs next to nothing per token.
std::string RefuseSigner(const Crypto::CertificateImpl& certificate, bool listed) {
  // Checks run in order (CA, key usage, extended key usage, key type, key size), and the first
  // failure is the one reported.
  X509* x509 = certificate.GetX509();
  uint32_t flags = X509_get_extension_flags(x509);
  // A CA signs certificates; a listed one is the caller's explicit choice of signer.
  if ((flags & EXFLAG_CA) != 0 && !listed) return "it is a CA certificate";
  // OpenSSL reports every bit set when the certificate has no keyUsage extension, so only an
  // extension lacking both bits refuses.
  if ((X509_get_key_usage(x509) & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION)) == 0) {
    return "its key usage does not allow digital signatures";
  }
  if ((flags & EXFLAG_XKUSAGE) != 0) {
    std::string refusal = RefuseExtendedKeyUsage(x509);
    if (!refusal.empty()) return refusal;
  }
  EVP_PKEY* key = certificate.GetPublicKey();
  if (key == nullptr) return "its key cannot be decoded (RSA or EC expected)";
  int type = EVP_PKEY_get_base_id(key);
  if (type != EVP_PKEY_RSA && type != EVP_PKEY_EC) {
    return "its key type is " + Crypto::DescribeKeyType(key) + " (RSA or EC expected)";
  }
  // An RSA key of 1024 bits is compared with 2048 and refused. A 256-bit EC key passes.
  int least = type == EVP_PKEY_RSA ? kLeastRsaBits : kLeastEcBits;
  int bits = EVP_PKEY_get_bits(key);
  if (bits < least) {
    return "it has a " + std::to_string(bits) + "-bit " + Crypto::DescribeKeyType(key) + " key (at least " +
           std::to_string(least) + " expected)";
  }
  return "";
}

}  // namespace

// A null entry throws. Entries with an equal SHA-256 are kept once, in first-seen order, so the
// fingerprint and the store see each certificate once.
TrustChainKeyResolverImpl::TrustChainKeyResolverImpl(const std::list<Ref<const Crypto::Certificate>>& certificates) {
  for (const Ref<const Crypto::Certificate>& certificate : certificates) {
    if (!certificate) throw InvalidArgumentException("The trusted certificate list holds a null certificate");
    const Crypto::CertificateImpl& impl = Crypto::ToCertificateImpl(*certificate);
    if (!IsListed(impl)) _trusted.push_back(&impl);
  }
}

// Sorting the thumbprints makes the fingerprint independent of list order. Resolvers built from
// the same certificates in any order therefore share cached verdicts.
const std::string& TrustChainKeyResolverImpl::GetFingerprint() const {
  // Made on the first chain to verify: a token signed by a listed certificate never needs it.
  std::call_once(_fingerprintMade, [this] {
    std::vector<std::string> thumbprints;
    for (const Ref<const Crypto::CertificateImpl>& certificate : _trusted)
      thumbprints.push_back(certificate->GetSha256());
    std::sort(thumbprints.begin(), thumbprints.end());
    std::string joined;
    for (const std::string& thumbprint : thumbprints) joined += thumbprint;
    _fingerprint = Crypto::Sha256Of(reinterpret_cast<const unsigned char*>(joined.data()), joined.size());
  });
  return _fingerprint;
}

// A linear scan by SHA-256 thumbprint, so its cost grows with the list's length.
bool TrustChainKeyResolverImpl::IsListed(const Crypto::CertificateImpl& certificate) const {
  return std::any_of(_trusted.begin(), _trusted.end(),
                     [&certificate](const Ref<const Crypto::CertificateImpl>& listed) {
                       return listed->GetSha256() == certificate.GetSha256();
                     });
}

std::vector<Ref<const Crypto::Certificate>> TrustChainKeyResolverImpl::SelectCertificates(
    const std::vector<Ref<const Crypto::Certificate>>& keyInfoCertificates) const {
  // An empty list refuses every token, even one that carries certificates.
  if (_trusted.empty()) throw XmlSecurityException("No trusted key: no certificate is trusted");
  if (keyInfoCertificates.empty()) return SelectListed();
  std::vector<Ref<const Crypto::Certificate>> selected;
  std::string refusals;
  // Each KeyInfo certificate is judged on its own. The others may serve it as intermediates.
  // Refusals are joined with "; " and reported only if none passes.
  for (size_t i = 0; i < keyInfoCertificates.size(); ++i) {
    std::string refusal = RefuseKeyInfoCertificate(keyInfoCertificates, i);
    if (refusal.empty()) {
      selected.push_back(keyInfoCertificates[i]);
    } else {
      refusals += (refusals.empty() ? "" : "; ") + refusal;
    }
  }
  if (selected.empty()) throw XmlSecurityException("No trusted key: " + refusals);
  return selected;
}

std::vector<Ref<const Crypto::Certificate>> TrustChainKeyResolverImpl::SelectListed() const {
  std::vector<Ref<const Crypto::Certificate>> selected;
  std::string firstRefusal;
  size_t refused = 0;
  // Listed certificates go to RefuseSigner as listed, so a listed CA certificate may still be
  // chosen.
  for (const Ref<const Crypto::CertificateImpl>& certificate : _trusted) {
    std::string refusal = RefuseSigner(*certificate, true);
    if (refusal.empty()) {
      selected.push_back(certificate);
    } else if (refused++ == 0) {
      firstRefusal = Quoted(*certificate) + ": " + refusal;
    }
  }
  if (!selected.empty()) return selected;
  // The list may be long: the first refusal tells what to look for.
  throw XmlSecurityException(
      "No trusted key: the token carries no certificate and none of the trusted certificates may sign tokens (" +
      firstRefusal + (refused > 1 ? "; " + std::to_string(refused - 1) + " more not shown" : "") + ")");
}

std::string TrustChainKeyResolverImpl::RefuseKeyInfoCertificate(
    const std::vector<Ref<const Crypto::Certificate>>& keyInfoCertificates, size_t candidate) const {
  const Crypto::CertificateImpl& certificate = Crypto::ToCertificateImpl(*keyInfoCertificates[candidate]);
  bool listed = IsListed(certificate);
  // A listed certificate skips both the chain check and the date check.
  if (!listed) {
    ChainVerdict verdict = GetVerdict(keyInfoCertificates, candidate);
    if (!verdict.chains) {
      return "the token's certificate " + Quoted(certificate) + " does not chain to a trusted certificate";
    }
    // The comparisons are inclusive. A chain whose validUntil equals the current second, or whose
    // validFrom equals it, still passes.
    int64_t now = FloorSeconds(System::GetUtcDateTime().GetUtcTime());
    // The chain's window is the latest notBefore to the earliest notAfter of its certificates.
    if (verdict.validUntil < now) {
      return "the token's certificate " + Quoted(certificate) + " has expired (its chain to a trusted certificate is " +
             "valid until " + FormatSeconds(verdict.validUntil) + ")";
    }
    if (now < verdict.validFrom) {
      return "the token's certificate " + Quoted(certificate) + " is not valid yet (its chain to a trusted " +
             "certificate is valid from " + FormatSeconds(verdict.validFrom) + ")";
    }
  }
  // The signer check runs for listed and chained certificates alike. A CA certificate passes it
  // only when listed.
  std::string refusal = RefuseSigner(certificate, listed);
  if (refusal.empty()) return refusal;
  return "the token's certificate " + Quoted(certificate) + " is not fit to sign tokens: " + refusal;
}

TrustChainKeyResolverImpl::ChainVerdict TrustChainKeyResolverImpl::GetVerdict(
    const std::vector<Ref<const Crypto::Certificate>>& keyInfoCertificates, size_t candidate) const {
  // The cache is shared by all resolvers, so resolvers made per token still reuse earlier
  // verdicts.
  static auto* verdicts = new Crypto::LruCache<ChainVerdict>(kCachedVerdicts);  // never destroyed
  // The verdict depends on the list, the candidate and the intermediates offered with it.
  std::string key = GetFingerprint() + Crypto::ToCertificateImpl(*keyInfoCertificates[candidate]).GetSha256();
  for (size_t i = 0; i < keyInfoCertificates.size(); ++i) {
    if (i != candidate) key += Crypto::ToCertificateImpl(*keyInfoCertificates[i]).GetSha256();
  }
  ChainVerdict verdict;
  // On a miss the chain is verified and stored. If VerifyChain throws, nothing is cached and the
  // exception propagates.
  if (!verdicts->Find(key, verdict)) {
    verdict = VerifyChain(keyInfoCertificates, candidate);
    verdicts->Insert(std::move(key), verdict);
  }
  return verdict;
}

TrustChainKeyResolverImpl::ChainVerdict TrustChainKeyResolverImpl::VerifyChain(
    const std::vector<Ref<const Crypto::Certificate>>& keyInfoCertificates, size_t candidate) const {
  ChainVerdict verdict;
  // sk_X509_free releases only the stack, not the certificates it points to, which stay owned by
  // the callers' Certificate objects.
  std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)> intermediates(sk_X509_new_null(),
                                                                           [](STACK_OF(X509) * s) { sk_X509_free(s); });
  Crypto::X509StoreCtxPtr context(X509_STORE_CTX_new());
  if (!intermediates || !context) throw XmlSecurityException("Certificate chain cannot be verified: out of memory");
  for (size_t i = 0; i < keyInfoCertificates.size(); ++i) {
    // The candidate is the leaf, so it is left out of the intermediates.
    if (i != candidate && !sk_X509_push(intermediates.get(), Crypto::GetX509(*keyInfoCertificates[i]))) {
      throw XmlSecurityException("Certificate chain cannot be verified: out of memory");
    }
  }
  X509* leaf = Crypto::GetX509(*keyInfoCertificates[candidate]);
  if (X509_STORE_CTX_init(context.get(), GetStore(), leaf, intermediates.get()) != 1) {
    throw XmlSecurityException("Certificate chain cannot be verified: " + Crypto::TakeOpenSslError());
  }
  // Any listed certificate is an anchor. Time is left out here, so that the verdict can be kept:
  // the chain's validity window is checked against the clock on every use instead.
  X509_VERIFY_PARAM* parameters = X509_STORE_CTX_get0_param(context.get());
  // PARTIAL_CHAIN lets any store certificate end a chain, even one that is not self-signed.
  // NO_CHECK_TIME keeps the cached verdict independent of when it was made.
  X509_VERIFY_PARAM_set_flags(parameters, X509_V_FLAG_PARTIAL_CHAIN | X509_V_FLAG_NO_CHECK_TIME);
  X509_VERIFY_PARAM_set_depth(parameters, kMaxChainDepth);
  verdict.chains = X509_verify_cert(context.get()) == 1;
  // A failed verification leaves its reasons on OpenSSL's queue, and they are dropped. The verdict
  // records only whether the chain was built.
  ERR_clear_error();
  if (!verdict.chains) return verdict;
  STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(context.get());
  // The window starts unbounded and each certificate narrows it. For a leaf valid from 100 to 900
  // and a CA valid from 0 to 500, the window is 100 to 500.
  verdict.validFrom = INT64_MIN;
  verdict.validUntil = INT64_MAX;
  for (int i = 0; i < sk_X509_num(chain); ++i) {
    X509* certificate = sk_X509_value(chain, i);
    // An unreadable time makes Seconds throw, so no verdict is cached for that chain.
    verdict.validFrom = std::max(verdict.validFrom, Seconds(X509_get0_notBefore(certificate), "notBefore"));
    verdict.validUntil = std::min(verdict.validUntil, Seconds(X509_get0_notAfter(certificate), "notAfter"));
  }
  return verdict;
}

X509_STORE* TrustChainKeyResolverImpl::GetStore() const {
  // If the lambda throws, std::call_once leaves the flag unset, so the next chain check tries
  // again to build the store. _store is set only after every certificate is added.
  std::call_once(_storeBuilt, [this] {
    // Only the listed certificates: never the system's trust store.
    Crypto::X509StorePtr store(X509_STORE_new());
    if (!store) throw XmlSecurityException("Certificate store cannot be created: out of memory");
    for (const Ref<const Crypto::CertificateImpl>& certificate : _trusted) {
      if (X509_STORE_add_cert(store.get(), certificate->GetX509()) != 1) {
        throw XmlSecurityException("Certificate store cannot be created: " + Crypto::TakeOpenSslError());
      }
    }
    _store = std::move(store);
  });
  return _store.get();
}

void CreateTrustChainKeyResolver(const std::list<Ref<const Crypto::Certificate>>& certificates,
                                 Ref<KeyInfoResolver>& resolver) {
  // The caller receives the new resolver through `resolver`.
  resolver = new TrustChainKeyResolverImpl(certificates);
}

}  // namespace Security
}  // namespace Xml
}  // namespace Tamber
