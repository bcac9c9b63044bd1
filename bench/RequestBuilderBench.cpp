// Cost of building requests. A certificate-signed issue request is measured against the floor of
// one RSA-2048 signature made by OpenSSL alone with the same key over a few hundred bytes: the
// request needs exactly one such signature, so the ratio shows what building, canonicalising,
// digesting and serialising add on top.
//
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DSSOCLIENT_BUILD_BENCH=ON
//   cmake --build build-bench --target RequestBuilderBench && build-bench/bench/RequestBuilderBench

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchKeys.h"
#include "PairedRatio.h"
#include "ssoClient/RequestBuilderImpl.h"
#include "tamber/crypto/Certificate.h"
#include "tamber/crypto/PrivateKey.h"

// Every heap allocation of the process (operator new, libxml2 and OpenSSL all end in malloc) is
// counted, so that each benchmark reports its allocations per iteration.
std::atomic<long> allocations{0};

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);

void* malloc(size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, size);
}
void* realloc(void* pointer, size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(pointer, size);
}
}

namespace {

using BenchKeys::ReadKeyFile;

// Reports the allocations made since `start`, per iteration.
void CountAllocations(benchmark::State& state, long start) {
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(allocations.load() - start), benchmark::Counter::kAvgIterations);
}

SsoClient::HolderOfKeyConfig ClientKeyMaterial() {
  SsoClient::HolderOfKeyConfig config;
  Tamber::Crypto::CreatePrivateKeyFromPem(ReadKeyFile("client.key"), config.privateKey);
  Tamber::Crypto::CreateCertificateFromPem(ReadKeyFile("client.pem"), config.certificate);
  return config;
}

SsoClient::TokenSpec Spec() {
  SsoClient::TokenSpec spec;
  spec.tokenLifetimeSec = 3600;
  return spec;
}

void CertificateSignedIssueRequest(benchmark::State& state) {
  const SsoClient::RequestBuilderImpl builder(ClientKeyMaterial());
  const SsoClient::TokenSpec spec = Spec();
  const long start = allocations.load();
  for (auto _ : state) {
    SsoClient::Request request;
    builder.BuildCertificateTokenRequest(spec, request);
    benchmark::DoNotOptimize(request.body.data());
  }
  CountAllocations(state, start);
}
BENCHMARK(CertificateSignedIssueRequest)->Unit(benchmark::kMicrosecond);

// The floor: one RSA-SHA256 signature over as many bytes as a request's SignedInfo, with the
// same key, through OpenSSL alone (context set up per signature, as a signer must).
class FloorSigner {
 public:
  FloorSigner() : _key(nullptr, EVP_PKEY_free), _signedInfo(600, 'x') {
    const std::string pem = ReadKeyFile("client.key");
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    _key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (!_key) throw std::runtime_error("cannot read client.key");
    _signature.resize(EVP_PKEY_get_size(_key.get()));
  }

  bool Sign() {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    size_t length = _signature.size();
    const bool ok = EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, _key.get()) == 1 &&
                    EVP_DigestSign(context.get(), _signature.data(), &length,
                                   reinterpret_cast<const unsigned char*>(_signedInfo.data()), _signedInfo.size()) == 1;
    benchmark::DoNotOptimize(_signature.data());
    return ok;
  }

 private:
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> _key;
  const std::string _signedInfo;
  std::vector<unsigned char> _signature;
};

void OpenSslSignatureFloor(benchmark::State& state) {
  FloorSigner signer;
  const long start = allocations.load();
  for (auto _ : state) {
    if (!signer.Sign()) {
      state.SkipWithError("EVP_DigestSign failed");
      break;
    }
  }
  CountAllocations(state, start);
}
BENCHMARK(OpenSslSignatureFloor)->Unit(benchmark::kMicrosecond);

// The ratio of the two above, paired per iteration so that a loaded machine disturbs it least.
void CertificateSignedToFloorRatio(benchmark::State& state) {
  const SsoClient::RequestBuilderImpl builder(ClientKeyMaterial());
  const SsoClient::TokenSpec spec = Spec();
  FloorSigner signer;
  ReportPairedRatio(
      state,
      [&] {
        SsoClient::Request built;
        builder.BuildCertificateTokenRequest(spec, built);
        benchmark::DoNotOptimize(built.body.data());
        return true;
      },
      [&] { return signer.Sign(); });
}
BENCHMARK(CertificateSignedToFloorRatio)->Unit(benchmark::kMicrosecond);

void UnsignedUserNameRequest(benchmark::State& state) {
  const SsoClient::RequestBuilderImpl builder(boost::none);
  const SsoClient::TokenSpec spec = Spec();
  const long start = allocations.load();
  for (auto _ : state) {
    SsoClient::Request request;
    builder.BuildUserPassTokenRequest("alice@example.com", "s3cret", spec, request);
    benchmark::DoNotOptimize(request.body.data());
  }
  CountAllocations(state, start);
}
BENCHMARK(UnsignedUserNameRequest)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
