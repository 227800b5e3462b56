#include "platform.h"

#include <windows.h>

#include <cstdio>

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

// Identifies a regular file by volume and file index; false for anything else.
bool identify_regular_file(HANDLE handle, BY_HANDLE_FILE_INFORMATION &info) {
  return GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

} // namespace

OpenResult open_for_reading(const char *path) {
  return opened(CreateFileA(path, GENERIC_READ, kShareReadWrite, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
}

OpenResult create_for_writing(const char *path) {
  return opened(CreateFileA(path, GENERIC_WRITE, kShareReadWrite, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
}

ReadResult read_file(FileHandle file, void *buffer, std::size_t size) {
  DWORD count = 0;
  if (ReadFile(native(file), buffer, static_cast<DWORD>(size), &count, nullptr)) {
    return {count, 0};
  }
  const DWORD error = GetLastError();
  // A pipe whose writer has closed its end reports that instead of a
  // zero-byte read.
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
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

bool is_same_regular_file(FileHandle file, const char *path) {
  // No access rights asked: this only reads the file's identity, and works on
  // a file the user may not read.
  const HANDLE named = CreateFileA(path, 0, kShareReadWrite | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) {
    return false;
  }
  BY_HANDLE_FILE_INFORMATION open_file{};
  BY_HANDLE_FILE_INFORMATION other{};
  const bool same = identify_regular_file(native(file), open_file) &&
                    identify_regular_file(named, other) &&
                    open_file.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
                    open_file.nFileIndexHigh == other.nFileIndexHigh &&
                    open_file.nFileIndexLow == other.nFileIndexLow;
  CloseHandle(named);
  return same;
}

bool write_console(const char *text, std::size_t size) {
  const HANDLE console = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, kShareReadWrite,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) {
    return false;
  }
  DWORD written = 0;
  const bool whole =
      WriteConsoleA(console, text, static_cast<DWORD>(size), &written, nullptr) && written == size;
  CloseHandle(console);
  return whole;
}

const char *error_text(ErrorCode error) {
  static char text[512];
  DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     static_cast<DWORD>(error), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text,
                     sizeof text, nullptr);
  // The system's texts end in ".\r\n"; the failure line supplies its own end.
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                        text[length - 1] == ' ' || text[length - 1] == '.')) {
    --length;
  }
  if (length == 0) {
    std::snprintf(text, sizeof text, "error %lu", static_cast<unsigned long>(error));
    return text;
  }
  text[length] = '\0';
  return text;
}

} // namespace vostrel::platform
