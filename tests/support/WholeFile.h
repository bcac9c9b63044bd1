#ifndef TESTS_SUPPORT_WHOLEFILE_H
#define TESTS_SUPPORT_WHOLEFILE_H

// Reads a whole file, for the tests, benchmarks and fuzz targets alike (header only: the benchmarks
// and fuzz targets do not link the test support library).

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace TestSupport {

// The bytes of the file at `path`; std::runtime_error naming the file when it cannot be read.
inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  if (!in || !(content << in.rdbuf())) throw std::runtime_error("cannot read " + path);
  return content.str();
}

}  // namespace TestSupport

#endif
