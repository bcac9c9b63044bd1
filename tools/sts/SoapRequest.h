#ifndef TOOLS_STS_SOAPREQUEST_H
#define TOOLS_STS_SOAPREQUEST_H

// A SOAP request as the STS reads it: parsed without network access or DTDs, its envelope,
// security header and timestamp checked, and the refusal that every check ends in.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "XmlTree.h"

namespace DevSts {

// The fault codes the STS answers with.
extern const char kFaultFailedAuthentication[];  // "wst:FailedAuthentication"
extern const char kFaultInvalidRequest[];        // "wst:InvalidRequest"
extern const char kFaultRequestFailed[];         // "wst:RequestFailed"
extern const char kFaultInvalidSecurityToken[];  // "wst:InvalidSecurityToken"
extern const char kFaultUnableToRenew[];         // "wst:UnableToRenew"
extern const char kFaultMessageExpired[];        // "wsse:MessageExpired"
extern const char kFaultFailedCheck[];           // "wsse:FailedCheck"

// A request the STS refuses, with the fault code and text of its answer.
class StsFault : public std::runtime_error {
 public:
  StsFault(const std::string& code, const std::string& message) : std::runtime_error(message), _code(code) {}
  const std::string& GetCode() const { return _code; }

 private:
  std::string _code;
};

// The same as FindChild, refused with wst:InvalidRequest naming what is missing where.
xmlNode* RequireChild(const xmlNode* parent, const char* localName, const char* ns);
// The UTC time in microseconds of the wsu:`localName` child of `parent`; refused with
// wst:InvalidRequest when it is missing or not a date and time.
int64_t ReadUtcTime(const xmlNode* parent, const char* localName);

struct SoapRequest {
  XmlDocument document;
  xmlNode* header = nullptr;
  xmlNode* security = nullptr;   // wsse:Security
  xmlNode* timestamp = nullptr;  // wsu:Timestamp
  xmlNode* body = nullptr;       // soapenv:Body
  xmlNode* content = nullptr;    // the one element inside soapenv:Body
};

// Parses and checks a request: well-formed, no DOCTYPE, a SOAP 1.1 envelope with a security
// header whose wsu:Timestamp holds `nowMicros` within `toleranceSec`, unique wsu:Id values and
// one element in the body.
SoapRequest ReadSoapRequest(const std::string& text, int64_t nowMicros, int64_t toleranceSec);

}  // namespace DevSts

#endif
