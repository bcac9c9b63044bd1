/*
 * Defines the STS fault codes and the first reading of a request. ReadSoapRequest parses the text,
 * refuses any DOCTYPE, and locates the envelope, header, wsse:Security, wsu:Timestamp and the
 * single body element through RequireChild. It then registers wsu:Id values and checks the
 * timestamp against the clock. Each failure throws StsFault carrying a fault code and a message
 * naming what was expected and what was found, so a caller gets either a fully populated
 * SoapRequest or an exception.
 */
#include "SoapRequest.h"

#include "RequestSignature.h"
#include "StsWireNames.h"
#include "UtcTime.h"

namespace DevSts {

const char kFaultFailedAuthentication[] = "wst:FailedAuthentication";
const char kFaultInvalidRequest[] = "wst:InvalidRequest";
const char kFaultRequestFailed[] = "wst:RequestFailed";
const char kFaultInvalidSecurityToken[] = "wst:InvalidSecurityToken";
const char kFaultUnableToRenew[] = "wst:UnableToRenew";
const char kFaultMessageExpired[] = "wsse:MessageExpired";
const char kFaultFailedCheck[] = "wsse:FailedCheck";

namespace {

void CheckTimestamp(const xmlNode* timestamp, int64_t nowMicros, int64_t toleranceSec) {
  // The tolerance is scaled to microseconds; for example 300 s becomes 300000000.
  const int64_t tolerance = toleranceSec * 1000000;
  const int64_t created = ReadUtcTime(timestamp, "Created");
  const int64_t expires = ReadUtcTime(timestamp, "Expires");
  // The tolerance extends Expires. With Expires at 12:00:00 and 300 s, a message is accepted
  // through 12:05:00 and refused after it as wsse:MessageExpired.
  if (nowMicros > expires + tolerance) {
    throw StsFault(kFaultMessageExpired, "The message has expired: its wsu:Timestamp expired at " +
                                             TextOf(FindChild(timestamp, "Expires", kWsuNamespace)) +
                                             ", before the STS's time " + TokenIssuer::FormatUtcTime(nowMicros));
  }
  // Created may lie ahead of the STS clock by up to the tolerance. Exactly now plus the tolerance
  // still passes.
  if (created > nowMicros + tolerance) {
    throw StsFault(kFaultInvalidRequest, "The wsu:Timestamp was created in the future: " +
                                             TextOf(FindChild(timestamp, "Created", kWsuNamespace)));
  }
}

}  // namespace

xmlNode* RequireChild(const xmlNode* parent, const char* localName, const char* ns) {
  xmlNode* child = FindChild(parent, localName, ns);
  if (child == nullptr) {
    // When parent is null, the message names "the request" instead of an element.
    throw StsFault(kFaultInvalidRequest,
                   std::string("Expected an element ") + localName + " of namespace " + ns + " inside " +
                       (parent ? reinterpret_cast<const char*>(parent->name) : "the request") + ", found none");
  }
  return child;
}

int64_t ReadUtcTime(const xmlNode* parent, const char* localName) {
  // RequireChild runs first, so a missing element and an unparseable one give different messages,
  // both under wst:InvalidRequest.
  const std::string text = TextOf(RequireChild(parent, localName, kWsuNamespace));
  const boost::optional<int64_t> micros = TokenIssuer::ParseUtcTime(text);
  if (!micros) {
    throw StsFault(kFaultInvalidRequest,
                   std::string("Expected a UTC date and time in wsu:") + localName + ", found \"" + text + "\"");
  }
  return *micros;
}

SoapRequest ReadSoapRequest(const std::string& text, int64_t nowMicros, int64_t toleranceSec) {
  SoapRequest request;
  request.document = ParseXml(text);
  if (!request.document) {
    throw StsFault(kFaultInvalidRequest, "Expected a well-formed XML SOAP envelope, found text that is not XML");
  }
  // intSubset is set whenever the text carries a DOCTYPE, so any internal subset, including entity
  // declarations, refuses the request.
  if (request.document->intSubset != nullptr) {
    throw StsFault(kFaultInvalidRequest, "Expected a SOAP envelope without DOCTYPE, found a DOCTYPE");
  }
  const xmlNode* envelope = xmlDocGetRootElement(request.document.get());
  // Only the SOAP 1.1 envelope namespace is accepted.
  if (!IsElement(envelope, "Envelope", kSoapEnvelopeNamespace)) {
    throw StsFault(kFaultInvalidRequest, std::string("Expected a SOAP 1.1 Envelope, found the element ") +
                                             reinterpret_cast<const char*>(envelope->name));
  }
  request.header = RequireChild(envelope, "Header", kSoapEnvelopeNamespace);
  request.security = RequireChild(request.header, "Security", kWsseNamespace);
  request.timestamp = RequireChild(request.security, "Timestamp", kWsuNamespace);
  request.body = RequireChild(envelope, "Body", kSoapEnvelopeNamespace);
  request.content = xmlFirstElementChild(request.body);
  // Element-child navigation skips text and comments, so whitespace around the content is allowed,
  // but a second element is not.
  if (request.content == nullptr || xmlNextElementSibling(request.content) != nullptr) {
    throw StsFault(kFaultInvalidRequest, "Expected exactly one element inside soapenv:Body");
  }
  // IDs are registered only once the structure is known good, so later signature checks on this
  // document can resolve "#id" references.
  if (!RegisterWsuIds(request.document.get())) {
    throw StsFault(kFaultInvalidRequest, "Expected unique wsu:Id values, found one used twice");
  }
  // The timestamp is checked last, so a malformed request is reported as invalid rather than as
  // expired.
  CheckTimestamp(request.timestamp, nowMicros, toleranceSec);
  return request;
}

}  // namespace DevSts
