/*
 * Obtains a user's password from a file, from an interactive prompt with echo turned off, or from
 * piped standard input, in that order of preference. Only the first line is used, with a trailing
 * carriage return stripped. An empty result is a usage error naming where the password was looked
 * for.
 */
#include "PasswordInput.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <sstream>

#include "ExitCodes.h"
#include "InputFiles.h"

namespace Cli {
namespace {

std::string FirstLine(std::istream& in) {
  std::string line;
  std::getline(in, line);
  // Stripping the CR means a file saved with Windows line ends, e.g. "secret\r\n", yields
  // "secret".
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Turns terminal echo off for its lifetime, so that an exception still restores it.
class EchoOff {
 public:
  // _saved is declared before _active, so it is value-initialized first and then filled by
  // tcgetattr. _active stays false when stdin is not a terminal or either call fails, so the
  // destructor restores only a change that was actually made.
  EchoOff() : _saved(), _active(tcgetattr(STDIN_FILENO, &_saved) == 0) {
    if (!_active) return;
    termios quiet = _saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH discards typed-ahead input, so characters typed before the prompt are not taken as
    // the password.
    _active = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  ~EchoOff() {
    if (_active) tcsetattr(STDIN_FILENO, TCSAFLUSH, &_saved);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  termios _saved;
  bool _active;
};

std::string Prompt(const std::string& user) {
  // The prompt goes to stderr so that stdout stays free for the command's output.
  std::cerr << "Password for " << user << ": " << std::flush;
  std::string password;
  {
    EchoOff echoOff;
    password = FirstLine(std::cin);
  }
  // The user's Enter was not echoed, so a newline is written here to end the prompt line.
  std::cerr << std::endl;
  return password;
}

}  // namespace

std::string ReadPassword(const std::string& user, const std::string& passwordFile) {
  std::string password;
  std::string source;
  if (!passwordFile.empty()) {
    std::istringstream text(ReadTextFile(passwordFile));
    password = FirstLine(text);
    source = "the first line of '" + passwordFile + "'";
  } else if (isatty(STDIN_FILENO)) {
    password = Prompt(user);
    source = "the prompt";
  } else {
    password = FirstLine(std::cin);
    source = "the first line of standard input";
  }
  if (password.empty()) {
    throw CliError("UsageError", kExitCodeUsage, "expected a password on " + source + ", found an empty line");
  }
  return password;
}

}  // namespace Cli
