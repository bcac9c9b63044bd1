/*
 * Reads files named on the command line into raw text, certificate lists, and a holder-of-key
 * certificate with its private key. Each read or parse failure of a named file becomes a CliError
 * of class FileError with exit code 2, naming the path. The user therefore sees which file was
 * wrong rather than a bare crypto error.
 */
#include "InputFiles.h"

#include <fstream>
#include <iostream>
#include <sstream>

#include "CommonOptions.h"
#include "ExitCodes.h"
#include "tamber/Exception.h"

namespace Cli {
namespace {

CliError FileError(const std::string& path, const std::string& problem) {
  return CliError("FileError", kExitCodeUsage, "file '" + path + "': " + problem);
}

}  // namespace

std::string ReadTextFile(const std::string& path) {
  // Binary mode keeps the bytes as they are, so CRLF line ends reach the parsers unchanged on any
  // platform.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileError(path, "cannot be opened for reading");
  std::ostringstream text;
  text << in.rdbuf();
  // Only bad() is checked: reaching end of file is expected, and an empty file yields an empty
  // string rather than an error.
  if (in.bad()) throw FileError(path, "cannot be read");
  return text.str();
}

std::string ReadInput(const std::string& path) {
  // For kStandardStream, standard input is read to its end with no error check.
  if (path != kStandardStream) return ReadTextFile(path);
  std::ostringstream text;
  text << std::cin.rdbuf();
  return text.str();
}

SsoClient::CertificateList LoadCertificates(const std::vector<std::string>& paths) {
  SsoClient::CertificateList result;
  for (const std::string& path : paths) {
    std::vector<Tamber::Ref<const Tamber::Crypto::Certificate>> certificates;
    try {
      Tamber::Crypto::CreateCertificatesFromPem(ReadTextFile(path), certificates);
    } catch (const Tamber::Crypto::CryptoException& e) {
      // Only CryptoException is translated here; a FileError from ReadTextFile passes through
      // unchanged.
      throw FileError(path, std::string("expected PEM certificates: ") + e.what());
    }
    // Certificates are appended file by file, in the order the paths were given.
    result.insert(result.end(), certificates.begin(), certificates.end());
  }
  return result;
}

boost::optional<SsoClient::HolderOfKeyConfig> LoadHolderOfKey(const std::string& certificatePath,
                                                              const std::string& keyPath) {
  // Neither path given means no holder-of-key identity; one without the other is rejected just
  // below.
  if (certificatePath.empty() && keyPath.empty()) return boost::none;
  if (certificatePath.empty() || keyPath.empty()) {
    throw CliError("UsageError", kExitCodeUsage, "--cert and --key must be given together");
  }
  SsoClient::HolderOfKeyConfig config;
  try {
    Tamber::Crypto::CreateCertificateFromPem(ReadTextFile(certificatePath), config.certificate);
  } catch (const Tamber::Crypto::CryptoException& e) {
    throw FileError(certificatePath, std::string("expected a PEM certificate: ") + e.what());
  }
  try {
    Tamber::Crypto::CreatePrivateKeyFromPem(ReadTextFile(keyPath), config.privateKey);
  } catch (const Tamber::Crypto::CryptoException& e) {
    throw FileError(keyPath, std::string("expected an unencrypted PEM private key: ") + e.what());
  }
  // Checked here so that a mismatched pair fails as a usage error naming both files before the
  // identity is used.
  if (!config.privateKey->Matches(*config.certificate)) {
    throw FileError(keyPath, "the key does not match the certificate of '" + certificatePath + "'");
  }
  return config;
}

}  // namespace Cli
