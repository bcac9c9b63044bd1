/*
 * Turns a validated SAML token into three reports: a one-line summary, a JSON object, and a list
 * of aligned, labelled lines. Small helpers read each token property through its getter into a
 * local container and format it. The text forms show "(none)" for empty lists and names, while the
 * JSON keeps empty arrays and strings. The expired flag is computed from this host's clock at call
 * time, so the same token can report differently later.
 */
#include "TokenFacts.h"

#include <boost/algorithm/string/join.hpp>
#include <iomanip>
#include <set>
#include <utility>
#include <vector>

#include "tamber/system/DateTime.h"

namespace Cli {
namespace {

using nlohmann::json;

// "name@domain".
std::string FormatPrincipal(const SsoClient::PrincipalId& principal) { return principal.name + "@" + principal.domain; }

// "bearer" or "holder-of-key".
std::string FormatConfirmation(const SsoClient::SamlToken& token) {
  // Any method other than holder-of-key is reported as bearer.
  return token.GetConfirmationMethod() == SsoClient::SamlToken::CONFIRM_HOLDER_OF_KEY ? "holder-of-key" : "bearer";
}

std::vector<std::string> Groups(const SsoClient::SamlToken& token) {
  std::vector<SsoClient::PrincipalId> groups;
  token.GetGroups(groups);
  std::vector<std::string> result;
  // Groups print domain first with a backslash, so group admins in domain corp gives corp\admins,
  // unlike the subject's name@domain form.
  for (const SsoClient::PrincipalId& group : groups) result.push_back(group.domain + "\\" + group.name);
  return result;
}

std::vector<std::string> DelegationChain(const SsoClient::SamlToken& token) {
  std::vector<SsoClient::Delegate> chain;
  token.GetDelegationChain(chain);
  std::vector<std::string> result;
  for (const SsoClient::Delegate& delegate : chain) {
    // Each link reads like svc@corp at the instant's ToString text.
    result.push_back(FormatPrincipal(delegate.principal) + " at " + delegate.delegationInstant.ToString());
  }
  return result;
}

std::vector<std::string> Audience(const SsoClient::SamlToken& token) {
  std::set<std::string> audience;
  token.GetAudience(audience);
  // The set has already sorted the audience and dropped duplicates, so the list comes out in
  // lexical order.
  return std::vector<std::string>(audience.begin(), audience.end());
}

json PrincipalJson(const SsoClient::PrincipalId& principal) {
  return json{{"name", principal.name}, {"domain", principal.domain}};
}

json ConfirmationJson(const SsoClient::SamlToken& token) {
  json confirmation{{"method", FormatConfirmation(token)}};
  // The certificate member is added only when the token has a confirmation certificate; otherwise
  // only method appears.
  if (const Tamber::Crypto::Certificate* certificate = token.GetConfirmationCertificate()) {
    confirmation["certificate"] = {{"subject", certificate->GetSubjectName()},
                                   {"sha256", certificate->GetSha256Thumbprint()}};
  }
  return confirmation;
}

json AdviceJson(const SsoClient::SamlToken& token) {
  std::vector<SsoClient::Advice> advice;
  token.GetAdvice(advice);
  // Starts as an empty array, so a token without advice gives [] rather than null.
  json result = json::array();
  for (const SsoClient::Advice& entry : advice) {
    json attributes = json::array();
    for (const SsoClient::AdviceAttribute& attribute : entry.attributes) {
      attributes.push_back({{"name", attribute.name}, {"values", attribute.values}});
    }
    result.push_back({{"source", entry.source}, {"attributes", attributes}});
  }
  return result;
}

std::string ListOrNone(const std::vector<std::string>& items) {
  // Joins with a comma and a space, so a and b give "a, b".
  return items.empty() ? "(none)" : boost::algorithm::join(items, ", ");
}

std::string FullName(const SsoClient::SamlToken& token) {
  std::pair<std::string, std::string> fullName;
  token.GetFullName(fullName);
  std::vector<std::string> parts;
  // Empty parts are dropped, so a token with only a surname prints it without a leading space, and
  // both empty gives (none).
  if (!fullName.first.empty()) parts.push_back(fullName.first);
  if (!fullName.second.empty()) parts.push_back(fullName.second);
  return parts.empty() ? "(none)" : boost::algorithm::join(parts, " ");
}

const char* YesNo(bool value) { return value ? "yes" : "no"; }

// Whether the token's validity ended by this host's clock, without any tolerance.
bool ExpiredNow(const SsoClient::SamlToken& token) { return !(Tamber::System::GetUtcDateTime() < token.GetEndDate()); }

}  // namespace

std::string TokenSummary(const SsoClient::SamlToken& token) {
  // An undelegated bearer token gives, for example, "subject u@d; groups (none); valid S to E;
  // bearer".
  std::string summary = "subject " + FormatPrincipal(token.GetSubject()) + "; groups " + ListOrNone(Groups(token)) +
                        "; valid " + token.GetStartDate().ToString() + " to " + token.GetEndDate().ToString() + "; " +
                        FormatConfirmation(token);
  const std::vector<std::string> chain = DelegationChain(token);
  // The delegation part is left out entirely when the chain is empty, so ListOrNone never yields
  // (none) here.
  if (!chain.empty()) summary += "; delegated by " + ListOrNone(chain);
  return summary;
}

json TokenFactsJson(const SsoClient::SamlToken& token) {
  // Read directly rather than through Groups and DelegationChain, because the JSON keeps name and
  // domain as separate fields.
  std::pair<std::string, std::string> fullName;
  token.GetFullName(fullName);
  std::vector<SsoClient::PrincipalId> groups;
  token.GetGroups(groups);
  std::vector<SsoClient::Delegate> chain;
  token.GetDelegationChain(chain);

  json groupList = json::array();
  for (const SsoClient::PrincipalId& group : groups) groupList.push_back(PrincipalJson(group));
  json chainList = json::array();
  for (const SsoClient::Delegate& delegate : chain) {
    json link = PrincipalJson(delegate.principal);
    link["delegationInstant"] = delegate.delegationInstant.ToString();
    chainList.push_back(link);
  }
  // nlohmann::json sorts object keys by default, so the dump lists advice, audience, confirmation
  // and so on alphabetically, not in this order.
  return json{
      {"id", token.GetId()},
      {"subject", PrincipalJson(token.GetSubject())},
      {"fullName", {{"givenName", fullName.first}, {"surname", fullName.second}}},
      {"solution", token.IsSolution()},
      {"groups", groupList},
      {"validity", {{"notBefore", token.GetStartDate().ToString()}, {"notOnOrAfter", token.GetEndDate().ToString()}}},
      {"expired", ExpiredNow(token)},
      {"confirmation", ConfirmationJson(token)},
      {"renewable", token.IsRenewable()},
      {"delegable", token.IsDelegable()},
      {"delegationChain", chainList},
      {"audience", Audience(token)},
      {"advice", AdviceJson(token)},
  };
}

void WriteTokenFacts(std::ostream& out, const SsoClient::SamlToken& token, const std::string& indent) {
  // When present, the certificate's subject and SHA-256 thumbprint are appended in parentheses
  // after the method.
  std::string confirmation = FormatConfirmation(token);
  if (const Tamber::Crypto::Certificate* certificate = token.GetConfirmationCertificate()) {
    confirmation += " (" + certificate->GetSubjectName() + ", sha256 " + certificate->GetSha256Thumbprint() + ")";
  }
  std::vector<SsoClient::Advice> advice;
  token.GetAdvice(advice);
  std::vector<std::string> adviceSources;
  // Only each advice entry's source is listed here; its attributes appear only in the JSON form.
  for (const SsoClient::Advice& entry : advice) adviceSources.push_back(entry.source);

  // A vector of pairs, not a map, keeps the lines in this order.
  const std::vector<std::pair<std::string, std::string>> facts = {
      {"id", token.GetId()},
      {"subject", FormatPrincipal(token.GetSubject())},
      {"full name", FullName(token)},
      {"solution", YesNo(token.IsSolution())},
      {"groups", ListOrNone(Groups(token))},
      {"valid from", token.GetStartDate().ToString()},
      {"valid until", token.GetEndDate().ToString()},
      {"expired now", YesNo(ExpiredNow(token))},
      {"confirmation", confirmation},
      {"renewable", YesNo(token.IsRenewable())},
      {"delegable", YesNo(token.IsDelegable())},
      {"delegation chain", ListOrNone(DelegationChain(token))},
      {"audience", ListOrNone(Audience(token))},
      {"advice", ListOrNone(adviceSources)},
  };
  for (const auto& fact : facts) {
    // Labels, colon included, are left-aligned and padded to 18 columns; "delegation chain:" has
    // 17 characters, so even the longest label is followed by a space.
    out << indent << std::left << std::setw(18) << (fact.first + ":") << fact.second << "\n";
  }
}

}  // namespace Cli
