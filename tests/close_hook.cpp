// Loaded into the Windows program by inject_hook to hold it at the moments
// around its output's close. Set by the program's environment:
//   VOSTREL_FAULT_FILE      the output, as the program names it
//   VOSTREL_FAULT_PAUSE_MS  how long each hold lasts
//   VOSTREL_FAULT_MARK      the files that say where it is held: MARK.closing
//                           just before the output is closed, MARK.exiting
//                           once the program has begun to exit
// As in the preloaded library on Linux, the test sends its interrupt during
// a hold.
#include <windows.h>

#include <cwchar>

namespace {

using CloseFunction = BOOL(WINAPI *)(HANDLE);

CloseFunction real_close = nullptr;
BY_HANDLE_FILE_INFORMATION output{};
constexpr DWORD kLongest = 1024;
wchar_t mark[kLongest + 16];
DWORD pause_ms = 0;

// Returns whether the variable is set, with its value in value.
bool variable(const wchar_t *name, wchar_t (&value)[kLongest]) {
  const DWORD length = GetEnvironmentVariableW(name, value, kLongest);
  return length > 0 && length < kLongest;
}

void hold(const wchar_t *suffix) {
  wchar_t name[kLongest + 16];
  std::swprintf(name, kLongest + 16, L"%ls%ls", mark, suffix);
  const HANDLE made =
      CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (made != INVALID_HANDLE_VALUE) {
    real_close(made);
  }
  Sleep(pause_ms);
}

bool is_output(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION file{};
  return GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &file) &&
         file.dwVolumeSerialNumber == output.dwVolumeSerialNumber &&
         file.nFileIndexHigh == output.nFileIndexHigh && file.nFileIndexLow == output.nFileIndexLow;
}

BOOL WINAPI close_held(HANDLE handle) {
  if (is_output(handle)) {
    hold(L".closing");
  }
  return real_close(handle);
}

void held_at_exit() { hold(L".exiting"); }

// Points the program's own import of CloseHandle at close_held.
bool replace_close(HMODULE program) {
  auto *base = reinterpret_cast<BYTE *>(program);
  const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
  const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY &imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  auto *entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress);
  for (; entry->Name != 0; ++entry) {
    auto *slot = reinterpret_cast<ULONG_PTR *>(base + entry->FirstThunk);
    for (; *slot != 0; ++slot) {
      if (*slot == reinterpret_cast<ULONG_PTR>(real_close)) {
        DWORD was = 0;
        VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &was);
        *slot = reinterpret_cast<ULONG_PTR>(&close_held);
        VirtualProtect(slot, sizeof *slot, was, &was);
        return true;
      }
    }
  }
  return false;
}

bool install() {
  wchar_t path[kLongest];
  wchar_t pause[kLongest];
  wchar_t marked[kLongest];
  if (!variable(L"VOSTREL_FAULT_FILE", path) || !variable(L"VOSTREL_FAULT_PAUSE_MS", pause) ||
      !variable(L"VOSTREL_FAULT_MARK", marked)) {
    return false;
  }
  std::wcscpy(mark, marked);
  pause_ms = static_cast<DWORD>(std::wcstoul(pause, nullptr, 10));
  const HANDLE file = CreateFileW(path, FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  const bool known = GetFileInformationByHandle(file, &output);
  CloseHandle(file);
  real_close = reinterpret_cast<CloseFunction>(
      reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CloseHandle")));
  // msvcrt's own table, which its exit runs once the program's main has
  // returned: the moment after the run has completed.
  using OnExit = int(__cdecl *)(void(__cdecl *)());
  auto on_exit = reinterpret_cast<OnExit>(
      reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"msvcrt.dll"), "atexit")));
  return known && real_close != nullptr && on_exit != nullptr &&
         replace_close(GetModuleHandleW(nullptr)) && on_exit(&held_at_exit) == 0;
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  // Refused unless every part of the hook is in place: a test must not
  // take a run that nothing held for one that was.
  return reason != DLL_PROCESS_ATTACH || install();
}
