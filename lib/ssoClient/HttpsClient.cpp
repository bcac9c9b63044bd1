/*
 * Sends the service's SOAP requests as HTTP POSTs. HttpsClient parses the URL once and builds a
 * connection spec and one connection pool. Every session it creates shares these but has its own
 * cookie store and user agent. The synchronous SendRequest sends the same way as the asynchronous
 * path and then waits for the response. TranslateResponse turns a transport error or an unaccepted
 * status into a CommunicationException; otherwise it hands the response on as the body reader.
 */
#include "ssoClient/HttpsClient.h"

#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>

#include "ssoClient/Exceptions.h"
#include "tamber/Panic.h"
#include "tamber/http/Url.h"

namespace SsoClient {

using Tamber::Ref;
namespace Http = Tamber::Http;

HttpsClient::HttpsClient(const std::string& url, Tamber::Ssl::SSLContext* sslContext, std::string sslParameter,
                         long long timeout)
    : _sslContext(sslContext), _timeout(timeout) {
  bool isSecure = false;
  std::string host;
  int port = 0;
  // Fills the secure flag, host, port and the path that every request of this client posts to.
  Http::ParseHttpURL(url, isSecure, host, port, _path);
  if (isSecure) {
    // An HTTPS URL without an SSL context is refused before any spec is built.
    if (!_sslContext) {
      throw Tamber::InvalidArgumentException("HTTPS connection requested but no SSLContext provided.");
    }
    Ref<Http::ConnectionSpec> tcpSpec;
    Http::CreateTCPConnectionSpec(host, port, false, tcpSpec);
    // The SSL spec wraps the TCP spec and gets the URL's host along with sslParameter.
    Http::CreateSSLConnectionSpec(tcpSpec.get(), _sslContext.get(), host, sslParameter, _spec);
  } else {
    Http::CreateTCPConnectionSpec(host, port, false, _spec);
  }
  Http::CreateConnectionPool(_pool);
}

boost::shared_ptr<TransportSession> HttpsClient::CreateSession() const {
  return boost::make_shared<HttpsSession>(_spec.get(), _path, _timeout, _pool.get());
}

HttpsSession::HttpsSession(Http::ConnectionSpec* spec, const std::string& path, long long timeout,
                           Http::ConnectionPool* pool)
    : _path(path), _timeout(timeout) {
  Ref<Http::CookieStore> store;
  // Each session has its own cookie store, so cookies are shared only among the requests of one
  // session.
  Http::CreateCookieStore("", store);
  Http::CreateHttpUserAgent(spec, store.get(), pool, _userAgent);
}

void HttpsSession::SendRequestAsync(const Request& request, const ResponseCompletion& completion,
                                    Ref<Http::PendingRequestItem>& item) {
  using namespace boost::placeholders;
  // The completion is bound first, and the user agent's error, response and pending item fill the
  // three placeholders.
  const Http::CompletionFunctor functor = boost::bind(&AsyncTranslateResponse, completion, _1, _2, _3);
  Ref<Http::HttpRequest> httpRequest;
  Http::CreateHttpRequest(Http::HTTP_POST, _path, httpRequest);
  httpRequest->AddHeader("Content-Type", "text/xml");
  httpRequest->AddHeader("SOAPAction", "\"" + request.soapAction + "\"");
  httpRequest->WriteBody(request.body.data(), request.body.size());
  _userAgent->SendRequestAsync(httpRequest.get(), functor, item);
}

void HttpsSession::SendRequestAsync(const Request& request, const ResponseCompletion& completion,
                                    Ref<Tamber::System::ScheduledItem>& item) {
  Ref<Http::PendingRequestItem> pending;
  SendRequestAsync(request, completion, pending);
  // The same send, with the pending request handed out as a ScheduledItem.
  item = pending;
}

void HttpsSession::SendRequest(const Request& request, Ref<Tamber::Reader>& response) {
  Ref<Http::PendingRequestItem> item;
  // The completion is noop because the result is read back through GetResponse, which waits at
  // most _timeout.
  SendRequestAsync(request, &noop, item);
  boost::shared_ptr<Tamber::Exception> failure;
  Ref<Http::ClientResponse> httpResponse;
  try {
    _userAgent->GetResponse(item.get(), _timeout, httpResponse);
  } catch (const Tamber::Exception& e) {
    TranslateResponse(&e, nullptr, failure, response);
  }
  // A transport failure leaves httpResponse null, so only one of the two paths records a failure.
  if (httpResponse) {
    try {
      TranslateResponse(nullptr, httpResponse.get(), failure, response);
    } catch (const Tamber::Exception& e) {
      TranslateResponse(&e, nullptr, failure, response);
    }
  }
  // The failure is raised only after both paths have run, outside the catch blocks.
  if (failure) failure->Throw();
}

void TranslateResponse(const Tamber::Exception* error, Http::ClientResponse* response,
                       boost::shared_ptr<Tamber::Exception>& failure, Ref<Tamber::Reader>& body) {
  if (error != nullptr) {
    failure = boost::make_shared<CommunicationException>(error->what());
    return;
  }
  // A null error must come with a response.
  if (response == nullptr) TAMBER_NOT_REACHED();
  const int code = response->GetStatusCode();
  // 2xx is accepted, and so is 500, the status SOAP 1.1 uses for faults. For example, 404 gives
  // 404/100 = 4, which fails with "Server returned error: 404 " and the reason phrase.
  if (code / 100 != 2 && code != 500) {
    failure = boost::make_shared<CommunicationException>("Server returned error: " + std::to_string(code) + " " +
                                                         response->GetReasonPhrase());
    return;
  }
  body = response;
}

void AsyncTranslateResponse(const ResponseCompletion& completion, const Tamber::Exception* error,
                            Http::ClientResponse* response, Http::PendingRequestItem*) {
  boost::shared_ptr<Tamber::Exception> failure;
  Ref<Tamber::Reader> body;
  TranslateResponse(error, response, failure, body);
  // On success failure is null; on failure body is null. Both are released here once the
  // completion returns.
  completion(failure.get(), body.get());
}

void noop(const Tamber::Exception*, Tamber::Reader*) {}

}  // namespace SsoClient
