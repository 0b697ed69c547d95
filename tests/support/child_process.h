#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Qel::Test {

// How a child process ended.
struct ExitStatus {
  enum class Kind { NotStarted, Exited, Signalled, TimedOut };
  Kind kind = Kind::NotStarted;
  int code = 0;  // the exit code when Exited, the signal number when Signalled

  bool IsCleanExit() const { return kind == Kind::Exited && code == 0; }
  std::string Describe() const;
};

// A program run in the background with its standard output and standard
// error captured separately by reader threads; standard input is /dev/null.
// A process still running when the object goes away is killed.
class ChildProcess {
 public:
  enum class Stream { StdOut, StdErr };

  // Starts `program`, a path (absolute, or relative to `workingDirectory`),
  // with `arguments` after argv[0] in `workingDirectory`. The child gets this process's
  // environment with `environmentOverrides` ("NAME=value") replacing or
  // adding entries.
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& workingDirectory,
               const std::vector<std::string>& environmentOverrides = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid > 0; }
  pid_t Pid() const { return pid; }
  bool IsRunning();

  // Waits for the process to end; past the timeout it is killed and the
  // result says TimedOut. Once this returns, all output has been read.
  ExitStatus WaitForExit(int timeoutMs);

  // Waits until the stream contains `text`; false on timeout or when the
  // stream has ended without it.
  bool WaitForOutput(Stream stream, const std::string& text, int timeoutMs);

  std::string Output(Stream stream) const;

 private:
  struct Capture {
    int fd = -1;
    std::string text;
    bool ended = false;
    std::thread reader;
  };

  void ReadUntilEnd(Capture& capture);
  bool Reap(int waitFlags);
  void FinishReading();
  const Capture& CaptureOf(Stream stream) const {
    return stream == Stream::StdOut ? out : err;
  }

  pid_t pid = -1;
  ExitStatus status;
  bool reaped = false;
  mutable std::mutex mutex;
  std::condition_variable outputChanged;
  Capture out;
  Capture err;
};

}  // namespace Qel::Test
