#include "tamber/xml/security/SubtreeCanonicalization.h"

#include <algorithm>
#include <vector>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <xmlsec/strings.h>
#include <xmlsec/xmltree.h>

#include "tamber/xml/security/Algorithms.h"
#include "tamber/xml/security/CanonicalWriter.h"
#include "tamber/xml/security/Signature.h"

namespace Tamber {
namespace Xml {
namespace Security {

std::vector<std::string> SplitPrefixList(const std::string& list) {
  std::vector<std::string> prefixes;
  boost::split(prefixes, list, boost::is_any_of(" \t\r\n"), boost::token_compress_on);
  prefixes.erase(std::remove(prefixes.begin(), prefixes.end(), std::string()), prefixes.end());
  return prefixes;
}

std::string CanonicalizeSubtree(xmlNodePtr root, xmlNodePtr excluded, const Canonicalization& form) {
  const bool exclusive = IsExclusiveCanonicalization(form.algorithm);
  CanonicalForm canonical{exclusive, form.keepComments && CanonicalizationKeepsComments(form.algorithm), {}};
  if (exclusive) canonical.inclusivePrefixes = SplitPrefixList(form.inclusivePrefixes);
  std::string text;
  WriteCanonicalForm(root, excluded, canonical, text);
  return text;
}

std::string InclusivePrefixesOf(xmlNodePtr method) {
  for (const xmlChar* ns : {xmlSecNsExcC14N, xmlSecNsExcC14NWithComments}) {
    if (xmlNodePtr inclusive = xmlSecFindChild(method, xmlSecNodeInclusiveNamespaces, ns)) {
      xmlChar* list = xmlGetProp(inclusive, xmlSecAttrPrefixList);
      std::string prefixes = list != nullptr ? reinterpret_cast<const char*>(list) : "";
      xmlFree(list);
      return prefixes;
    }
  }
  return "";
}

}  // namespace Security
}  // namespace Xml
}  // namespace Tamber
