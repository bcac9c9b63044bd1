/*
 * Runs a loopback HTTP server that takes each POST, writes its body and SOAPAction to the dump
 * stream through RedactSoap, and sends the same body as a new POST to the STS path through a
 * Tamber user agent. The STS status and body then go back to the caller. Impl owns the server, its
 * listening thread and the agent. The constructor returns only once the server is running, and the
 * destructor stops it and joins the thread. A failure to reach the STS becomes a 502 answer, and
 * the exception is kept for RethrowLastFailure, under the same mutex that orders the dump writes.
 */
#include "SoapDumpRelay.h"

#include <httplib.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "SoapRedaction.h"
#include "tamber/Exception.h"
#include "tamber/http/ConnectionSpec.h"
#include "tamber/http/CookieStore.h"
#include "tamber/http/HttpRequest.h"
#include "tamber/http/Url.h"
#include "tamber/http/UserAgent.h"

namespace Cli {
namespace {

// A 502 answer makes the library report a communication failure; the dump names the cause.
const int kBadGateway = 502;

// Appends chunks of up to 16384 bytes until Read returns 0; a 40000-byte body takes reads of
// 16384, 16384 and 7232, then a fourth read returning 0 ends the loop.
std::string ReadAll(Tamber::Reader& reader) {
  std::string text;
  char buffer[16384];
  for (size_t count; (count = reader.Read(buffer, sizeof buffer)) > 0;) text.append(buffer, count);
  return text;
}

}  // namespace

struct SoapDumpRelay::Impl {
  std::string stsUrl;
  std::string path;
  // Bounds each GetResponse wait for the STS, in microseconds.
  int64_t timeoutMicros;
  std::ostream& dump;
  // Guards both the writes to dump and lastFailure, since httplib may run handlers on several
  // worker threads at once.
  std::mutex dumpMutex;
  // One agent, hence one cookie store: the legs of a negotiation stay one conversation.
  Tamber::Ref<Tamber::Http::UserAgent> agent;
  httplib::Server server;
  int port = 0;
  std::thread thread;
  // Set by Forward on each failure, so a later failure replaces an earlier one, and emptied by
  // RethrowLastFailure.
  std::unique_ptr<Tamber::Exception> lastFailure;

  Impl(const std::string& url, Tamber::Ssl::SSLContext* sslContext, const std::string& pin, int64_t timeout,
       std::ostream& out)
      : stsUrl(url), timeoutMicros(timeout), dump(out) {
    bool isSecure = false;
    std::string host;
    int stsPort = 0;
    // Only path outlives the constructor; the forwarded requests and GetUrl both reuse it.
    Tamber::Http::ParseHttpURL(url, isSecure, host, stsPort, path);
    Tamber::Ref<Tamber::Http::ConnectionSpec> spec;
    Tamber::Http::CreateTCPConnectionSpec(host, stsPort, false, spec);
    // For https the plain TCP spec is wrapped in a TLS spec that carries the context and pin;
    // tcpSpec holds the inner spec while spec is overwritten.
    if (isSecure) {
      Tamber::Ref<Tamber::Http::ConnectionSpec> tcpSpec = spec;
      Tamber::Http::CreateSSLConnectionSpec(tcpSpec.get(), sslContext, host, pin, spec);
    }
    Tamber::Ref<Tamber::Http::CookieStore> cookies;
    Tamber::Http::CreateCookieStore("", cookies);
    Tamber::Http::CreateHttpUserAgent(spec.get(), cookies.get(), nullptr, agent);

    // Any path is accepted, so the library may post to whatever URL GetUrl gave it.
    server.Post(".*",
                [this](const httplib::Request& request, httplib::Response& response) { Forward(request, response); });
    // A port of 0 or less means nothing could be bound on loopback.
    port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) throw std::runtime_error("the SOAP dump relay cannot listen on 127.0.0.1");
    // Connections wait in the listen queue until the thread accepts them.
    thread = std::thread([this] { server.listen_after_bind(); });
    // stop() is lost on a server that is not running yet, so the destructor could wait forever.
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  ~Impl() {
    server.stop();
    thread.join();
  }

  void Dump(const std::string& heading, const std::string& body) {
    std::lock_guard<std::mutex> lock(dumpMutex);
    dump << heading << "\n" << RedactSoap(body) << "\n" << std::flush;
  }

  void Forward(const httplib::Request& request, httplib::Response& response) {
    // The header is passed on as received, and empty when absent, so the STS sees the action the
    // library sent.
    const std::string action = request.get_header_value("SOAPAction");
    Dump("=== request to " + stsUrl + " (SOAPAction: " + action + ")", request.body);
    try {
      Tamber::Ref<Tamber::Http::HttpRequest> forward;
      Tamber::Http::CreateHttpRequest(Tamber::Http::HTTP_POST, path, forward);
      forward->AddHeader("Content-Type", "text/xml");
      forward->AddHeader("SOAPAction", action);
      forward->WriteBody(request.body);
      Tamber::Ref<Tamber::Http::PendingRequestItem> pending;
      // The completion callback does nothing: GetResponse below collects the answer synchronously,
      // so a handler thread blocks for up to timeoutMicros.
      agent->SendRequestAsync(
          forward.get(),
          [](const Tamber::Exception*, Tamber::Http::ClientResponse*, Tamber::Http::PendingRequestItem*) {}, pending);
      Tamber::Ref<Tamber::Http::ClientResponse> answer;
      agent->GetResponse(pending.get(), timeoutMicros, answer);
      const std::string body = ReadAll(*answer);
      Dump("=== answer " + std::to_string(answer->GetStatusCode()) + " " + answer->GetReasonPhrase(), body);
      // The STS status passes through unchanged, so a SOAP fault answered with 500 reaches the
      // library as 500, not as 502.
      response.status = answer->GetStatusCode();
      response.set_content(body, "text/xml");
    } catch (const Tamber::Exception& e) {
      // Dump takes dumpMutex itself, so the lock for lastFailure is taken only after Dump returns.
      Dump("=== no answer: " + std::string(e.what()), "");
      {
        std::lock_guard<std::mutex> lock(dumpMutex);
        lastFailure.reset(e.Clone());
      }
      response.status = kBadGateway;
    }
  }
};

SoapDumpRelay::SoapDumpRelay(const std::string& stsUrl, Tamber::Ssl::SSLContext* sslContext, const std::string& pin,
                             int64_t timeoutMicros, std::ostream& dump)
    : _impl(new Impl(stsUrl, sslContext, pin, timeoutMicros, dump)) {}

SoapDumpRelay::~SoapDumpRelay() = default;

// The stored failure is swapped out under the lock, so each failure is rethrown at most once and
// Throw runs without holding the mutex.
void SoapDumpRelay::RethrowLastFailure() const {
  std::unique_ptr<Tamber::Exception> failure;
  {
    std::lock_guard<std::mutex> lock(_impl->dumpMutex);
    failure.swap(_impl->lastFailure);
  }
  if (failure) failure->Throw();
}

std::string SoapDumpRelay::GetUrl() const { return "http://127.0.0.1:" + std::to_string(_impl->port) + _impl->path; }

}  // namespace Cli
