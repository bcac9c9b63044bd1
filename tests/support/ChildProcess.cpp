/*
 * Runs a program as a child process with its stdin, stdout and stderr on pipes, writes all the
 * input first, and then drains both output pipes with poll until they close or the time limit
 * passes. On timeout the child is killed. The child is always reaped, and its captured output is
 * returned with an exit code that is -1 when the child was killed or did not exit normally.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace TestSupport {

ProcessResult RunProgram(const std::string& path, const std::vector<std::string>& arguments, const std::string& input,
                         std::chrono::seconds limit) {
  std::vector<std::string> argv = {path};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> pointers;
  // execv wants a null-terminated array of writable char pointers; these point into argv's
  // strings, which outlive the exec call.
  for (std::string& argument : argv) pointers.push_back(&argument[0]);
  pointers.push_back(nullptr);

  int in[2], out[2], err[2];
  // O_CLOEXEC makes exec close the original pipe descriptors in the child, leaving only the dup2
  // copies; an extra write end left open would keep EOF from ever arriving.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe2 failed");
  }
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    execv(pointers[0], pointers.data());
    // Exit status 127 reports that exec failed, and _exit skips the copied process's exit handlers
    // and flushes.
    _exit(127);
  }
  // The parent drops the child's ends, so reads see EOF once the child closes its own.
  for (int fd : {in[0], out[1], err[1]}) close(fd);
  // Passwords and small inputs fit the pipe's buffer, so writing first cannot block for long.
  signal(SIGPIPE, SIG_IGN);
  // Loops over partial writes and stops at the first error, for example when the child has already
  // exited, in which case the rest of the input is dropped.
  for (size_t written = 0; written < input.size();) {
    const ssize_t count = write(in[1], input.data() + written, input.size() - written);
    if (count <= 0) break;
    written += static_cast<size_t>(count);
  }
  // Closing the write end gives the child EOF on stdin.
  close(in[1]);

  ProcessResult result;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  bool killed = false;
  // A descriptor set to -1 is ignored by poll, and the loop ends once both streams are closed.
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The timeout is recomputed on each pass; when it runs out, the output read so far is kept and
    // the exit code becomes -1.
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    // A failed poll, such as one interrupted by a signal, is simply retried with the recomputed
    // time left.
    if (poll(fds, 2, static_cast<int>(left.count())) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t count = read(fds[i].fd, buffer, sizeof buffer);
      if (count < 0 && errno == EINTR) continue;
      if (count > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(count));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
  }
  // Only pipes still open after a kill remain to be closed here.
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitCode = (!killed && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace TestSupport
