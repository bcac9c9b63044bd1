#ifndef TOOLS_STS_TOKENSERVICE_H
#define TOOLS_STS_TOKENSERVICE_H

// The STS's operations, independent of HTTP: one SOAP request in, one answer out.

#include <boost/optional.hpp>
#include <string>
#include <utility>
#include <vector>

#include "DevSts.h"
#include "Negotiations.h"
#include "PresentedToken.h"
#include "SoapRequest.h"
#include "TokenIssuer.h"
#include "TrustRequest.h"

namespace DevSts {

class TokenService {
 public:
  // Loads the signing key and certificate of the configuration's key directory.
  explicit TokenService(const Config& config);

  struct Answer {
    int status = 200;
    std::string body;
    std::string setCookie;  // a "Set-Cookie" header value, or empty
  };
  // Answers one POST with that SOAPAction header (quoted or not), body and "Cookie" header. Logs
  // one line to stderr.
  Answer Handle(const std::string& soapAction, const std::string& requestText, const std::string& cookieHeader);

 private:
  // What the log line says about a request.
  struct Outcome {
    std::string operation = "unknown";
    std::string subject = "-";
  };

  // Who proved a key by signing a request: the certificate, and the token that confirms it when
  // the signature refers to a SAML token. Both null for an unsigned request.
  struct Signer {
    std::vector<unsigned char> certificateDer;  // empty: unsigned
    boost::optional<PresentedToken> token;
  };

  // Verifies the signature of a request, before anything of its body is believed.
  Signer VerifySigner(const SoapRequest& request) const;
  std::string Dispatch(const std::string& action, const SoapRequest& request, const std::string& cookieHeader,
                       Answer& answer, Outcome& outcome);
  std::string IssueByPassword(const TrustRequest& trust, const xmlNode* usernameToken, const Signer& signer,
                              Outcome& outcome) const;
  std::string IssueByCertificate(const TrustRequest& trust, const Signer& signer, Outcome& outcome) const;
  std::string ExchangeToken(const TrustRequest& trust, const Signer& signer, Outcome& outcome) const;
  std::string Renew(const SoapRequest& request, const Signer& signer, Outcome& outcome) const;
  std::string Validate(const SoapRequest& request, Outcome& outcome) const;
  std::string StartNegotiation(const TrustRequest& trust, const Signer& signer, Answer& answer, Outcome& outcome);
  std::string ContinueNegotiation(const SoapRequest& request, const std::string& cookieHeader, Outcome& outcome);

  const User* FindUser(const std::string& name) const;
  // The token presented in a request, verified as one this STS issued.
  PresentedToken VerifyPresentedToken(const xmlNode* assertion) const;
  // Fills in what `trust` asks for and signs; `signerDer` is the proven key's certificate or empty.
  std::string SignToken(TokenIssuer::TokenRecord& record, const TrustRequest& trust,
                        const std::vector<unsigned char>& signerDer) const;
  void Log(const Outcome& outcome, const std::string& result);

  Config _config;
  TokenIssuer::Signer _signer;
  std::vector<unsigned char> _caCertificateDer;
  std::vector<std::pair<SolutionUser, std::vector<unsigned char>>> _solutionUsers;  // with the DER
  Negotiations _negotiations;
};

}  // namespace DevSts

#endif
