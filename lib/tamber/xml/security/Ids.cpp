/*
 * Recognises ID attributes by their exact local name and finds them, either among one element's
 * attributes or by walking every element of a subtree and comparing each ID attribute's text with
 * the wanted value.
 */
#include "tamber/xml/security/Ids.h"

#include "tamber/xml/LibXml.h"
#include "tamber/xml/TreeWalk.h"
#include "tamber/xml/security/Signature.h"

namespace Tamber {
namespace Xml {
namespace Security {

bool IsIdAttribute(xmlAttrPtr attribute) {
  return xmlStrEqual(attribute->name, BAD_CAST "ID") || xmlStrEqual(attribute->name, BAD_CAST "Id") ||
         xmlStrEqual(attribute->name, BAD_CAST "id");
}

xmlAttrPtr FindIdAttribute(xmlNodePtr element) {
  for (xmlAttrPtr attribute = element->properties; attribute != nullptr; attribute = attribute->next) {
    if (IsIdAttribute(attribute)) return attribute;
  }
  return nullptr;
}

std::vector<xmlAttrPtr> FindIdAttributes(xmlNodePtr root, const std::string& id) {
  std::vector<xmlAttrPtr> found;
  ForEachInSubtree(root, [&found, &id](xmlNodePtr node) {
    if (node->type != XML_ELEMENT_NODE) return;
    for (xmlAttrPtr attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
      std::string joined;  // used only by a value of several nodes: the usual one is compared where it lies
      // An element with two ID attributes of equal value is added twice, so a caller counting the
      // matches sees both.
      if (IsIdAttribute(attribute) && AttributeText(attribute, joined) == id) found.push_back(attribute);
    }
  });
  return found;
}

}  // namespace Security
}  // namespace Xml
}  // namespace Tamber
