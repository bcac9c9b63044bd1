// ssoclient-sts: the development STS on loopback, until SIGINT or SIGTERM.

#include <arpa/inet.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <filesystem>
#include <iostream>

#include "DevSts.h"
#include "KeyDirectory.h"

namespace {

// Returned when a non-loopback --address comes without --listen-beyond-loopback.
const int kExitUsage = 2;

// 127.0.0.0/8, ::1 or "localhost": only this host's own programs can connect.
bool IsLoopback(const std::string& address) {
  // Only this exact spelling counts; other host names fall through to address parsing and fail it.
  if (address == "localhost") return true;
  in_addr v4 = {};
  if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6 = {};
  return inet_pton(AF_INET6, address.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("A development WS-Trust STS over HTTPS on loopback, issuing SAML 2.0 tokens.", "ssoclient-sts");
  app.set_version_flag("--version", "ssoclient-sts " SSOCLIENT_VERSION);
  std::string generateDirectory;
  // Defaults to SSOCLIENT_STS_DEFAULT_KEYS, which the help shows next to DIR.
  std::string keyDirectory = SSOCLIENT_STS_DEFAULT_KEYS;
  std::string configFile;
  bool beyondLoopback = false;
  DevSts::Config options;
  // Set before the option is declared, so capture_default_str shows 8443 in the help.
  options.port = 8443;
  app.add_option("--generate", generateDirectory, "Write fresh keys into DIR and exit")->option_text("DIR");
  app.add_option("--keys", keyDirectory, "Key directory; generated when it holds no keys")
      ->option_text("DIR [" + keyDirectory + "]");
  app.add_option("--config", configFile, "Users and solution users (JSON)")
      ->option_text("FILE")
      ->check(CLI::ExistingFile);
  app.add_option("--address", options.address,
                 "Address to listen on; one that is not loopback needs --listen-beyond-loopback")
      ->capture_default_str();
  app.add_flag("--listen-beyond-loopback", beyondLoopback,
               "Accept an --address other hosts can reach: they get tokens for the configured users");
  app.add_option("--port", options.port, "Port to listen on (0: any free port)")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str();
  // Returns from main on a parse error, --help or --version.
  CLI11_PARSE(app, argc, argv);

  // The address is checked before --generate is handled, so a refused address also stops key
  // generation.
  if (!IsLoopback(options.address)) {
    if (!beyondLoopback) {
      std::cerr << "ssoclient-sts: expected a loopback --address (127.0.0.1, ::1, localhost), found " << options.address
                << "; add --listen-beyond-loopback to serve other hosts" << std::endl;
      return kExitUsage;
    }
    std::cerr << "ssoclient-sts: warning: listening on " << options.address
              << ", beyond loopback: whoever reaches it gets tokens for the configured users" << std::endl;
  }

  try {
    // With --generate, the program writes keys and exits without loading any configuration or
    // starting the server.
    if (!generateDirectory.empty()) {
      DevSts::GenerateKeys(generateDirectory);
      std::cout << "Keys written to " << generateDirectory << std::endl;
      return 0;
    }
    // Only the signing key file's presence is checked before keys are generated into the
    // directory.
    if (!std::filesystem::exists(DevSts::KeyPath(keyDirectory, DevSts::kSigningKeyFile))) {
      DevSts::GenerateKeys(keyDirectory);
      std::cout << "Generated keys in " << keyDirectory << std::endl;
    }
    DevSts::Config config =
        configFile.empty() ? DevSts::DefaultConfig(keyDirectory) : DevSts::LoadConfig(configFile, keyDirectory);
    // The command-line address and port replace whatever the loaded configuration held.
    config.address = options.address;
    config.port = options.port;

    // Blocked before the server's threads start, so that they inherit the mask and the
    // signals reach sigwait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // A client that hangs up mid-answer must not end the server.
    signal(SIGPIPE, SIG_IGN);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    DevSts::Server server(config);
    server.Start();
    std::cout << "Dev STS listening on " << server.GetUrl() << std::endl
              << "Trust " << DevSts::KeyPath(keyDirectory, DevSts::kCaCertificateFile) << " for TLS and "
              << DevSts::KeyPath(keyDirectory, DevSts::kSigningCertificateFile) << " for tokens" << std::endl;
    int signal = 0;
    // Waits for SIGINT or SIGTERM; which of the two arrived is not used.
    sigwait(&stopSignals, &signal);
    server.Stop();
    std::cout << "Stopped" << std::endl;
  } catch (const std::exception& e) {
    // An exception from key generation, configuration loading or the server ends the process with
    // status 1.
    std::cerr << "ssoclient-sts: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
