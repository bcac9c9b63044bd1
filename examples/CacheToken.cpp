// Keeps a user's token valid for a service's requests: the cache asks the STS once, hands the same
// token to every caller while it lasts, and replaces it in the background before it runs out.
// Usage: CacheToken STS_URL TLS_CA_PEM STS_SIGNING_CERT_PEM USER  (password on standard input)
#include <ssoClient/ssoClient.h>
#include <tamber/tamber.h>

#include <iostream>

#include "ReadFile.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: CacheToken STS_URL TLS_CA_PEM STS_SIGNING_CERT_PEM USER < PASSWORD\n";
    return 2;
  }
  try {
    Tamber::Ssl::SSLContextOptions tls;
    tls.trustedCertificatesPem = ReadFile(argv[2]);
    Tamber::Ref<Tamber::Ssl::SSLContext> sslContext;
    Tamber::Ssl::CreateSSLContext(tls, sslContext);
    Tamber::Ref<const Tamber::Crypto::Certificate> stsCertificate;
    Tamber::Crypto::CreateCertificateFromPem(ReadFile(argv[3]), stsCertificate);

    SsoClient::SecurityTokenServiceConfig config;
    config.stsUrl = argv[1];
    config.trustedCertificates.push_back(stsCertificate);
    config.sslContext = sslContext.get();

    SsoClient::Credentials credentials{argv[4], ""};
    std::getline(std::cin, credentials.password);
    // Asked before each acquisition: an application would read its secret store here.
    const auto provider = [credentials] { return credentials; };
    SsoClient::TokenCacheOptions options;  // refresh at 75 % of the lifetime, hand out >= 60 s
    auto cache =
        SsoClient::CreateTokenCache(SsoClient::CreateSecurityTokenService(config),
                                    SsoClient::TokenSource::ByPassword(provider), SsoClient::TokenSpec(), options);

    const auto token = cache->GetToken();  // one request to the STS
    std::cout << "token valid until " << token->GetEndDate().ToString() << "\n"
              << "second call served the cached token: " << (cache->GetToken() == token ? "yes" : "no") << "\n";
    return 0;
  } catch (const SsoClient::InvalidCredentialsException& e) {
    std::cerr << "wrong user name or password: " << e.what() << "\n";
    return 3;
  } catch (const std::exception& e) {
    std::cerr << "failed: " << e.what() << "\n";
    return 1;
  }
}
