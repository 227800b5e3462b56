// inject_hook NAME DLL: loads DLL into the one running process whose program
// is NAME (each test's wine server runs only its own), through a thread
// started in it, and says "loaded" on standard output. The black-box tests
// use it with close_hook.dll to hold the Windows program at the moments
// around its output's close, as the preloaded library does on Linux.
#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>
#include <cstring>

namespace {

// Returns the id of the process running NAME, or 0 when none is.
DWORD process_named(const char *name) {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    return 0;
  }
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  DWORD found = 0;
  for (BOOL more = Process32First(snapshot, &entry); more && found == 0;
       more = Process32Next(snapshot, &entry)) {
    if (_stricmp(entry.szExeFile, name) == 0) {
      found = entry.th32ProcessID;
    }
  }
  CloseHandle(snapshot);
  return found;
}

} // namespace

int main(int argc, char *argv[]) {
  if (argc != 3) {
    return 2;
  }
  const DWORD id = process_named(argv[1]);
  if (id == 0) {
    std::puts("no such process");
    return 1;
  }
  const HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, id);
  const char *dll = argv[2];
  const SIZE_T size = std::strlen(dll) + 1;
  void *remote = process != nullptr ? VirtualAllocEx(process, nullptr, size,
                                                     MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)
                                    : nullptr;
  // kernel32 lies at one address in every process, so this one's
  // LoadLibraryA is the other's too.
  auto *load = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "LoadLibraryA")));
  const HANDLE thread = remote != nullptr && WriteProcessMemory(process, remote, dll, size, nullptr)
                            ? CreateRemoteThread(process, nullptr, 0, load, remote, 0, nullptr)
                            : nullptr;
  DWORD module = 0;
  if (thread == nullptr || WaitForSingleObject(thread, 30000) != WAIT_OBJECT_0 ||
      !GetExitCodeThread(thread, &module) || module == 0) {
    std::printf("cannot load: %lu\n", GetLastError());
    return 1;
  }
  std::puts("loaded");
  return 0;
}
