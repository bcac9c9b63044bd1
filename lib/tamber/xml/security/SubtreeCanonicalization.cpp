/*
 * Builds the CanonicalForm that WriteCanonicalForm consumes from a Canonicalization and writes one
 * subtree's canonical text, either appended to a caller's string or returned as a new one. It also
 * splits an InclusiveNamespaces prefix list on XML whitespace. Prefixes reach the writer only for
 * exclusive forms.
 */
#include "tamber/xml/security/SubtreeCanonicalization.h"

#include <algorithm>
#include <vector>

#include "tamber/xml/security/CanonicalWriter.h"
#include "tamber/xml/security/Signature.h"

namespace Tamber {
namespace Xml {
namespace Security {

std::vector<std::string> SplitPrefixList(const std::string& list, size_t limit) {
  static const char kSpace[] = " \t\r\n";
  std::vector<std::string> prefixes;
  prefixes.reserve(4);  // lists name a few prefixes: one allocation, not one per doubling
  // Each pass starts at the next non-space character. The loop stops when none is left or once one
  // entry past `limit` has been taken. For "  a  b" this yields "a" then "b"; an empty or
  // all-space list yields nothing; limit 0 yields at most one entry.
  for (size_t start = list.find_first_not_of(kSpace); start != std::string::npos && prefixes.size() <= limit;
       start = list.find_first_not_of(kSpace, start)) {
    // When no separator follows, find_first_of returns npos and the minimum clamps it to the end
    // of the string, so the last prefix runs to the end.
    const size_t end = std::min(list.find_first_of(kSpace, start), list.size());
    prefixes.push_back(list.substr(start, end - start));
    start = end;
  }
  return prefixes;
}

void CanonicalizeSubtree(xmlNodePtr root, xmlNodePtr excluded, const Canonicalization& form, std::string& out) {
  const bool exclusive = form.algorithm->exclusive;
  // Comments are written only when the caller asks for them and the algorithm keeps them; either
  // one being false drops them.
  CanonicalForm canonical{exclusive, form.keepComments && form.algorithm->withComments, {}};
  // Inclusive forms ignore the prefix list. Exclusive forms take every prefix, since the default
  // limit is SIZE_MAX.
  if (exclusive) canonical.inclusivePrefixes = SplitPrefixList(form.inclusivePrefixes);
  WriteCanonicalForm(root, excluded, canonical, out);
}

// Delegates to the appending overload with a fresh string.
std::string CanonicalizeSubtree(xmlNodePtr root, xmlNodePtr excluded, const Canonicalization& form) {
  std::string text;
  CanonicalizeSubtree(root, excluded, form, text);
  return text;
}

}  // namespace Security
}  // namespace Xml
}  // namespace Tamber
