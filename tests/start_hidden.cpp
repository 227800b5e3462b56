// start_hidden STDOUT STDERR PROGRAM [ARGUMENT...]: starts PROGRAM as build
// tools and IDE task runners start one, with CREATE_NO_WINDOW (a console of
// its own that nobody sees) and its standard output and standard error
// redirected to the files STDOUT and STDERR, waits for it, and ends with its
// exit status. The black-box tests use it to see what such a log gets.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// Returns word quoted for the command line as the C runtime splits it.
std::string quoted(const std::string &word) {
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (const char c : word) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  return out + "\"";
}

HANDLE inherited_file(const char *path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

int main(int argc, char *argv[]) {
  if (argc < 4) {
    std::fputs("usage: start_hidden STDOUT STDERR PROGRAM [ARGUMENT...]\n", stderr);
    return 2;
  }
  std::string command;
  for (int i = 3; i < argc; ++i) {
    command += (i > 3 ? " " : "") + quoted(argv[i]);
  }
  STARTUPINFOA start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = inherited_file("NUL", GENERIC_READ, OPEN_EXISTING);
  start.hStdOutput = inherited_file(argv[1], GENERIC_WRITE, CREATE_ALWAYS);
  start.hStdError = inherited_file(argv[2], GENERIC_WRITE, CREATE_ALWAYS);
  PROCESS_INFORMATION started{};
  if (start.hStdInput == INVALID_HANDLE_VALUE || start.hStdOutput == INVALID_HANDLE_VALUE ||
      start.hStdError == INVALID_HANDLE_VALUE ||
      !CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &start, &started)) {
    std::printf("cannot start: %lu\n", GetLastError());
    return 125;
  }
  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(started.hProcess, &status);
  return static_cast<int>(status);
}
