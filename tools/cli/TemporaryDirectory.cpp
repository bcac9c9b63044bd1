/*
 * Creates a uniquely named directory with mkdtemp in the system temporary directory and removes it
 * recursively on destruction, ignoring any error there; File only joins a name onto that path.
 */
#include "TemporaryDirectory.h"

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

namespace Cli {

TemporaryDirectory::TemporaryDirectory(const std::string& prefix) {
  const std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  // mkdtemp rewrites the trailing X characters in place, so it needs a writable, NUL-terminated
  // copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "expected to create a directory like '" + pattern + "'");
  }
  _path = buffer.data();
}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(_path, ignored);
}

std::string TemporaryDirectory::File(const std::string& name) const { return _path + "/" + name; }

}  // namespace Cli
