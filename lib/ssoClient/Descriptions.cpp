/*
 * Formats token specifications and tokens as one-line log texts. ASPrint fills the numbered
 * placeholders %1, %2, ... from its arguments in order. Each list of structures goes through
 * AsString, with a Write* function or PrincipalId::ToString as the writer, and lists of strings
 * are joined by boost::algorithm::join with the same separator.
 */
#include "ssoClient/Descriptions.h"

#include <boost/algorithm/string/join.hpp>

#include "tamber/MessageFormatter.h"

namespace SsoClient {

using Tamber::MessageFormatter::ASPrint;
using Tamber::MessageFormatter::BoolPrintFormatter;
using Tamber::MessageFormatter::DatePrintFormatter;

namespace {

// The one separator for AsString and for the joined string lists, so every list in a log line
// reads alike.
const char kListSeparator[] = ", ";
// Printed in place of a delegateTo that is not set.
const char kUnset[] = "<unset>";

}  // namespace

// For descriptions "a", "" and "b" the loop yields "a, b". For an empty vector, or when every
// description is empty, the result is empty.
template <class T>
std::string AsString(const std::vector<T>& items, boost::function<std::string(const T*)> writer) {
  std::string text;
  for (const T& item : items) {
    // An empty description adds neither text nor separator, wherever it stands.
    const std::string description = writer(&item);
    if (description.empty()) continue;
    // A separator goes only between two non-empty descriptions, never before the first.
    if (!text.empty()) text += kListSeparator;
    text += description;
  }
  return text;
}

// The template is defined here, not in the header, so other files can use it only for these four
// explicitly instantiated types.
template std::string AsString<Delegate>(const std::vector<Delegate>&, boost::function<std::string(const Delegate*)>);
template std::string AsString<PrincipalId>(const std::vector<PrincipalId>&,
                                           boost::function<std::string(const PrincipalId*)>);
template std::string AsString<Advice>(const std::vector<Advice>&, boost::function<std::string(const Advice*)>);
template std::string AsString<AdviceAttribute>(const std::vector<AdviceAttribute>&,
                                               boost::function<std::string(const AdviceAttribute*)>);

// delegateTo is dereferenced only when set, and the confirmation type appears as the integer of
// its enumerator.
std::string WriteTokenSpec(const TokenSpec& spec) {
  return ASPrint(
      "TokenSpec [tokenLifetimeSec=%1, delegable=%2, delegateTo=%3, renewable=%4, confirmationType=%5,"
      "audienceRestriction=%6, advice=[%7]",
      spec.tokenLifetimeSec, BoolPrintFormatter(spec.delegable), spec.delegateTo ? *spec.delegateTo : kUnset,
      BoolPrintFormatter(spec.renewable), static_cast<int>(spec.confirmation),
      boost::algorithm::join(spec.audienceRestriction, kListSeparator), AsString<Advice>(spec.advice, &WriteAdvice));
}

// The token hands out its groups and delegation chain through vectors that are filled here before
// formatting.
std::string CreateRedactedDescription(const SamlToken& token) {
  std::vector<PrincipalId> groups;
  token.GetGroups(groups);
  std::vector<Delegate> delegationChain;
  token.GetDelegationChain(delegationChain);
  return ASPrint(
      "SamlToken [subject=%1, groups=[%2], delegationChain=[%3], startTime=%4, expirationTime=%5, "
      "renewable=%6, delegable=%7, isSolution=%8,confirmationType=%9]",
      token.GetSubject().ToString(), AsString<PrincipalId>(groups, &PrincipalId::ToString),
      AsString<Delegate>(delegationChain, &WriteDelegate), DatePrintFormatter(token.GetStartDate()),
      DatePrintFormatter(token.GetEndDate()), BoolPrintFormatter(token.IsRenewable()),
      BoolPrintFormatter(token.IsDelegable()), BoolPrintFormatter(token.IsSolution()),
      static_cast<int>(token.GetConfirmationMethod()));
}

// delegate must not be null. The instant comes out as DateTime's ISO 8601 UTC text, as in "... at
// 2009-03-05T07:08:09.004Z".
std::string WriteDelegate(const Delegate* delegate) {
  return delegate->principal.ToString() + " at " + delegate->delegationInstant.ToString();
}

std::string WriteAdvice(const Advice* advice) {
  return ASPrint("Advice [source=%1, attributes=[%2]]", advice->source,
                 AsString<AdviceAttribute>(advice->attributes, &WriteAdviceAttribute));
}

// The attribute's name fills the "source=" field, and two values x and y give "attributes=[x, y]".
std::string WriteAdviceAttribute(const AdviceAttribute* attribute) {
  return ASPrint("[source=%1, attributes=[%2]]", attribute->name,
                 boost::algorithm::join(attribute->values, kListSeparator));
}

}  // namespace SsoClient
