#include "platform.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

// The C runtime's own splitter for the wide command line (msvcrt.dll), so
// that the words are the ones its narrow argv held, only without the code
// page's losses.
struct VostrelStartupInfo {
  int new_mode;
};
extern "C" int __wgetmainargs(int *argc, wchar_t ***argv, wchar_t ***env, int glob,
                              VostrelStartupInfo *info);

namespace vostrel::platform {

namespace {

HANDLE native(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

ErrorCode last_error() { return static_cast<ErrorCode>(GetLastError()); }

OpenResult opened(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE) {
    return {-1, last_error()};
  }
  return {reinterpret_cast<FileHandle>(handle), 0};
}

constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;

// UTF-16 to UTF-8 and back by hand: a lone surrogate, which Windows allows in
// a name, becomes its own three bytes and comes back whole, where the
// system's conversion would put U+FFFD in its place.
std::string to_utf8(const wchar_t *text, std::size_t length) {
  std::string out;
  out.reserve(length * 3);
  for (std::size_t i = 0; i < length; ++i) {
    unsigned code = text[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<unsigned>(text[++i]) - 0xDC00);
    }
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | code >> 6);
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | code >> 12);
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | code >> 18);
      out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

std::wstring to_utf16(const char *text, std::size_t length) {
  const auto *bytes = reinterpret_cast<const unsigned char *>(text);
  std::wstring out;
  out.reserve(length);
  for (std::size_t i = 0; i < length;) {
    const unsigned lead = bytes[i];
    std::size_t count = lead < 0x80    ? 1
                        : lead >= 0xF0 ? 4
                        : lead >= 0xE0 ? 3
                        : lead >= 0xC0 ? 2
                                       : 0;
    unsigned code = count == 1   ? lead
                    : count == 2 ? lead & 0x1F
                    : count == 3 ? lead & 0x0F
                                 : lead & 0x07;
    for (std::size_t k = 1; k < count; ++k) {
      if (i + k >= length || (bytes[i + k] & 0xC0) != 0x80) {
        count = 0;
        break;
      }
      code = code << 6 | (bytes[i + k] & 0x3F);
    }
    // An overlong form (C0 80 for a zero unit, which would end the name
    // early) or a code past U+10FFFF is no UTF-8 either. Lone surrogates
    // pass: they are how a wide name's unpaired units come here.
    const unsigned least = count == 2 ? 0x80 : count == 3 ? 0x800 : count == 4 ? 0x10000 : 0;
    if (code < least || code > 0x10FFFF) {
      count = 0;
    }
    if (count == 0) {
      // Not UTF-8: this came from no wide command line; the byte stands
      // for itself, as the ANSI programs of old would have it.
      out += static_cast<wchar_t>(lead);
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      out += static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
      out += static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      out += static_cast<wchar_t>(code);
    }
    i += count;
  }
  return out;
}

bool starts_with(const std::wstring &text, const wchar_t *prefix) {
  return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

// Returns the name to give CreateFileW for path: the path as it is while it
// and its full form fit the old limit of MAX_PATH, which keeps every such
// name working exactly as before (NUL, trailing dots, relative names);
// beyond it, the full form behind \\?\ (\\?\UNC\ for a share), which every
// Windows from 7 on opens whatever its length.
std::wstring file_name(const char *path) {
  std::wstring wide = to_utf16(path, std::strlen(path));
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) {
    return wide;
  }
  std::wstring full(needed, L'\0');
  full.resize(GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr));
  if ((wide.size() < MAX_PATH && full.size() < MAX_PATH) || starts_with(full, L"\\\\?\\") ||
      starts_with(full, L"\\\\.\\")) {
    return wide;
  }
  if (starts_with(full, L"\\\\")) {
    return L"\\\\?\\UNC\\" + full.substr(2);
  }
  return L"\\\\?\\" + full;
}

// A file's identity: its volume's serial number and its file id on it.
struct FileIdentity {
  bool known;
  bool file_id; // from FileIdInfo, else from the older pair
  ULONGLONG volume;
  unsigned char id[16];
};

