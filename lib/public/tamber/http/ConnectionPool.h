#ifndef TAMBER_HTTP_CONNECTIONPOOL_H
#define TAMBER_HTTP_CONNECTIONPOOL_H

#include "tamber/Ref.h"

namespace Tamber {
namespace Http {

// Open connections and TLS sessions that the user agents given this pool share, so that a
// request of one agent can go over a connection another agent opened (keep-alive) and a new
// connection can resume an earlier TLS session. Cookies are never shared: each agent keeps its
// own in its cookie store.
//
// A connection or a TLS session serves only agents with the same server, TLS context and pin,
// whatever else they have in common, since each of those decides which server may be trusted.
// At most kMaxConnectionsPerServer connections to one server are kept, and a connection idle
// for kMaxIdleSeconds is closed instead of being used. A request with a body that the server
// may have processed is never sent again: when a kept connection closes after the whole
// request went out and before any answer, the request fails. When a kept connection fails
// before the whole request went out, the server cannot have had it, and the request goes out
// once more over a new connection.
//
// The agents keep the pool alive; agents and pool may be released in any order and from any
// thread.
class TAMBER_API ConnectionPool : public Object {
 public:
  static constexpr int kMaxConnectionsPerServer = 8;
  static constexpr int kMaxIdleSeconds = 60;
};

// A new, empty pool.
TAMBER_API void CreateConnectionPool(Ref<ConnectionPool>& pool);

}  // namespace Http
}  // namespace Tamber

#endif
