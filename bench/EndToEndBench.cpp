// Whole operations over loopback HTTPS against the development STS, run in this process: a
// password acquire, a certificate-signed acquire, and password acquires on eight threads. Each
// runs with the service's kept connections ("pooled") and, as the baseline measured beside it,
// with a new connection per operation as before pooling ("unpooled"). Run with
// --benchmark_enable_random_interleaving=true --benchmark_repetitions=N so that the two
// alternate on the shared machine.
//
// Counters: p50_ms is the median of single operations (per thread); connections_per_op is the
// share of operations that opened a TCP connection, and so made a TLS handshake; failures
// counts operations that threw; cpu_ms_per_op is the CPU time of the whole process (client and
// STS threads) per operation.

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <boost/make_shared.hpp>
#include <chrono>
#include <string>
#include <vector>

#include "e2e/DevStsEnvironment.h"
#include "ssoClient/HttpsClient.h"
#include "ssoClient/RequestBuilderImpl.h"
#include "ssoClient/ResponseHandlerImpl.h"
#include "ssoClient/SecurityTokenServiceImpl.h"
#include "tamber/http/Url.h"

namespace {

std::atomic<long> gConnects{0};

}  // namespace

// Counts the TCP connections the process opens, which only the client does here: the STS
// accepts. libcurl's call resolves to this definition ahead of the C library's (the build exports it).
extern "C" __attribute__((visibility("default"))) int connect(int socket, const sockaddr* address, socklen_t length) {
  using Connect = int (*)(int, const sockaddr*, socklen_t);
  static const Connect real = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "connect"));
  ++gConnects;
  return real(socket, address, length);
}

namespace {

constexpr long long kTimeout = 10LL * 1000 * 1000;  // microseconds

// The transport as it was before pooling: each session (each operation) its own connection.
class UnpooledTransport final : public SsoClient::Transport {
 public:
  UnpooledTransport(const std::string& url, Tamber::Ssl::SSLContext* context) {
    bool secure = false;
    std::string host;
    int port = 0;
    Tamber::Http::ParseHttpURL(url, secure, host, port, _path);
    Tamber::Ref<Tamber::Http::ConnectionSpec> tcp;
    Tamber::Http::CreateTCPConnectionSpec(host, port, false, tcp);
    Tamber::Http::CreateSSLConnectionSpec(tcp.get(), context, host, "", _spec);
  }

  boost::shared_ptr<SsoClient::TransportSession> CreateSession() const override {
    return boost::make_shared<SsoClient::HttpsSession>(_spec.get(), _path, kTimeout);
  }

 private:
  Tamber::Ref<Tamber::Http::ConnectionSpec> _spec;
  std::string _path;
};

E2e::DevStsEnvironment& Environment() {
  static E2e::DevStsEnvironment* const environment = new E2e::DevStsEnvironment();
  return *environment;
}

// One service per arm for the whole run, as an application keeps it; with the directory's client
// identity when `holderOfKey`, as certificate-signed requests need.
boost::shared_ptr<SsoClient::SecurityTokenService> MakeService(bool pooled, bool holderOfKey) {
  const SsoClient::SecurityTokenServiceConfig config = Environment().ServiceConfig(holderOfKey);
  if (pooled) return SsoClient::CreateSecurityTokenService(config);
  return boost::shared_ptr<SsoClient::SecurityTokenService>(new SsoClient::SecurityTokenServiceImpl(
      boost::make_shared<SsoClient::RequestBuilderImpl>(config.holderOfKeyConfig),
      boost::make_shared<UnpooledTransport>(config.stsUrl, config.sslContext),
      boost::make_shared<SsoClient::ResponseHandlerImpl>(), config.trustedCertificates));
}

const SsoClient::SecurityTokenService& Service(bool pooled, bool holderOfKey) {
  static const boost::shared_ptr<SsoClient::SecurityTokenService> services[2][2] = {
      {MakeService(false, false), MakeService(false, true)}, {MakeService(true, false), MakeService(true, true)}};
  return *services[pooled ? 1 : 0][holderOfKey ? 1 : 0];
}

using Operation = void (*)(const SsoClient::SecurityTokenService&);

void Password(const SsoClient::SecurityTokenService& service) {
  service.AcquireToken("bob@example.com", "bob-password", SsoClient::TokenSpec());
}

void Certificate(const SsoClient::SecurityTokenService& service) {
  service.AcquireTokenByCertificate(SsoClient::TokenSpec());
}

std::atomic<long> gOperations{0};

double ProcessCpuMillis() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

void Run(benchmark::State& state, Operation operation, bool holderOfKey) {
  const SsoClient::SecurityTokenService& service = Service(state.range(0) != 0, holderOfKey);
  double cpuAtStart = 0;
  long failures = 0;
  if (state.thread_index() == 0) {
    try {
      operation(service);  // opens the arm's first connection
    } catch (const std::exception&) {
      ++failures;
    }
    gConnects = 0;
    gOperations = 0;
    cpuAtStart = ProcessCpuMillis();
  }
  std::vector<double> millis;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    try {
      operation(service);
    } catch (const std::exception&) {
      ++failures;
    }
    ++gOperations;
    millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::nth_element(millis.begin(), millis.begin() + millis.size() / 2, millis.end());
  state.counters["p50_ms"] = benchmark::Counter(millis[millis.size() / 2], benchmark::Counter::kAvgThreads);
  state.counters["failures"] = static_cast<double>(failures);
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(state.range(0) != 0 ? "pooled" : "unpooled");
  if (state.thread_index() == 0) {
    // Read after every thread's loop: the end of the loop waits for all of them.
    const double operations = static_cast<double>(gOperations);
    state.counters["connections_per_op"] = static_cast<double>(gConnects) / operations;
    state.counters["cpu_ms_per_op"] = (ProcessCpuMillis() - cpuAtStart) / operations;
  }
}

// A bearer token for a password: the client signs nothing.
void BM_AcquireToken(benchmark::State& state) { Run(state, &Password, false); }
void BM_AcquireTokenByCertificate(benchmark::State& state) { Run(state, &Certificate, true); }

}  // namespace

BENCHMARK(BM_AcquireToken)->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK(BM_AcquireTokenByCertificate)->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK(BM_AcquireToken)->Arg(0)->Arg(1)->Threads(8)->UseRealTime();

BENCHMARK_MAIN();