// Returns the identity of the regular file open in handle, known false for
// anything else. The 64-bit volume serial and 128-bit file id (Windows 8 on)
// are unique where the older 32-bit serial and 64-bit index are not: ReFS
// reuses indexes. The older pair stands in where the system has no file ids,
// on Windows 7.
FileIdentity identify_regular_file(HANDLE handle) {
  FileIdentity identity{};
  FILE_BASIC_INFO basic{};
  if (GetFileType(handle) != FILE_TYPE_DISK ||
      !GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
      (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return identity;
  }
  FILE_ID_INFO ids{};
  if (GetFileInformationByHandleEx(handle, FileIdInfo, &ids, sizeof ids)) {
    identity.volume = ids.VolumeSerialNumber;
    std::memcpy(identity.id, &ids.FileId, sizeof identity.id);
    identity.known = identity.file_id = true;
    return identity;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(handle, &info)) {
    identity.volume = info.dwVolumeSerialNumber;
    const ULONGLONG index = static_cast<ULONGLONG>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    std::memcpy(identity.id, &index, sizeof index);
    identity.known = true;
  }
  return identity;
}

// Returns whether two identities are one file's. Where the volume gives no
// serial (wine gives 0 to every volume it cannot name, such as each tmpfs
// mount) equal file ids count as one file too, though two such volumes may
// number their files alike: taking two files for one only refuses the run,
// where taking one file for two would empty the input. Nothing else the
// file shows can stand in for the serial: its times and size change
// between two looks whenever another program writes to it meanwhile.
bool same_file(const FileIdentity &a, const FileIdentity &b) {
  return a.known && b.known && a.file_id == b.file_id && a.volume == b.volume &&
         std::memcmp(a.id, b.id, sizeof a.id) == 0;
}

bool write_all(HANDLE handle, const char *data, std::size_t size) {
  while (size > 0) {
    DWORD count = 0;
    if (!WriteFile(handle, data, static_cast<DWORD>(size), &count, nullptr) || count == 0) {
      return false;
    }
    data += count;
    size -= count;
  }
  return true;
}

// The file an interrupt removes, through a handle of its own that may delete
// it: the system runs the handler in a thread of its own while the run's
// thread goes on, and only marks the file, which goes when the process ends.
// The lock keeps the handler waiting while the output is opened, and the
// run's thread waiting at its end while the handler removes the file and
// ends the process: else that thread could end the process first, with
// status 0 and the file marked for removal.
// FileDispositionInfoEx and its flags, which SDKs for Windows before 10
// leave out.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosixSemantics = 0x2;
SRWLOCK interrupt_lock = SRWLOCK_INIT;
bool interrupts_held = false;
bool run_completed = false;
HANDLE interrupt_file = INVALID_HANDLE_VALUE;

BOOL WINAPI on_interrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  AcquireSRWLockExclusive(&interrupt_lock);
  if (run_completed) {
    ReleaseSRWLockExclusive(&interrupt_lock);
    // The run's thread is about to end the process with the run's status,
    // and ends this thread with it. Returning is no better: for a closed
    // console the system ends the process as soon as the handler returns,
    // and a thread that ends while the process exits crashed it under
    // wine 10 (status 139, the whole file written).
    Sleep(INFINITE);
  }
  if (interrupt_file != INVALID_HANDLE_VALUE) {
    // Removed at once, as on POSIX, where Windows 10 and wine can: the name
    // goes when this handle closes, though the run's own is still open.
    // Else marked, and it goes when the system closes the run's handle, as
    // it ends the process (under wine a little after).
    struct {
      DWORD flags;
    } remove_now{kDispositionDelete | kDispositionPosixSemantics};
    if (!SetFileInformationByHandle(interrupt_file, kFileDispositionInfoEx, &remove_now,
                                    sizeof remove_now)) {
      FILE_DISPOSITION_INFO remove{};
      remove.DeleteFile = TRUE;
      SetFileInformationByHandle(interrupt_file, FileDispositionInfo, &remove, sizeof remove);
    }
    CloseHandle(interrupt_file);
    interrupt_file = INVALID_HANDLE_VALUE;
  }
  // Kept locked: the run's thread must neither open another output nor end
  // the process. TerminateProcess, not ExitProcess, which runs the C
  // runtime's exit and lets other threads run while it does. The status is
  // the one Windows' own handler ends a console program with.
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

} // namespace

