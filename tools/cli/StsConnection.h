#ifndef TOOLS_CLI_STSCONNECTION_H
#define TOOLS_CLI_STSCONNECTION_H

// The library's service for the STS named by the common options, with the TLS trust, the
// trusted token signers and, with --dump-soap, the relay that shows the traffic.

#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>
#include <memory>
#include <string>

#include "AsyncResult.h"
#include "CommonOptions.h"
#include "SoapDumpRelay.h"
#include "ssoClient/Exceptions.h"
#include "ssoClient/SamlToken.h"
#include "ssoClient/SecurityTokenService.h"
#include "tamber/Ref.h"
#include "tamber/ssl/SSLContext.h"

namespace Cli {

class StsConnection {
 public:
  // Requires --sts, https unless --allow-insecure-http, and at least one --sts-cert.
  StsConnection(const CommonOptions& options, const boost::optional<SsoClient::HolderOfKeyConfig>& holderOfKey);

  const SsoClient::SecurityTokenService& Service() const { return *_service; }
  boost::shared_ptr<const SsoClient::SecurityTokenService> SharedService() const { return _service; }
  const SsoClient::CertificateList& TrustedCertificates() const { return _trustedCertificates; }
  // The token of a file ("-": standard input), validated against the trusted signing certificates.
  boost::shared_ptr<const SsoClient::SamlToken> LoadToken(const std::string& path) const;

  // The value of an operation within --timeout. A failure to reach the STS is reported as what it
  // was, with what to do about it when that is known.
  template <class Value>
  Value Await(const AsyncResult<Value>& result) const {
    try {
      return result.Wait(_timeout);
    } catch (const SsoClient::CommunicationException& e) {
      try {
        if (_relay) _relay->RethrowLastFailure();
      } catch (const std::exception& cause) {
        RethrowWithAdvice(cause);
      }
      RethrowWithAdvice(e);
    }
  }

 private:
  // Rethrows `error`, the exception being handled, or a copy that also says what to do next.
  [[noreturn]] static void RethrowWithAdvice(const std::exception& error);

  std::chrono::milliseconds _timeout;
  Tamber::Ref<Tamber::Ssl::SSLContext> _sslContext;
  SsoClient::CertificateList _trustedCertificates;
  std::unique_ptr<SoapDumpRelay> _relay;
  boost::shared_ptr<SsoClient::SecurityTokenService> _service;
};

}  // namespace Cli

#endif
