// Fuzzes what the client reads from the STS: every input is handed to the four answer handlers
// (issued token, validation verdict, renewed token, SPNEGO leg). Each must end in a result or in
// an SsoException; anything else (a crash, a leak, a sanitizer report, another exception
// escaping) is a finding.

#include <cstddef>
#include <cstdint>
#include <string>

#include "ssoClient/Exceptions.h"
#include "ssoClient/ResponseHandlerImpl.h"
#include "tamber/Stream.h"

namespace {

template <class Handle>
void Answer(const std::string& text, Handle handle) {
  Tamber::Ref<Tamber::Reader> reader;
  Tamber::CreateStringReader(text, reader);
  try {
    handle(reader.get());
  } catch (const SsoClient::SsoException&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const SsoClient::ResponseHandlerImpl handler;
  std::string token;
  SsoClient::SPNegoResponse leg;
  Answer(text, [&](Tamber::Reader* answer) { handler.HandleAcquireTokenResponse(answer, token); });
  Answer(text, [&](Tamber::Reader* answer) { handler.HandleValidateSubjectResponse(answer); });
  Answer(text, [&](Tamber::Reader* answer) { handler.HandleRenewTokenResponse(answer, token); });
  Answer(text, [&](Tamber::Reader* answer) { handler.HandleSPNegoResponse(answer, leg); });
  return 0;
}
