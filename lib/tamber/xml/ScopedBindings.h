#ifndef TAMBER_XML_SCOPEDBINDINGS_H
#define TAMBER_XML_SCOPEDBINDINGS_H

#include <algorithm>
#include <boost/container/small_vector.hpp>
#include <cstddef>
#include <utility>

namespace Tamber {
namespace Xml {

// Names bound to values by nested scopes, such as namespace prefixes by the elements that declare
// them: the value of a name is found by a binary search however many bindings are in force, and
// ending a scope restores what its bindings shadowed. `Value` is a pointer, null for no binding;
// `Less` orders names, and names that neither precedes are the same. Sized so that a document of
// the usual depth allocates nothing here.
template <class Name, class Value, class Less>
class ScopedBindings {
 public:
  // Where the innermost scope begins, for UndoTo.
  size_t Mark() const { return _shadowed.size(); }

  void Bind(Name name, Value value) {
    const auto binding = Locate(name);
    if (IsBindingOf(binding, name)) {
      _shadowed.emplace_back(name, binding->second);
      binding->second = value;
    } else {
      _shadowed.emplace_back(name, nullptr);
      _inForce.emplace(binding, name, value);
    }
  }

  // Undoes the bindings made since Mark() returned `mark`, innermost first.
  void UndoTo(size_t mark) {
    for (; _shadowed.size() > mark; _shadowed.pop_back()) {
      const Binding& undone = _shadowed.back();
      const auto binding = Locate(undone.first);
      if (undone.second == nullptr) {
        _inForce.erase(binding);
      } else {
        binding->second = undone.second;
      }
    }
  }

  // The value `name` is bound to, or null.
  Value Find(Name name) {
    const auto binding = Locate(name);
    return IsBindingOf(binding, name) ? binding->second : nullptr;
  }

 private:
  using Binding = std::pair<Name, Value>;
  using Stack = boost::container::small_vector<Binding, 16>;

  // The binding of `name` in _inForce, or where it would go.
  typename Stack::iterator Locate(Name name) {
    return std::lower_bound(_inForce.begin(), _inForce.end(), name,
                            [](const Binding& binding, Name other) { return Less()(binding.first, other); });
  }

  bool IsBindingOf(typename Stack::iterator binding, Name name) const {
    return binding != _inForce.end() && !Less()(name, binding->first);
  }

  // The nearest binding of each name in force, sorted by name.
  Stack _inForce;
  // What each binding made shadowed (null where the name was not bound), innermost last.
  Stack _shadowed;
};

}  // namespace Xml
}  // namespace Tamber

#endif
