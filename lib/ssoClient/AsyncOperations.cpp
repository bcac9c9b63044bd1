/*
 * Gives the token service asynchronous twins of its synchronous operations. Each twin binds the
 * synchronous member, named through the SecurityTokenService interface, to a fresh copy of the
 * service and to its arguments, giving a call without arguments. SyncToAsyncCall schedules that
 * call on the thread pool and returns at once, and the callback later gets the result or a failure
 * value with the exception.
 */
#include "ssoClient/AsyncOperations.h"

#include <boost/bind/bind.hpp>
#include <boost/function.hpp>
#include <boost/none.hpp>

#include "ssoClient/SecurityTokenServiceImpl.h"

namespace SsoClient {

namespace {

// A bound token operation. The two-argument SyncToAsyncCall supplies its failure value, a null
// token.
typedef boost::function<boost::shared_ptr<const SamlToken>()> TokenCall;
// A bound validation, paired with boost::none as its failure value, so on failure the callback
// receives boost::none instead of a bool.
typedef boost::function<bool()> ValidateCall;

}  // namespace

// Each twin binds the synchronous operation of a private copy of the service, reached through the
// interface, to copies of its arguments; the work item keeps them alive until it is destroyed.

void SecurityTokenServiceImpl::AcquireTokenAsync(const std::string& user, const std::string& password,
                                                 const TokenSpec& spec, const TokenCallback& callback) const {
  // boost::bind stores copies of user and password, so they live in the work item until the pool
  // destroys it, not just for this call.
  TokenCall call = boost::bind(&SecurityTokenService::AcquireToken, CopyForWorkItem(), user, password, spec);
  SyncToAsyncCall(call, callback);
}

void SecurityTokenServiceImpl::AcquireTokenByGssAsync(const TokenSpec& spec,
                                                      const boost::shared_ptr<NegotiationHandler>& handler,
                                                      const TokenCallback& callback) const {
  TokenCall call = boost::bind(&SecurityTokenService::AcquireTokenByGSS, CopyForWorkItem(), spec,
                               PassByRefHelper<NegotiationHandler>(handler));
  SyncToAsyncCall(call, callback);
}

void SecurityTokenServiceImpl::AcquireTokenByCertificateAsync(const TokenSpec& spec,
                                                              const TokenCallback& callback) const {
  TokenCall call = boost::bind(&SecurityTokenService::AcquireTokenByCertificate, CopyForWorkItem(), spec);
  SyncToAsyncCall(call, callback);
}

void SecurityTokenServiceImpl::AcquireTokenByTokenAsync(const boost::shared_ptr<const SamlToken>& token,
                                                        const TokenSpec& spec, const TokenCallback& callback) const {
  TokenCall call = boost::bind(&SecurityTokenService::AcquireTokenByToken, CopyForWorkItem(),
                               PassByRefHelper<const SamlToken>(token), spec);
  SyncToAsyncCall(call, callback);
}

void SecurityTokenServiceImpl::ValidateSubjectAsync(const boost::shared_ptr<const SamlToken>& token,
                                                    const ValidateCallback& callback) const {
  ValidateCall call =
      boost::bind(&SecurityTokenService::ValidateSubject, CopyForWorkItem(), PassByRefHelper<const SamlToken>(token));
  // boost::none is what the callback gets when ValidateSubject raises a Tamber::Exception.
  SyncToAsyncCall(call, callback, boost::none);
}

void SecurityTokenServiceImpl::RenewTokenAsync(const boost::shared_ptr<const SamlToken>& token, long long lifetimeSec,
                                               const TokenCallback& callback) const {
  TokenCall call = boost::bind(&SecurityTokenService::RenewToken, CopyForWorkItem(),
                               PassByRefHelper<const SamlToken>(token), lifetimeSec);
  SyncToAsyncCall(call, callback);
}

// The copy is a new object owned by the returned pointer, so a scheduled call does not depend on
// this service outliving it.
boost::shared_ptr<const SecurityTokenService> SecurityTokenServiceImpl::CopyForWorkItem() const {
  return boost::shared_ptr<const SecurityTokenService>(new SecurityTokenServiceImpl(*this));
}

}  // namespace SsoClient
