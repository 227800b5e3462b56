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

struct OpenResult {
  FileHandle file;
  ErrorCode error;
};

struct ReadResult {
  std::size_t count;
  ErrorCode error;
};

// The program's arguments, element 0 its own name.
struct Arguments {
  int count;
  const char *const *values;
};

// Returns the arguments as UTF-8 text: on Windows read from the wide command
// line, split as the C runtime splits it; elsewhere argv itself.
Arguments program_arguments(int argc, char *argv[]);

// Paths are UTF-8 text on Windows (a lone surrogate, which Windows allows in
// names, as its own three bytes) and bytes elsewhere.

// Returns the existing file at path opened for reading, others may read and write it.
OpenResult open_for_reading(const char *path);

// Returns the file at path opened for writing, created if missing, its bytes
// left as they are: it may be the input under another name, which only the
// open file shows (empty_regular_file empties it once it is known not to be).
OpenResult create_for_writing(const char *path);

// Returns 0 once a regular file open in file is emptied, or left as it is
// when file is anything else (a pipe, a device); or the error.
ErrorCode empty_regular_file(FileHandle file);

// Returns the bytes read into buffer (count 0 at the end of the file), or the error.
ReadResult read_file(FileHandle file, void *buffer, std::size_t size);

// Returns 0 once all size bytes are written (short writes are continued), or the error.
ErrorCode write_file(FileHandle file, const void *data, std::size_t size);

// Returns 0 when the file closed cleanly, or the error.
ErrorCode close_file(FileHandle file);

// Returns true when both handles have one regular file open, by one name or two.
bool is_same_open_file(FileHandle first, FileHandle second);

// Returns true when path itself, not a symbolic link on the way to it, names
// the regular file that file has open: a file that removing path takes away.
bool is_own_regular_file(FileHandle file, const char *path);

// Returns 0 once the file at path is removed, or the error.
ErrorCode remove_file(const char *path);

// The interrupts that end a run: SIGHUP, SIGINT and SIGTERM on POSIX;
// Ctrl+C, Ctrl+Break and closing the console window on Windows. One that was
// ignored when the process started stays ignored. Until the run has
// completed (ignore_interrupts), an interrupt removes the output and ends the
// process as the interrupt ends it; after that it changes nothing.

// Returns nothing; holds back the interrupts, from now on caught, until the
// next remove_on_interrupt, which lets them through.
void hold_interrupts();

// Returns nothing; from now on an interrupt first removes the regular file
// that file has open, where path itself names it (never a device, a pipe or
// a file behind a symbolic link), even once file is closed, then ends the
// process as the interrupt would have ended it. A path of nullptr removes
// nothing.
void remove_on_interrupt(FileHandle file, const char *path);

// Returns nothing; the run has completed, its output closed whole: from now
// on an interrupt changes nothing, and the process ends with the run's status.
void ignore_interrupts();

// Returns true when both paths name the same named pipe, which the run would wait on for ever.
bool is_same_pipe(const char *input_path, const char *output_path);

// What became of text meant for the user's console.
enum class ConsoleWrite { written, failed, no_console };

// Returns written when all of text reached the user's console directly,
// bypassing standard output; no_console when there is no console to open,
// or only one that shows nowhere: a Windows console without a window, as a
// program started with CREATE_NO_WINDOW has.
ConsoleWrite write_console(const char *text, std::size_t size);

// Returns true when all of text went to standard error as it is.
bool write_standard_error(const char *text, std::size_t size);

// Returns true when line (UTF-8, without its end) and the line end went to
// standard error whole: readable on a console, UTF-8 bytes elsewhere.
bool write_error_line(const char *line, std::size_t size);

// Returns the operating system's own short description of error, in UTF-8 on Windows.
const char *error_text(ErrorCode error);

} // namespace vostrel::platform
