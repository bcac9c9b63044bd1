// What a relying party pays per token: CreateSamlToken on a realistic holder-of-key token, against
// the floor of the same work done directly with libxml2 and xmlsec (parse, then verify with the
// signer's public key already decoded and trusted, no strict walk, no checks).

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <xmlsec/openssl/evp.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmltree.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "BenchKeys.h"
#include "PairedRatio.h"
#include "TokenIssuer.h"
#include "XmlSecLibrary.h"
#include "ssoClient/SamlToken.h"

// Heap allocations made by this thread: malloc, calloc and realloc are wrapped for the whole process
// (libxml2, OpenSSL and operator new all come through them). Initial-exec TLS: reading the counter
// must not allocate.
__attribute__((tls_model("initial-exec"))) thread_local unsigned long tAllocations = 0;

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);

void* malloc(size_t size) {
  ++tAllocations;
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  ++tAllocations;
  return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size) {
  ++tAllocations;
  return __libc_realloc(pointer, size);
}
}

namespace {

using BenchKeys::Certificate;

// Reports the allocations per item made by the benchmark's threads while it ran.
class AllocationCount {
 public:
  AllocationCount() : _start(tAllocations) {}

  void Report(benchmark::State& state) const {
    state.counters["allocs_per_item"] =
        benchmark::Counter(static_cast<double>(tAllocations - _start) / static_cast<double>(state.iterations()),
                           benchmark::Counter::kAvgThreads);
  }

 private:
  const unsigned long _start;
};

// A holder-of-key token as an STS issues it: ten groups, names, advice, audience, restrictions.
// Valid for a day from now, so that the real clock accepts it.
const std::string& RealisticToken() {
  static const std::string xml = [] {
    const Tamber::Ref<const Tamber::Crypto::PrivateKey> key = BenchKeys::PrivateKey("sts");
    TokenIssuer::TokenRecord record;
    record.confirmation = SsoClient::SamlToken::CONFIRM_HOLDER_OF_KEY;
    record.confirmationCertificate = Certificate("client");
    record.notOnOrAfter = Tamber::System::DateTimeFromUtc(record.notBefore.GetUtcTime() + 86400LL * 1000000, false);
    for (int i = 1; i <= 10; ++i) record.groups.push_back("EXAMPLE\\Group " + std::to_string(i));
    record.givenName = "Alice";
    record.surname = "Example";
    record.isSolution = false;
    record.audience = {"https://service.example/one", "https://service.example/two"};
    record.renewCount = 5;
    record.proxyCount = 2;
    record.advice = {TokenIssuer::AdviceRecord{
        "urn:example:advice:portal", {TokenIssuer::AttributeRecord{"urn:example:advice:tenant", {"north", "south"}}}}};
    return TokenIssuer::IssueToken(record, *key, *Certificate("sts"));
  }();
  return xml;
}

void ValidateToken(benchmark::State& state, const SsoClient::CertificateList& trusted) {
  const std::string& xml = RealisticToken();
  const AllocationCount allocations;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SsoClient::CreateSamlToken(xml, trusted));
  }
  allocations.Report(state);
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
  state.counters["token_bytes"] = static_cast<double>(xml.size());
}

void BM_CreateSamlToken_TrustSigner(benchmark::State& state) {
  static const SsoClient::CertificateList trusted{Certificate("sts")};
  ValidateToken(state, trusted);
}

void BM_CreateSamlToken_TrustCa(benchmark::State& state) {
  static const SsoClient::CertificateList trusted{Certificate("ca")};
  ValidateToken(state, trusted);
}

// The signer's public key as xmlsec wants it, decoded once.
xmlSecKeyPtr SignerKey() {
  static xmlSecKeyPtr key = [] {
    TokenIssuer::EnsureXmlSecLibrary();
    const std::vector<unsigned char>& der = Certificate("sts")->GetDer();
    const unsigned char* p = der.data();
    X509* x509 = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    EVP_PKEY* publicKey = X509_get_pubkey(x509);
    X509_free(x509);
    xmlSecKeyPtr prepared = xmlSecKeyCreate();
    xmlSecKeySetValue(prepared, xmlSecOpenSSLEvpKeyAdopt(publicKey));
    return prepared;
  }();
  return key;
}

bool FloorVerify(const std::string& xml) {
  xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
  xmlNodePtr root = xmlDocGetRootElement(doc);
  xmlAttrPtr id = xmlHasProp(root, BAD_CAST "ID");
  xmlChar* value = xmlNodeListGetString(doc, id->children, 1);
  xmlAddID(nullptr, doc, value, id);
  xmlFree(value);
  xmlNodePtr signature = xmlSecFindNode(root, xmlSecNodeSignature, xmlSecDSigNs);
  xmlSecDSigCtxPtr context = xmlSecDSigCtxCreate(nullptr);
  context->signKey = xmlSecKeyDuplicate(SignerKey());
  const bool valid = xmlSecDSigCtxVerify(context, signature) == 0 && context->status == xmlSecDSigStatusSucceeded;
  xmlSecDSigCtxDestroy(context);
  xmlFreeDoc(doc);
  return valid;
}

void BM_Floor_LibXml2AndXmlsec(benchmark::State& state) {
  const std::string& xml = RealisticToken();
  if (!FloorVerify(xml)) {
    state.SkipWithError("the floor does not verify the token");
    return;
  }
  const AllocationCount allocations;
  for (auto _ : state) benchmark::DoNotOptimize(FloorVerify(xml));
  allocations.Report(state);
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
}

// CreateSamlToken (signer trusted) over the floor, paired per iteration so that a loaded machine
// disturbs the ratio least.
void BM_CreateSamlTokenToFloorRatio(benchmark::State& state) {
  const std::string& xml = RealisticToken();
  static const SsoClient::CertificateList trusted{Certificate("sts")};
  ReportPairedRatio(
      state,
      [&] {
        benchmark::DoNotOptimize(SsoClient::CreateSamlToken(xml, trusted));
        return true;
      },
      [&] { return FloorVerify(xml); });
}

}  // namespace

BENCHMARK(BM_CreateSamlToken_TrustSigner)->Threads(1)->Threads(2)->UseRealTime();
BENCHMARK(BM_CreateSamlToken_TrustCa)->Threads(1)->Threads(2)->UseRealTime();
BENCHMARK(BM_Floor_LibXml2AndXmlsec)->Threads(1)->Threads(2)->UseRealTime();
BENCHMARK(BM_CreateSamlTokenToFloorRatio)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  // The token is issued, and libxml2 and xmlsec are initialised through the library, before any
  // benchmark thread starts.
  SsoClient::CreateSamlToken(RealisticToken(), SsoClient::CertificateList{Certificate("sts")});
  SignerKey();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
