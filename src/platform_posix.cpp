#include "platform.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace vostrel::platform {

namespace {

// The plain name keeps `struct stat x{};` out of the code, which formatters
// of different versions lay out differently.
using FileStatus = struct stat;

int descriptor(FileHandle file) { return static_cast<int>(file); }

// Returns whether named is the status of the regular file that file has open.
bool is_open_regular_file(FileHandle file, const FileStatus &named) {
  FileStatus open_file{};
  return S_ISREG(named.st_mode) && ::fstat(descriptor(file), &open_file) == 0 &&
         open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

using SignalAction = struct sigaction;

constexpr int kInterrupts[] = {SIGHUP, SIGINT, SIGTERM};

// What an interrupt does, read by its handler: lock-free atomics, which are
// safe to read there. While the output is opened, an interrupt is only
// noted (holding, pending): the file is not yet known, and removing it is
// left to remove_on_interrupt. The file is known by its device and inode,
// not its descriptor, which is gone once the output is closed while an
// interrupt may still come before the run has completed. The path is stored
// after them and taken away first, so that the handler never pairs a path
// with another file. Once the run has completed, an interrupt changes
// nothing (completed).
std::atomic<bool> holding{false};
std::atomic<int> pending{0};
std::atomic<bool> completed{false};
std::atomic<unsigned long long> interrupt_device{0};
std::atomic<unsigned long long> interrupt_inode{0};
std::atomic<const char *> interrupt_path{nullptr};
static_assert(std::atomic<unsigned long long>::is_always_lock_free,
              "a signal handler may read only lock-free atomics");

// Only calls that are safe in a signal handler: lstat, unlink, signal,
// sigprocmask and raise.
void end_by_interrupt(int signal) {
  const char *const path = interrupt_path.load();
  FileStatus named{};
  // lstat, not stat, as in is_own_regular_file.
  if (path != nullptr && ::lstat(path, &named) == 0 && S_ISREG(named.st_mode) &&
      named.st_dev == interrupt_device.load() && named.st_ino == interrupt_inode.load()) {
    ::unlink(path);
  }
  // Ended by the signal itself, so that whoever waits for the process (a
  // shell: status 128+n) learns what ended it.
  ::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
}

void on_interrupt(int signal) {
  if (completed.load()) {
    return;
  }
  if (holding.load()) {
    pending.store(signal);
    return;
  }
  end_by_interrupt(signal);
}

} // namespace

Arguments program_arguments(int argc, char *argv[]) { return {argc, argv}; }

OpenResult open_for_reading(const char *path) {
  const int fd = ::open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return {-1, errno};
  }
  // POSIX opens a folder for reading, and only its first read fails: by
  // then the output would be emptied. Refused here, as Windows refuses it.
  FileStatus status{};
  if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
    const int error = S_ISDIR(status.st_mode) ? EISDIR : errno;
    ::close(fd);
    return {-1, error};
  }
  return {fd, 0};
}

OpenResult create_for_writing(const char *path) {
  // No O_TRUNC: the file may be the input under another name.
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
  return fd < 0 ? OpenResult{-1, errno} : OpenResult{fd, 0};
}

ErrorCode empty_regular_file(FileHandle file) {
  // Only a regular file: the output may be a pipe, a terminal or /dev/null.
  FileStatus status{};
  if (::fstat(descriptor(file), &status) != 0 ||
      (S_ISREG(status.st_mode) && ::ftruncate(descriptor(file), 0) != 0)) {
    return errno;
  }
  return 0;
}

ReadResult read_file(FileHandle file, void *buffer, std::size_t size) {
  for (;;) {
    const ssize_t count = ::read(descriptor(file), buffer, size);
    if (count >= 0) {
      return {static_cast<std::size_t>(count), 0};
    }
    if (errno != EINTR) {
      return {0, errno};
    }
  }
}

ErrorCode write_file(FileHandle file, const void *data, std::size_t size) {
  const char *next = static_cast<const char *>(data);
  while (size > 0) {
    const ssize_t count = ::write(descriptor(file), next, size);
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    if (count == 0) {
      // A write that makes no progress would loop for ever.
      return EIO;
    }
    next += count;
    size -= static_cast<std::size_t>(count);
  }
  return 0;
}