Arguments program_arguments(int argc, char *argv[]) {
  int count = 0;
  wchar_t **wide = nullptr;
  wchar_t **environment = nullptr;
  VostrelStartupInfo info{0};
  if (__wgetmainargs(&count, &wide, &environment, 0, &info) != 0 || wide == nullptr) {
    return {argc, argv};
  }
  // Made once per process, for the whole run.
  static std::vector<std::string> texts;
  static std::vector<const char *> values;
  texts.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    texts.push_back(to_utf8(wide[i], std::wcslen(wide[i])));
  }
  for (const std::string &text : texts) {
    values.push_back(text.c_str());
  }
  values.push_back(nullptr);
  return {count, values.data()};
}

OpenResult open_for_reading(const char *path) {
  return opened(CreateFileW(file_name(path).c_str(), GENERIC_READ, kShareReadWrite, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

OpenResult create_for_writing(const char *path) {
  // Others may delete it too: an interrupt removes it through a handle of
  // its own, which needs that. OPEN_ALWAYS, not CREATE_ALWAYS, which would
  // empty the file before it is known not to be the input. An existing
  // file keeps its attributes, as a POSIX file keeps its mode: a hidden
  // number file stays hidden, where CREATE_ALWAYS would have refused it.
  return opened(CreateFileW(file_name(path).c_str(), GENERIC_WRITE,
                            kShareReadWrite | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
}

ErrorCode empty_regular_file(FileHandle file) {
  if (GetFileType(native(file)) != FILE_TYPE_DISK) {
    return 0;
  }
  FILE_END_OF_FILE_INFO end{};
  return SetFileInformationByHandle(native(file), FileEndOfFileInfo, &end, sizeof end)
             ? 0
             : last_error();
}

ReadResult read_file(FileHandle file, void *buffer, std::size_t size) {
  DWORD count = 0;
  if (ReadFile(native(file), buffer, static_cast<DWORD>(size), &count, nullptr)) {
    return {count, 0};
  }
  const DWORD error = GetLastError();
  // A pipe whose writer has closed its end reports that instead of a
  // zero-byte read; one whose server has disconnected it, after a flush
  // that waited for every byte to be read, which is how a server is meant
  // to end, reports that it is not connected.
  if (error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED ||
      error == ERROR_HANDLE_EOF) {
    return {0, 0};
  }
  return {0, static_cast<ErrorCode>(error)};
}

ErrorCode write_file(FileHandle file, const void *data, std::size_t size) {
  const char *next = static_cast<const char *>(data);
  while (size > 0) {
    DWORD count = 0;
    if (!WriteFile(native(file), next, static_cast<DWORD>(size), &count, nullptr)) {
      return last_error();
    }
    if (count == 0) {
      // A write that makes no progress would loop for ever.
      return ERROR_WRITE_FAULT;
    }
    next += count;
    size -= count;
  }
  return 0;
}

ErrorCode close_file(FileHandle file) { return CloseHandle(native(file)) ? 0 : last_error(); }

bool is_same_open_file(FileHandle first, FileHandle second) {
  return same_file(identify_regular_file(native(first)), identify_regular_file(native(second)));
}

bool is_own_regular_file(FileHandle file, const char *path) {
  // Only a disk file's name is looked up: every open of a named pipe's name
  // is a connection that its server sees.
  if (GetFileType(native(file)) != FILE_TYPE_DISK) {
    return false;
  }
  // A symbolic link or junction on the last name would be removed in place
  // of the file it leads to.
  const std::wstring name = file_name(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return false;
  }
  // No access rights asked: this only reads the file's identity, and works on
  // a file the user may not read.
  const HANDLE named = CreateFileW(name.c_str(), 0, kShareReadWrite | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) {
    return false;
  }
  const bool same = same_file(identify_regular_file(native(file)), identify_regular_file(named));
  CloseHandle(named);
  return same;
}

ErrorCode remove_file(const char *path) {
  return DeleteFileW(file_name(path).c_str()) ? 0 : last_error();
}

void hold_interrupts() {
  static bool handled = false;
  if (!handled) {
    // A Ctrl+C that the process ignores (SetConsoleCtrlHandler(NULL, TRUE),
    // which its children inherit) reaches no handler.
    SetConsoleCtrlHandler(on_interrupt, TRUE);
    handled = true;
  }
  AcquireSRWLockExclusive(&interrupt_lock);
  interrupts_held = true;
}

void remove_on_interrupt(FileHandle file, const char *path) {
  if (!interrupts_held) {
    AcquireSRWLockExclusive(&interrupt_lock);
  }
  if (interrupt_file != INVALID_HANDLE_VALUE) {
    CloseHandle(interrupt_file);
    interrupt_file = INVALID_HANDLE_VALUE;
  }
  // The regular file that path itself names, no link or junction on its
  // last name (opened as such, not followed), as after a failed run; removed
  // through this handle, it goes wherever it is renamed to later.
  // Only a regular file is looked for under path: opening a pipe's name
  // once more would be a second connection its server sees.
  const auto open_file = identify_regular_file(native(file));
  if (path != nullptr && open_file.known) {
    const HANDLE named = CreateFileW(file_name(path).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                     kShareReadWrite | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    FILE_BASIC_INFO basic{};
    if (named != INVALID_HANDLE_VALUE &&
        GetFileInformationByHandleEx(named, FileBasicInfo, &basic, sizeof basic) &&
        (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
        same_file(identify_regular_file(named), open_file)) {
      interrupt_file = named;
    } else if (named != INVALID_HANDLE_VALUE) {
      CloseHandle(named);
    }
  }
  interrupts_held = false;
  ReleaseSRWLockExclusive(&interrupt_lock);
}

void ignore_interrupts() {
  AcquireSRWLockExclusive(&interrupt_lock);
  run_completed = true;
  if (interrupt_file != INVALID_HANDLE_VALUE) {
    CloseHandle(interrupt_file);
    interrupt_file = INVALID_HANDLE_VALUE;
  }
  ReleaseSRWLockExclusive(&interrupt_lock);
}

// A Windows named pipe is opened by its server's name, which answers without
// waiting, so no name can make the run wait on itself.
bool is_same_pipe(const char *, const char *) { return false; }

ConsoleWrite write_console(const char *text, std::size_t size) {
  const HANDLE console = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, kShareReadWrite,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) {
    return ConsoleWrite::no_console;
  }
  // Started with CREATE_NO_WINDOW, as build tools and IDE task runners start
  // programs, it has a console that nobody sees; what they show is the
  // standard error they redirect.
  if (GetConsoleWindow() == nullptr) {
    CloseHandle(console);
    return ConsoleWrite::no_console;
  }
  DWORD written = 0;
  const bool whole =
      WriteConsoleA(console, text, static_cast<DWORD>(size), &written, nullptr) && written == size;
  CloseHandle(console);
  return whole ? ConsoleWrite::written : ConsoleWrite::failed;
}

bool write_standard_error(const char *text, std::size_t size) {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  return error != nullptr && error != INVALID_HANDLE_VALUE && write_all(error, text, size);
}

bool write_error_line(const char *line, std::size_t size) {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) {
    return false;
  }
  DWORD mode = 0;
  if (GetConsoleMode(error, &mode)) {
    // A console shows every script when it is given UTF-16.
    const std::wstring wide = to_utf16(line, size) + L"\r\n";
    DWORD written = 0;
    return WriteConsoleW(error, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) &&
           written == wide.size();
  }
  // Redirected: UTF-8, and CR LF as Windows text files end their lines.
  std::string whole(line, size);
  whole += "\r\n";
  return write_all(error, whole.data(), whole.size());
}

const char *error_text(ErrorCode error) {
  static char text[1024];
  wchar_t wide[512];
  DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     static_cast<DWORD>(error), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), wide,
                     sizeof wide / sizeof wide[0], nullptr);
  // The system's texts end in ".\r\n"; the failure line supplies its own end.
  while (length > 0 && (wide[length - 1] == L'\n' || wide[length - 1] == L'\r' ||
                        wide[length - 1] == L' ' || wide[length - 1] == L'.')) {
    --length;
  }
  if (length == 0) {
    std::snprintf(text, sizeof text, "error %lu", static_cast<unsigned long>(error));
    return text;
  }
  const std::string utf8 = to_utf8(wide, length);
  std::snprintf(text, sizeof text, "%s", utf8.c_str());
  return text;
}

} // namespace vostrel::platform
