// Preloaded into the program (LD_PRELOAD) to make its reads or writes on one
// file go wrong on purpose. Set by the environment:
//   VOSTREL_FAULT_FILE   the file's canonical path
//   VOSTREL_FAULT_CALL   read, write or close
//   VOSTREL_FAULT_NTH    the call on that file that fails (1 is the first)
//   VOSTREL_FAULT_ERRNO  what it fails with: EIO, ENOSPC or EINTR
//   VOSTREL_FAULT_SHORT  every call on that file moves at most this many bytes
//   VOSTREL_FAULT_PAUSE_MS, VOSTREL_FAULT_MARK  with close: just before that
//                        file is closed, and again when the program exits,
//                        the library makes the file MARK.closing (or
//                        MARK.exiting) and waits this long, so that a test
//                        can send a signal at those moments
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

enum class Call { kRead, kWrite, kClose };

struct Plan {
  bool loaded;
  const char *file;
  Call call;
  long nth;
  int error;
  long short_size;
  long pause_ms;
  const char *mark;
  long calls;
};

Plan plan;

int error_named(const char *name) {
  if (name == nullptr || std::strcmp(name, "EIO") == 0) {
    return EIO;
  }
  if (std::strcmp(name, "ENOSPC") == 0) {
    return ENOSPC;
  }
  if (std::strcmp(name, "EINTR") == 0) {
    return EINTR;
  }
  return std::atoi(name);
}

long number(const char *name) {
  const char *text = std::getenv(name);
  return text != nullptr ? std::atol(text) : 0;
}

void load_plan() {
  if (plan.loaded) {
    return;
  }
  plan.loaded = true;
  plan.file = std::getenv("VOSTREL_FAULT_FILE");
  const char *call = std::getenv("VOSTREL_FAULT_CALL");
  plan.call = call == nullptr                   ? Call::kRead
              : std::strcmp(call, "write") == 0 ? Call::kWrite
              : std::strcmp(call, "close") == 0 ? Call::kClose
                                                : Call::kRead;
  plan.nth = number("VOSTREL_FAULT_NTH");
  plan.error = error_named(std::getenv("VOSTREL_FAULT_ERRNO"));
  plan.short_size = number("VOSTREL_FAULT_SHORT");
  plan.pause_ms = number("VOSTREL_FAULT_PAUSE_MS");
  plan.mark = std::getenv("VOSTREL_FAULT_MARK");
}

bool names_the_file(int fd) {
  if (plan.file == nullptr) {
    return false;
  }
  char link[64];
  char target[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, target, sizeof target - 1);
  if (length < 0) {
    return false;
  }
  target[length] = '\0';
  return std::strcmp(target, plan.file) == 0;
}

// Returns -1 with errno set when this call must fail, or else the number of
// bytes it may move.
ssize_t admit(Call call, int fd, size_t count) {
  load_plan();
  if (call != plan.call || !names_the_file(fd)) {
    return static_cast<ssize_t>(count);
  }
  if (++plan.calls == plan.nth) {
    errno = plan.error;
    return -1;
  }
  if (plan.short_size > 0 && count > static_cast<size_t>(plan.short_size)) {
    // Vary the size a little, so that no short call lines up with a block.
    return static_cast<ssize_t>(1 + plan.calls % plan.short_size);
  }
  return static_cast<ssize_t>(count);
}

template <typename Function> Function next(const char *name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

int real_close(int fd) {
  static const auto real = next<int (*)(int)>("close");
  return real(fd);
}

// Makes MARK.suffix, then waits the plan's pause whole: a signal that the
// program lets by cuts a sleep short, and the test's moment must last.
void mark_and_pause(const char *suffix) {
  if (plan.mark == nullptr) {
    return;
  }
  const std::string name = std::string(plan.mark) + suffix;
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) {
    real_close(fd);
  }
  timespec left{plan.pause_ms / 1000, plan.pause_ms % 1000 * 1000000};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// At the program's exit, after everything its main function did.
__attribute__((destructor)) void at_exit() {
  if (plan.loaded && plan.call == Call::kClose) {
    const int saved = errno;
    mark_and_pause(".exiting");
    errno = saved;
  }
}

} // namespace

extern "C" int close(int fd) {
  load_plan();
  if (plan.call == Call::kClose && names_the_file(fd)) {
    mark_and_pause(".closing");
  }
  return real_close(fd);
}

extern "C" ssize_t read(int fd, void *buffer, size_t count) {
  static const auto real = next<ssize_t (*)(int, void *, size_t)>("read");
  const ssize_t allowed = admit(Call::kRead, fd, count);
  return allowed < 0 ? -1 : real(fd, buffer, static_cast<size_t>(allowed));
}

extern "C" ssize_t write(int fd, const void *data, size_t count) {
  static const auto real = next<ssize_t (*)(int, const void *, size_t)>("write");
  const ssize_t allowed = admit(Call::kWrite, fd, count);
  return allowed < 0 ? -1 : real(fd, data, static_cast<size_t>(allowed));
}
