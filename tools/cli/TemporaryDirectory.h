#ifndef TOOLS_CLI_TEMPORARYDIRECTORY_H
#define TOOLS_CLI_TEMPORARYDIRECTORY_H

#include <string>

namespace Cli {

// A fresh private directory below the system's temporary directory, removed with all its
// content on destruction. The tests use it too.
class TemporaryDirectory {
 public:
  // std::system_error naming the directory it could not create.
  explicit TemporaryDirectory(const std::string& prefix = "ssoclient-");
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::string& GetPath() const { return _path; }
  // GetPath() + "/" + name.
  std::string File(const std::string& name) const;

 private:
  std::string _path;
};

}  // namespace Cli

#endif
