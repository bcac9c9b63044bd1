#include "support/ChildProcess.h"

#include <sys/wait.h>

#include <boost/asio/io_context.hpp>
#include <boost/process.hpp>
#include <csignal>
#include <future>
#include <system_error>

namespace TestSupport {

ProcessResult RunProgram(const std::string& path, const std::vector<std::string>& arguments, const std::string& input,
                         std::chrono::seconds limit) {
  namespace bp = boost::process;
  // A child that exits without reading its input must fail the write, not end the test.
  signal(SIGPIPE, SIG_IGN);
  boost::asio::io_context io;
  std::future<std::string> out, err;
  std::error_code launch;
  bp::child child(path, bp::args(arguments), bp::std_in<boost::asio::buffer(input), bp::std_out> out, bp::std_err > err,
                  io, launch);
  ProcessResult result;
  if (launch) {
    result.exitCode = 127;
    return result;
  }
  io.run_for(limit);
  if (!io.stopped()) {
    child.terminate();
    return result;
  }
  child.wait();
  result.out = out.get();
  result.err = err.get();
  const int status = child.native_exit_code();
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace TestSupport
