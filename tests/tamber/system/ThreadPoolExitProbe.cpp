// A program whose first use of OpenSSL is on a worker of the process's thread pool, and which then
// returns from main, as a server validating tokens asynchronously may. ThreadPoolTest runs it: the
// suites themselves cannot, as their HTTPS test server initialises OpenSSL when it loads.

#include <openssl/err.h>

#include <future>

#include "tamber/system/ThreadPool.h"

int main() {
  std::promise<void> done;
  Tamber::System::GetThreadPool().Schedule([&done] {
    ERR_raise(ERR_LIB_USER, ERR_R_PASSED_INVALID_ARGUMENT);  // gives the worker an error queue
    done.set_value();
  });
  done.get_future().wait();
  return 0;
}