ErrorCode close_file(FileHandle file) {
  // On Linux the descriptor is gone even when close reports EINTR, so it is
  // never retried.
  return ::close(descriptor(file)) == 0 ? 0 : errno;
}

bool is_same_open_file(FileHandle first, FileHandle second) {
  FileStatus status{};
  return ::fstat(descriptor(second), &status) == 0 && is_open_regular_file(first, status);
}

bool is_own_regular_file(FileHandle file, const char *path) {
  // lstat, not stat: /dev/stdout is a link to whatever standard output is,
  // and unlinking it would take away the link, not the file.
  FileStatus named{};
  return ::lstat(path, &named) == 0 && is_open_regular_file(file, named);
}

ErrorCode remove_file(const char *path) { return ::unlink(path) == 0 ? 0 : errno; }

void hold_interrupts() {
  holding.store(true);
  sigset_t all;
  sigemptyset(&all);
  for (const int signal : kInterrupts) {
    sigaddset(&all, signal);
  }
  for (const int signal : kInterrupts) {
    SignalAction before{};
    // A background job's shell ignores SIGINT for it, and nohup SIGHUP:
    // those stay ignored.
    if (::sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) {
      continue;
    }
    SignalAction action{};
    action.sa_handler = on_interrupt;
    // One at a time: a second interrupt waits while the first removes. No
    // SA_RESTART: an output that is a named pipe with no reader blocks its
    // open, which the interrupt must end.
    action.sa_mask = all;
    ::sigaction(signal, &action, nullptr);
  }
}

void remove_on_interrupt(FileHandle file, const char *path) {
  interrupt_path.store(nullptr);
  FileStatus open_file{};
  if (path != nullptr && ::fstat(descriptor(file), &open_file) == 0 && S_ISREG(open_file.st_mode)) {
    interrupt_device.store(open_file.st_dev);
    interrupt_inode.store(open_file.st_ino);
    interrupt_path.store(path);
  }
  holding.store(false);
  // One that came while the output was opened ends the run now, as it would
  // have then.
  if (const int signal = pending.exchange(0); signal != 0) {
    end_by_interrupt(signal);
  }
}

void ignore_interrupts() {
  completed.store(true);
  interrupt_path.store(nullptr);
}

bool is_same_pipe(const char *input_path, const char *output_path) {
  // Opening a named pipe waits for its other end, so this is asked of the
  // names before either is opened.
  FileStatus input{};
  FileStatus output{};
  return ::stat(input_path, &input) == 0 && ::stat(output_path, &output) == 0 &&
         S_ISFIFO(input.st_mode) && input.st_dev == output.st_dev && input.st_ino == output.st_ino;
}

ConsoleWrite write_console(const char *text, std::size_t size) {
  const int tty = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) {
    return ConsoleWrite::no_console;
  }
  ssize_t count;
  do {
    count = ::write(tty, text, size);
  } while (count < 0 && errno == EINTR);
  ::close(tty);
  return count == static_cast<ssize_t>(size) ? ConsoleWrite::written : ConsoleWrite::failed;
}

bool write_standard_error(const char *text, std::size_t size) {
  return write_file(STDERR_FILENO, text, size) == 0;
}

bool write_error_line(const char *line, std::size_t size) {
  // One call for the line and its end, so that lines of two programs
  // writing to the same place do not interleave; a short write goes on
  // plainly.
  char end[] = "\n";
  iovec parts[] = {{const_cast<char *>(line), size}, {end, 1}};
  ssize_t count;
  do {
    count = ::writev(STDERR_FILENO, parts, 2);
  } while (count < 0 && errno == EINTR);
  if (count < 0) {
    return false;
  }
  const auto done = static_cast<std::size_t>(count);
  if (done < size && write_file(STDERR_FILENO, line + done, size - done) != 0) {
    return false;
  }
  return done > size || write_file(STDERR_FILENO, end, 1) == 0;
}

const char *error_text(ErrorCode error) { return std::strerror(error); }

} // namespace vostrel::platform
