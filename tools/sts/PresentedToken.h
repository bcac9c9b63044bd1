#ifndef TOOLS_STS_PRESENTEDTOKEN_H
#define TOOLS_STS_PRESENTEDTOKEN_H

// A token presented to the STS (to renew, to validate, to exchange, or to sign a request with),
// accepted only as one this STS issued: signed by the STS's own key over the assertion itself, and
// valid now. The STS reads it on its own, with libxml2 and xmlsec1, and only what it reissues.

#include <libxml/tree.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TokenIssuer.h"

namespace DevSts {

struct PresentedToken {
  std::string subject;  // the NameID: a UPN
  bool holderOfKey = false;
  std::vector<unsigned char> confirmationCertificateDer;  // holder-of-key only
  std::set<std::string> audience;
  bool delegable = false;                                  // a proxy restriction counting above zero
  bool renewable = false;                                  // a renew restriction counting above zero
  std::vector<std::pair<std::string, int64_t>> delegates;  // UPN and instant, first delegation first
  std::vector<TokenIssuer::AdviceRecord> advice;
  std::vector<std::string> groups;
  std::string givenName;
  std::string surname;
  bool isSolution = false;
};

// Checks and reads `assertion` as a token signed with the key of `stsCertificateDer`, valid at
// `nowMicros` within `toleranceSec`; refused with wst:InvalidSecurityToken saying why not.
PresentedToken ReadPresentedToken(const xmlNode* assertion, const std::vector<unsigned char>& stsCertificateDer,
                                  int64_t nowMicros, int64_t toleranceSec);

}  // namespace DevSts

#endif
