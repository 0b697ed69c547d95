/*
 * Runs a program through fork and execve with standard input on /dev/null, and sends its standard
 * output and error through two pipes to reader threads. The threads append to a Capture under the
 * shared mutex and signal outputChanged. Reap collects the exit status through waitpid only once
 * and caches it, so IsRunning, WaitForExit and the destructor can all call it. FinishReading joins
 * the readers and closes the read ends once the process has been reaped or killed.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

extern char** environ;

namespace Qel::Test {

namespace {

// The parent's environment with the overrides applied, as "NAME=value".
std::vector<std::string> MergeEnvironment(const std::vector<std::string>& overrides) {
  std::vector<std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) merged.emplace_back(*entry);
  for (const std::string& override : overrides) {
    // The name keeps its '=', so "PATH=" matches PATH but not PATHS; each entry with that prefix
    // is replaced, and a name not yet present is appended.
    const std::string name = override.substr(0, override.find('=') + 1);
    bool replaced = false;
    for (std::string& entry : merged) {
      if (entry.compare(0, name.size(), name) == 0) {
        entry = override;
        replaced = true;
      }
    }
    if (!replaced) merged.push_back(override);
  }
  return merged;
}

// The pointers point into `strings`, which must outlive the array and not be resized; the trailing
// null is the end marker execve needs.
std::vector<char*> PointerArray(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Only async-signal-safe calls are allowed in the child between fork and
// exec: the parent has threads.
[[noreturn]] void ExecChild(int outFd, int errFd, const char* workingDirectory, char** argv,
                            char** envp) {
  const int nullFd = open("/dev/null", O_RDONLY);
  if (nullFd >= 0) dup2(nullFd, STDIN_FILENO);
  // The dup2 copies lack O_CLOEXEC, so they survive execve while the original pipe ends are closed
  // by it.
  dup2(outFd, STDOUT_FILENO);
  dup2(errFd, STDERR_FILENO);
  // chdir comes first, so a relative program path is resolved against workingDirectory; if either
  // call fails the child reports on the error pipe and exits with 127.
  if (chdir(workingDirectory) == 0) execve(argv[0], argv, envp);
  static const char message[] = "child_process: could not start the program\n";
  ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
  (void)ignored;
  _exit(127);
}

}  // namespace

std::string ExitStatus::Describe() const {
  switch (kind) {
    case Kind::NotStarted:
      return "not started";
    case Kind::Exited:
      return "exited with status " + std::to_string(code);
    case Kind::Signalled:
      return std::string("killed by signal ") + std::to_string(code) + " (" + strsignal(code) + ")";
    case Kind::TimedOut:
      return "still running at the deadline, killed";
  }
  return "unknown";
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& workingDirectory,
                           const std::vector<std::string>& environmentOverrides) {
  int outPipe[2];
  int errPipe[2];
  // O_CLOEXEC keeps these ends out of any other program started meanwhile; on failure pid stays -1
  // and Started is false.
  if (pipe2(outPipe, O_CLOEXEC) != 0) return;
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    close(outPipe[0]);
    close(outPipe[1]);
    return;
  }

  // All that execve needs is allocated here, before fork, because the child may make only
  // async-signal-safe calls.
  std::vector<std::string> argumentStrings{program};
  argumentStrings.insert(argumentStrings.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environmentStrings = MergeEnvironment(environmentOverrides);
  std::vector<char*> argv = PointerArray(argumentStrings);
  std::vector<char*> envp = PointerArray(environmentStrings);

  pid = fork();
  if (pid == 0) ExecChild(outPipe[1], errPipe[1], workingDirectory.c_str(), argv.data(), envp.data());
  // The parent drops its write ends, because a reader sees end of file only when no write end is
  // left open.
  close(outPipe[1]);
  close(errPipe[1]);
  if (pid < 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    return;
  }
  out.fd = outPipe[0];
  err.fd = errPipe[0];
  out.reader = std::thread(&ChildProcess::ReadUntilEnd, this, std::ref(out));
  err.reader = std::thread(&ChildProcess::ReadUntilEnd, this, std::ref(err));
}

ChildProcess::~ChildProcess() {
  if (!Started()) return;
  // A child still running is killed and waited for before the readers are joined, so the joins do
  // not wait on a live child.
  if (!Reap(WNOHANG)) {
    kill(pid, SIGKILL);
    Reap(0);
  }
  FinishReading();
}

void ChildProcess::ReadUntilEnd(Capture& capture) {
  char buffer[4096];
  for (;;) {
    const ssize_t count = read(capture.fd, buffer, sizeof buffer);
    // A read cut short by a signal is retried; any other error ends the stream as end of file
    // does.
    if (count < 0 && errno == EINTR) continue;
    std::lock_guard<std::mutex> lock(mutex);
    if (count <= 0) {
      capture.ended = true;
      outputChanged.notify_all();
      return;
    }
    capture.text.append(buffer, static_cast<size_t>(count));
    outputChanged.notify_all();
  }
}

// Collects the exit status once; true when the process has ended.
bool ChildProcess::Reap(int waitFlags) {
  if (reaped) return true;
  int rawStatus = 0;
  pid_t result;
  do {
    result = waitpid(pid, &rawStatus, waitFlags);
  } while (result < 0 && errno == EINTR);
  // waitpid returns 0 only under WNOHANG, for a child still running.
  if (result == 0) return false;
  reaped = true;
  // A waitpid failure other than EINTR leaves the kind NotStarted.
  if (result < 0) {
    status.kind = ExitStatus::Kind::NotStarted;
  } else if (WIFEXITED(rawStatus)) {
    status.kind = ExitStatus::Kind::Exited;
    status.code = WEXITSTATUS(rawStatus);
  } else {
    status.kind = ExitStatus::Kind::Signalled;
    status.code = WTERMSIG(rawStatus);
  }
  return true;
}

// The pipes reach end of file once the process (and anything it passed them
// to) has ended.
void ChildProcess::FinishReading() {
  for (Capture* capture : {&out, &err}) {
    // The join comes before the close, because the reader still reads this descriptor.
    if (capture->reader.joinable()) capture->reader.join();
    if (capture->fd >= 0) close(capture->fd);
    capture->fd = -1;
  }
}

bool ChildProcess::IsRunning() { return Started() && !Reap(WNOHANG); }

ExitStatus ChildProcess::WaitForExit(int timeoutMs) {
  if (!Started()) return status;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool timedOut = false;
  // Polls every 10 ms; with timeoutMs 0 a running child is killed at the first check. A timeout
  // overwrites status with TimedOut, so later calls return TimedOut too.
  while (!Reap(WNOHANG)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      Reap(0);
      timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  FinishReading();
  if (timedOut) status = ExitStatus{ExitStatus::Kind::TimedOut, 0};
  return status;
}

bool ChildProcess::WaitForOutput(Stream stream, const std::string& text, int timeoutMs) {
  const Capture& capture = CaptureOf(stream);
  std::unique_lock<std::mutex> lock(mutex);
  // Ending the wait when the stream has ended keeps a finished process from holding the caller for
  // the whole timeout.
  outputChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    return capture.ended || capture.text.find(text) != std::string::npos;
  });
  // The search is repeated because wait_for also returns at the timeout.
  return capture.text.find(text) != std::string::npos;
}

std::string ChildProcess::Output(Stream stream) const {
  std::lock_guard<std::mutex> lock(mutex);
  // Returns a copy, as the reader may still be appending.
  return CaptureOf(stream).text;
}

}  // namespace Qel::Test
