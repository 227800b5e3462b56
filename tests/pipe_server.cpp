// pipe_server take NAME single|multi: serves the named pipe \\.\pipe\NAME
// for a program that writes to it, with one instance at a time (single) or
// as many as its clients open (multi). Says "ready" on standard output once
// the pipe takes clients; when its standard input ends, it says how many
// connections it saw and, one line each in the order they came, the bytes
// each got in hexadecimal ("-" for none).
//
// pipe_server give NAME FILE: serves FILE's bytes to the first client of
// \\.\pipe\NAME, then ends the connection the documented way: it waits
// until the client has read them all (FlushFileBuffers) and disconnects.
// Says "ready" once the pipe takes a client, "served" at the end.
//
// The black-box tests use them as other programs' named pipes.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string pipe_name(const char *name) { return std::string("\\\\.\\pipe\\") + name; }

void say(const char *text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

// Every connection's bytes, in the order they came, for the report.
std::vector<std::string> connections;

// Returns the bytes the connected client wrote until it closed its end.
std::string read_connection(HANDLE pipe) {
  std::string bytes;
  char buffer[65536];
  DWORD count = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &count, nullptr) ||
         GetLastError() == ERROR_MORE_DATA) {
    bytes.append(buffer, count);
  }
  return bytes;
}

void report() {
  std::printf("connections %u\n", static_cast<unsigned>(connections.size()));
  for (const std::string &bytes : connections) {
    if (bytes.empty()) {
      std::fputs("-", stdout);
    }
    for (const char byte : bytes) {
      std::printf("%02x", static_cast<unsigned char>(byte));
    }
    std::fputs("\n", stdout);
  }
  std::fflush(stdout);
}

// The end of the test: this process's own connection, which comes after
// every client's, since the pipe takes them one at a time.
DWORD WINAPI connect_last(void *name) {
  char byte = 0;
  DWORD count = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &count, nullptr) && count > 0) {
  }
  const std::string path = pipe_name(static_cast<const char *>(name));
  for (;;) {
    const HANDLE last =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (last != INVALID_HANDLE_VALUE) {
      return 0; // kept open: the server sees its own process as the client
    }
    WaitNamedPipeA(path.c_str(), 100);
  }
}

HANDLE make_instance(const std::string &path, DWORD instances, DWORD direction) {
  return CreateNamedPipeA(path.c_str(), direction, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT,
                          instances, 65536, 65536, 0, nullptr);
}

// Returns whether a client came; one that has gone again (ERROR_NO_DATA)
// counts, with whatever it left.
bool connected(HANDLE pipe) {
  return ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED ||
         GetLastError() == ERROR_NO_DATA;
}

int take(const char *name, bool single) {
  const std::string path = pipe_name(name);
  const DWORD instances = single ? 1 : PIPE_UNLIMITED_INSTANCES;
  HANDLE pipe = make_instance(path, instances, PIPE_ACCESS_INBOUND);
  if (pipe == INVALID_HANDLE_VALUE) {
    std::printf("cannot make the pipe: %lu\n", GetLastError());
    return 1;
  }
  say("ready\n");
  CreateThread(nullptr, 0, connect_last, const_cast<char *>(name), 0, nullptr);
  for (;;) {
    if (!connected(pipe)) {
      std::printf("cannot connect: %lu\n", GetLastError());
      return 1;
    }
    ULONG client = 0;
    if (GetNamedPipeClientProcessId(pipe, &client) && client == GetCurrentProcessId()) {
      report();
      return 0;
    }
    // Another instance waits for the next client while this one is read.
    const HANDLE next = single ? pipe : make_instance(path, instances, PIPE_ACCESS_INBOUND);
    connections.push_back(read_connection(pipe));
    if (single) {
      DisconnectNamedPipe(pipe);
    } else {
      CloseHandle(pipe);
      pipe = next;
    }
  }
}

int give(const char *name, const char *file) {
  const HANDLE source =
      CreateFileA(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  const HANDLE pipe = make_instance(pipe_name(name), 1, PIPE_ACCESS_OUTBOUND);
  if (source == INVALID_HANDLE_VALUE || pipe == INVALID_HANDLE_VALUE) {
    std::printf("cannot start: %lu\n", GetLastError());
    return 1;
  }
  say("ready\n");
  if (!connected(pipe)) {
    std::printf("cannot connect: %lu\n", GetLastError());
    return 1;
  }
  char buffer[65536];
  DWORD count = 0;
  while (ReadFile(source, buffer, sizeof buffer, &count, nullptr) && count > 0) {
    DWORD written = 0;
    if (!WriteFile(pipe, buffer, count, &written, nullptr) || written != count) {
      std::printf("cannot write: %lu\n", GetLastError());
      return 1;
    }
  }
  FlushFileBuffers(pipe);
  DisconnectNamedPipe(pipe);
  CloseHandle(pipe);
  say("served\n");
  return 0;
}

} // namespace

int main(int argc, char *argv[]) {
  if (argc == 4 && std::strcmp(argv[1], "take") == 0 &&
      (std::strcmp(argv[3], "single") == 0 || std::strcmp(argv[3], "multi") == 0)) {
    return take(argv[2], std::strcmp(argv[3], "single") == 0);
  }
  if (argc == 4 && std::strcmp(argv[1], "give") == 0) {
    return give(argv[2], argv[3]);
  }
  std::fputs("usage: pipe_server take NAME single|multi | give NAME FILE\n", stderr);
  return 2;
}
