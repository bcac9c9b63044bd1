// The development STS against hostile clients and mistaken start-ups: a taken port, an address
// beyond loopback, oversized or endless requests, slow clients, an invalid configuration.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2e/DevStsEnvironment.h"
#include "support/ChildProcess.h"

namespace {

const std::string kStsProgram = SSOCLIENT_BINARY_DIR "/tools/sts/ssoclient-sts";
const size_t kLimit = 1 << 20;

// A TLS connection to the STS from a loopback address of the test's choice, without checking the
// server's certificate: these clients attack the server, they do not trust it.
class RawTlsClient {
 public:
  // Without `handshake`, the connection stalls before TLS starts, holding the worker that waits for it.
  RawTlsClient(int port, const char* from, bool handshake = true) : _context(SSL_CTX_new(TLS_client_method())) {
    _socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, from, &address.sin_addr);
    if (bind(_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error(std::string("cannot bind to ") + from);
    }
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (connect(_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || !handshake) return;
    _ssl = SSL_new(_context);
    SSL_set_fd(_ssl, _socket);
    _established = SSL_connect(_ssl) == 1;
  }
  ~RawTlsClient() {
    if (_ssl != nullptr) SSL_free(_ssl);
    SSL_CTX_free(_context);
    close(_socket);
  }
  RawTlsClient(const RawTlsClient&) = delete;
  RawTlsClient& operator=(const RawTlsClient&) = delete;

  bool IsEstablished() const { return _established; }
  bool Send(const std::string& bytes) {
    return _established && SSL_write(_ssl, bytes.data(), static_cast<int>(bytes.size())) > 0;
  }

 private:
  SSL_CTX* _context;
  SSL* _ssl = nullptr;
  int _socket = -1;
  bool _established = false;
};

class DevStsHardeningTest : public E2e::DevStsTest {
 protected:
  // A write to a connection the server closed must fail, not end the test.
  static void SetUpTestSuite() {
    signal(SIGPIPE, SIG_IGN);
    E2e::DevStsTest::SetUpTestSuite();
  }

  static int Port() { return environment->GetServer().GetPort(); }

  static std::unique_ptr<httplib::SSLClient> Client() {
    std::unique_ptr<httplib::SSLClient> client(new httplib::SSLClient("127.0.0.1", Port()));
    client->enable_server_certificate_verification(false);
    client->set_read_timeout(10);
    return client;
  }
};

// The server's own refusals (its port taken, a configuration out of range) end the program with the reason.
TEST_F(DevStsHardeningTest, ProgramRefusesWhatItCannotServeSafelyAndSaysWhy) {
  const std::string keys = environment->GetKeyDirectory();
  const std::string config = keys + "/no-lifetime.json";
  std::ofstream(config) << R"({"users": [{"name": "carol@example.com", "password": "p"}], "maxLifetimeSec": 0})";
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int exitCode;
    std::string output;  // the start of stderr, or of stdout for exit code 0
  };
  const Case cases[] = {
      {"taken port",
       {"--keys", keys, "--port", std::to_string(Port())},
       1,
       "ssoclient-sts: Cannot listen on 127.0.0.1 port " + std::to_string(Port()) +
           ": expected a free port on an address of this host, found it taken or the address foreign\n"},
      {"address beyond loopback",
       {"--keys", keys, "--address", "0.0.0.0", "--port", "0"},
       2,
       "ssoclient-sts: expected a loopback --address (127.0.0.1, ::1, localhost), found 0.0.0.0; add "
       "--listen-beyond-loopback"},
      {"lifetime of zero",
       {"--keys", keys, "--port", "0", "--config", config},
       1,
       "ssoclient-sts: " + config + ": \"maxLifetimeSec\": expected 1 to 315360000, found 0"},
      {"version", {"--version"}, 0, "ssoclient-sts 0.1.0\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const TestSupport::ProcessResult result = TestSupport::RunProgram(kStsProgram, test.arguments);
    EXPECT_EQ(test.exitCode, result.exitCode) << result.err;
    const std::string& output = test.exitCode == 0 ? result.out : result.err;
    EXPECT_EQ(test.output, output.substr(0, test.output.size())) << output;
  }
  const TestSupport::ProcessResult help = TestSupport::RunProgram(kStsProgram, {"--help"});
  EXPECT_NE(std::string::npos, help.out.find("--keys DIR [" SSOCLIENT_BINARY_DIR "/sts-keys]")) << help.out;
}

TEST_F(DevStsHardeningTest, OversizedRequestsAreAnsweredWithAFaultWhateverTheirFraming) {
  struct Case {
    const char* name;
    bool chunked;
    const char* path;
    size_t bytes;
    int status;
  };
  const Case cases[] = {
      {"declared length", false, "/sts/STSService", kLimit + 1, 413},
      {"chunked", true, "/sts/STSService", kLimit + 1, 413},
      {"other path", false, "/elsewhere", 10, 404},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const auto client = Client();
    const std::string body(test.bytes, 'x');
    const httplib::ContentProviderWithoutLength chunks = [&](size_t offset, httplib::DataSink& sink) {
      if (offset < body.size()) return sink.write(body.data(), body.size());
      sink.done();
      return true;
    };
    const httplib::Result result =
        test.chunked ? client->Post(test.path, chunks, "text/xml") : client->Post(test.path, body, "text/xml");
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(test.status, result->status);
    EXPECT_NE(std::string::npos, result->body.find("<faultcode>soapenv:Client</faultcode>")) << result->body;
  }
}

TEST_F(DevStsHardeningTest, AConnectionThatNeverEndsItsRequestIsCutAfterAFewMegabytes) {
  RawTlsClient client(Port(), "127.0.0.1");
  ASSERT_TRUE(client.IsEstablished());
  const std::string block(64 << 10, 'x');
  size_t sent = 0;
  // Far beyond what a connection may send; the server closes it long before.
  while (sent < (256u << 20) && client.Send(block)) sent += block.size();
  EXPECT_LT(sent, 16u << 20);
}

TEST_F(DevStsHardeningTest, SlowClientsOfOneAddressLeaveWorkersForOthers) {
  // More than the server's 32 workers, each stalled before its handshake, from an address of their own.
  std::vector<std::unique_ptr<RawTlsClient>> stalled;
  for (int i = 0; i < 40; ++i) stalled.emplace_back(new RawTlsClient(Port(), "127.0.0.2", false));

  // Well within the 5 s the stalled ones may hold a worker.
  const auto client = Client();
  client->set_connection_timeout(3);
  client->set_read_timeout(3);
  const httplib::Result result = client->Post("/sts/STSService", "<not-soap/>", "text/xml");
  ASSERT_TRUE(result) << "a client of another address was starved: " << httplib::to_string(result.error());
  EXPECT_EQ(500, result->status);
}

}  // namespace
