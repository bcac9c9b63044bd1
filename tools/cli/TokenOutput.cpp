/*
 * Writes an obtained token either to a file or to the output stream, with facts about it as text
 * or JSON. The file is created with mode 0600 and written in a loop that retries interrupted and
 * partial writes. Failures become a CliError carrying the system's reason.
 */
#include "TokenOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ExitCodes.h"
#include "TokenFacts.h"

namespace Cli {
namespace {

CliError WriteError(const std::string& path, const std::string& reason) {
  return CliError("FileError", kExitCodeOther, "file '" + path + "': cannot be written: " + reason);
}

// A token is a credential: the file is created for its owner alone.
void WriteSecretFile(const std::string& path, const std::string& text) {
  // O_TRUNC empties an existing file, but that file keeps its earlier mode, since 0600 applies
  // only when the file is created.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw WriteError(path, std::strerror(errno));
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t count = write(fd, text.data() + written, text.size() - written);
    // An interrupted write is retried; a return of zero counts as a failure rather than being
    // retried endlessly.
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      const std::string reason = std::strerror(errno);
      close(fd);
      throw WriteError(path, reason);
    }
    written += static_cast<size_t>(count);
  }
  if (close(fd) != 0) throw WriteError(path, std::strerror(errno));
}

}  // namespace

void WriteTokenResult(const SsoClient::SamlToken& token, const CommonOptions& options, std::ostream& out) {
  // Giving kStandardStream as the output file means the same as giving none: the token goes to
  // out.
  if (!options.outFile.empty() && options.outFile != kStandardStream) {
    WriteSecretFile(options.outFile, token.ToXml());
    if (options.json) {
      out << TokenFactsJson(token).dump(2) << "\n";
    } else {
      out << "token written to " << options.outFile << "\n";
      WriteTokenFacts(out, token);
    }
  } else if (options.json) {
    nlohmann::json result = TokenFactsJson(token);
    // Without a file the JSON also carries the token's XML in an xml member.
    result["xml"] = token.ToXml();
    out << result.dump(2) << "\n";
  } else {
    out << token.ToXml() << "\n";
  }
  out.flush();
}

}  // namespace Cli
