/*
 * Reads a whole file in binary mode into a string, throwing std::runtime_error when it cannot be
 * opened or read.
 */
#include "TextFile.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace TokenIssuer {

std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  if (!in || !(content << in.rdbuf())) throw std::runtime_error("Cannot read " + path);
  return content.str();
}

}  // namespace TokenIssuer
