/*
 * Builds the library's STS service from the command-line options. It requires an STS URL and
 * signing certificates, refuses plain http unless that is allowed, and loads the optional CA file
 * into a fresh TLS context. It then fills the service configuration. With --dump-soap the
 * configuration points at a SoapDumpRelay, which forwards to the real URL with the same context
 * and pin. Tokens loaded later are checked against the same trusted signers, and RethrowWithAdvice
 * adds a hint to certificate failures.
 */
#include "StsConnection.h"

#include <boost/algorithm/string/predicate.hpp>
#include <iostream>

#include "ExitCodes.h"
#include "InputFiles.h"
#include "TokenFiles.h"

namespace Cli {
namespace {

// Clock skew of ten minutes allowed when a loaded token's validity is checked.
const long long kTokenClockToleranceSec = 600;

void CheckScheme(const CommonOptions& options) {
  if (!boost::algorithm::istarts_with(options.stsUrl, "http://")) return;
  if (!options.allowInsecureHttp) {
    throw CliError("UsageError", kExitCodeUsage,
                   "expected an https:// --sts URL, found http://, which sends passwords and tokens in clear text "
                   "(add --allow-insecure-http to accept that)");
  }
  // With the flag the run goes on, after one warning on standard error.
  std::cerr << "ssoclient: warning: --allow-insecure-http: passwords and tokens go to " << options.stsUrl
            << " in clear text" << std::endl;
}

}  // namespace

StsConnection::StsConnection(const CommonOptions& options,
                             const boost::optional<SsoClient::HolderOfKeyConfig>& holderOfKey)
    : _timeout(options.Timeout()) {
  if (options.stsUrl.empty()) throw CliError("UsageError", kExitCodeUsage, "expected --sts URL, found none");
  CheckScheme(options);
  if (options.stsCertificateFiles.empty()) {
    throw CliError("UsageError", kExitCodeUsage,
                   "expected --sts-cert FILE (the STS's token signing certificate), found none");
  }
  _trustedCertificates = LoadCertificates(options.stsCertificateFiles);

  Tamber::Ssl::SSLContextOptions sslOptions;
  // Without --ca the context is created from default options.
  if (!options.caFile.empty()) {
    const SsoClient::CertificateList anchors = LoadCertificates({options.caFile});
    sslOptions.trustedCertificates.assign(anchors.begin(), anchors.end());
  }
  Tamber::Ssl::CreateSSLContext(sslOptions, _sslContext);

  SsoClient::SecurityTokenServiceConfig config;
  config.stsUrl = options.stsUrl;
  config.trustedCertificates = _trustedCertificates;
  config.sslParameter = options.pin;
  config.holderOfKeyConfig = holderOfKey;
  config.sslContext = _sslContext.get();
  if (options.dumpSoap) {
    // The relay wants microseconds, so a --timeout of 30000 ms becomes 30000000.
    const int64_t timeoutMicros = static_cast<int64_t>(_timeout.count()) * 1000;
    _relay.reset(new SoapDumpRelay(options.stsUrl, _sslContext.get(), options.pin, timeoutMicros, std::cerr));
    // The library then speaks plain http to the loopback relay, and the relay uses the real scheme
    // toward the STS.
    config.stsUrl = _relay->GetUrl();
  }
  _service = SsoClient::CreateSecurityTokenService(config);
}

boost::shared_ptr<const SsoClient::SamlToken> StsConnection::LoadToken(const std::string& path) const {
  return ReadTokenFile(path, _trustedCertificates, kTokenClockToleranceSec);
}

void StsConnection::RethrowWithAdvice(const std::exception& error) {
  const std::string message = error.what();
  // Any message mentioning certificate or thumbprint, in any case, gets the --ca/--pin hint; any
  // other message is rethrown unchanged by the bare throw, which relies on being called while an
  // exception is handled.
  if (boost::algorithm::icontains(message, "certificate") || boost::algorithm::icontains(message, "thumbprint")) {
    throw CliError(ClassNameOf(error), ExitCodeOf(error),
                   message +
                       "; to trust the STS's TLS certificate, give its CA with --ca FILE or its SHA-256 "
                       "thumbprint with --pin");
  }
  throw;
}

}  // namespace Cli
