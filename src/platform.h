#pragma once

#include <cstddef>
#include <cstdint>

// The thin layer between the converter and the operating system. Each
// operating system has one source file for it; the build picks which.
// Nothing here prints: every call hands back what happened.
namespace vostrel::platform {

// A file descriptor on POSIX, a HANDLE on Windows.
using FileHandle = std::intptr_t;

// errno on POSIX, GetLastError() on Windows; 0 means no error.
using ErrorCode = int;

// Block size for reading the input and writing the number file. It only
// decides how the files are fetched and stored, never what is in them.
inline constexpr std::size_t kIoBlockSize = 64 * 1024;

struct OpenResult {
  FileHandle file;
  ErrorCode error;
};

struct ReadResult {
  std::size_t count;
  ErrorCode error;
};

// Returns the existing file at path opened for reading, others may read and write it.
OpenResult open_for_reading(const char *path);

// Returns the file at path opened for writing, created if missing; a regular file is emptied.
OpenResult create_for_writing(const char *path);

// Returns the bytes read into buffer (count 0 at the end of the file), or the error.
ReadResult read_file(FileHandle file, void *buffer, std::size_t size);

// Returns 0 once all size bytes are written (short writes are continued), or the error.
ErrorCode write_file(FileHandle file, const void *data, std::size_t size);

// Returns 0 when the file closed cleanly, or the error.
ErrorCode close_file(FileHandle file);

// Returns true when path names the regular file that file has open, by another name or the same.
bool is_same_regular_file(FileHandle file, const char *path);

// Returns true when all of text reached the user's console directly, bypassing standard output.
bool write_console(const char *text, std::size_t size);

// Returns the operating system's own short description of error.
const char *error_text(ErrorCode error);

} // namespace vostrel::platform
