/*
 * Reads a wst:RequestSecurityToken element into a TrustRequest and refuses what it cannot accept
 * with wst:InvalidRequest faults. ReadIssueRequest checks the token type and request type through
 * RequireRequestKind, then reads each optional child in turn. The anonymous helpers collect the
 * participant addresses and the advice set. Absent optional elements read as empty text or null
 * nodes, not as faults.
 */
#include "TrustRequest.h"

#include "Base64.h"
#include "SoapRequest.h"
#include "StsWireNames.h"

namespace DevSts {

namespace {

// A null `participants` gives an empty audience. Each element child, whatever its name, adds the
// text of its wsa:EndpointReference/wsa:Address, in document order.
std::vector<std::string> ReadAudience(const xmlNode* participants) {
  std::vector<std::string> audience;
  for (const xmlNode* participant = participants ? participants->children : nullptr; participant != nullptr;
       participant = participant->next) {
    if (participant->type != XML_ELEMENT_NODE) continue;
    const xmlNode* reference = RequireChild(participant, "EndpointReference", kWsAddressingNamespace);
    audience.push_back(TextOf(RequireChild(reference, "Address", kWsAddressingNamespace)));
  }
  return audience;
}

// Each element child becomes one record, sourced from its unqualified AdviceSource attribute. Each
// element below it is an attribute named by its Name attribute, with one value per element child,
// so an attribute without values keeps an empty list.
std::vector<TokenIssuer::AdviceRecord> ReadAdvice(const xmlNode* adviceSet) {
  std::vector<TokenIssuer::AdviceRecord> advice;
  for (const xmlNode* item = adviceSet ? adviceSet->children : nullptr; item != nullptr; item = item->next) {
    if (item->type != XML_ELEMENT_NODE) continue;
    TokenIssuer::AdviceRecord record;
    record.source = AttributeOf(item, "AdviceSource");
    for (const xmlNode* attribute = item->children; attribute != nullptr; attribute = attribute->next) {
      if (attribute->type != XML_ELEMENT_NODE) continue;
      std::vector<std::string> values;
      for (const xmlNode* value = attribute->children; value != nullptr; value = value->next) {
        if (value->type == XML_ELEMENT_NODE) values.push_back(TextOf(value));
      }
      record.attributes.emplace_back(AttributeOf(attribute, "Name"), values);
    }
    advice.push_back(record);
  }
  return advice;
}

}  // namespace

// Both checks are exact matches on the whole text content, so a type URI padded with whitespace is
// refused.
void RequireRequestKind(const xmlNode* rst, const char* tokenType, const char* requestType) {
  if (!IsElement(rst, "RequestSecurityToken", kWsTrustNamespace)) {
    throw StsFault(kFaultInvalidRequest, std::string("Expected a wst:RequestSecurityToken in the body, found ") +
                                             reinterpret_cast<const char*>(rst->name));
  }
  const std::string foundTokenType = TextOf(RequireChild(rst, "TokenType", kWsTrustNamespace));
  if (foundTokenType != tokenType) {
    throw StsFault(kFaultInvalidRequest,
                   std::string("Expected the token type ") + tokenType + ", found \"" + foundTokenType + "\"");
  }
  const std::string foundRequestType = TextOf(RequireChild(rst, "RequestType", kWsTrustNamespace));
  if (foundRequestType != requestType) {
    throw StsFault(kFaultInvalidRequest,
                   std::string("Expected the request type ") + requestType + ", found \"" + foundRequestType + "\"");
  }
}

int64_t ReadLifetime(const xmlNode* lifetime) {
  // Integer division truncates, so an Expires half a second after Created gives 0 and is refused,
  // as is any Expires at or before Created.
  const int64_t seconds = (ReadUtcTime(lifetime, "Expires") - ReadUtcTime(lifetime, "Created")) / 1000000;
  if (seconds <= 0) throw StsFault(kFaultInvalidRequest, "Expected a wst:Lifetime that ends after it begins");
  return seconds;
}

// An empty element decodes to an empty leg, not a fault, because Base64Decode accepts the empty
// string.
std::vector<unsigned char> ReadBinaryExchange(const xmlNode* exchange) {
  const boost::optional<std::vector<unsigned char>> leg = TokenIssuer::Base64Decode(TextOf(exchange));
  if (!leg) throw StsFault(kFaultInvalidRequest, "Expected base64 in wst:BinaryExchange");
  return *leg;
}

TrustRequest ReadIssueRequest(const xmlNode* rst) {
  RequireRequestKind(rst, kTokenTypeSaml20, kRequestTypeIssue);
  TrustRequest request;
  // An absent KeyType reads as empty text and is refused; there is no default key type.
  request.keyType = TextOf(FindChild(rst, "KeyType", kWsTrustNamespace));
  if (request.keyType != kKeyTypeBearer && request.keyType != kKeyTypePublicKey) {
    throw StsFault(kFaultInvalidRequest, std::string("Expected the key type ") + kKeyTypeBearer + " or " +
                                             kKeyTypePublicKey + ", found \"" + request.keyType + "\"");
  }
  if (const xmlNode* lifetime = FindChild(rst, "Lifetime", kWsTrustNamespace)) {
    request.lifetimeSec = ReadLifetime(lifetime);
  }
  // Only the exact text "true" sets either flag; absent elements, "1" or "TRUE" leave them false.
  request.renewable = AttributeOf(FindChild(rst, "Renewing", kWsTrustNamespace), "Allow") == "true";
  request.delegable = TextOf(FindChild(rst, "Delegatable", kWsTrustNamespace)) == "true";
  if (const xmlNode* delegateTo = FindChild(rst, "DelegateTo", kWsTrustNamespace)) {
    const xmlNode* usernameToken = RequireChild(delegateTo, "UsernameToken", kWsseNamespace);
    request.delegateTo = TextOf(RequireChild(usernameToken, "Username", kWsseNamespace));
  }
  request.audience = ReadAudience(FindChild(rst, "Participants", kWsTrustNamespace));
  request.advice = ReadAdvice(FindChild(rst, "AdviceSet", kRsaAdviceNamespace));
  if (const xmlNode* exchange = FindChild(rst, "BinaryExchange", kWsTrustNamespace)) {
    request.binaryExchange = ReadBinaryExchange(exchange);
  }
  return request;
}

}  // namespace DevSts
