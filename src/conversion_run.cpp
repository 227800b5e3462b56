#include "conversion_run.h"

#include "number_file.h"
#include "platform.h"
#include "quoting.h"
#include "text_piece_reader.h"

#include <cstdlib>
#include <cstring>
#include <optional>

namespace vostrel {

namespace {

// Bare line feeds only: the console adds whatever its line ends need. Each
// line fits an 80-column console, which would otherwise wrap it. The manual
// is named as the build ships it: a man page, or the Windows readme.txt.
constexpr char kUsageText[] =
    "\n"
    " Usage: [vostrel myMenu.rc myMenu.bin] \n"
    " vostrel " VOSTREL_VERSION ": each line's digits make one 32-bit number; see " VOSTREL_MANUAL
    "\n";

char *append(char *out, const char *text) {
  const std::size_t length = std::strlen(text);
  std::memcpy(out, text, length);
  return out + length;
}

constexpr int kFailure = 1;

// Prints one failure line and returns the failure status:
// "vostrel: WHAT 'PATH': REASON", or "vostrel: 'PATH' WHAT" without an error.
// The line is made in memory taken for it alone, as a path has no set limit.
int fail(const char *what, const char *path, std::optional<platform::ErrorCode> error) {
  const char *const reason = error ? platform::error_text(*error) : "";
  const std::size_t size = std::strlen("vostrel: ") + std::strlen(what) +
                           quoted_size_bound(std::strlen(path)) + std::strlen(reason) + 4;
  char *const line = static_cast<char *>(std::malloc(size));
  if (line == nullptr) {
    const char kShort[] = "vostrel: out of memory for the failure line";
    platform::write_error_line(kShort, sizeof kShort - 1);
    return kFailure;
  }
  char *end = append(line, "vostrel: ");
  if (error) {
    end = append(append(end, what), " ");
    end += quote_path(path, end);
    end = append(append(end, ": "), reason);
  } else {
    end += quote_path(path, end);
    end = append(append(end, " "), what);
  }
  platform::write_error_line(line, static_cast<std::size_t>(end - line));
  std::free(line);
  return kFailure;
}

} // namespace

TextPieceReader run_reader;
NumberFileWriter run_writer;

void write_usage_text() {
  // With no terminal at all (a build, CI, a program's pipe) the text goes to
  // the log that standard error is, so that a missing argument is seen.
  if (platform::write_console(kUsageText, sizeof kUsageText - 1) ==
      platform::ConsoleWrite::no_console) {
    platform::write_standard_error(kUsageText, sizeof kUsageText - 1);
  }
}

int run_conversion(int argc, const char *const argv[], ConvertPieces *convert_pieces) {
  if (argc < 3) {
    write_usage_text();
    return 0;
  }
  const char *const input_path = argv[1];
  const char *const output_path = argv[2];

  TextPieceReader &reader = run_reader;
  // Opening a named pipe waits for its writer, and with one pipe as both
  // files that writer would be this run: refused before either is opened.
  if (platform::is_same_pipe(input_path, output_path)) {
    return fail("is the input file", output_path, std::nullopt);
  }
  if (!open_input(reader, input_path)) {
    return fail("cannot open", input_path, reader.error);
  }
  NumberFileWriter &writer = run_writer;
  // A build takes any number file that is there as made, so a run that is
  // interrupted leaves none behind, as a failed one does. An interrupt while
  // the output is opened waits, so that the file it made is known.
  platform::hold_interrupts();
  // The output is opened once, as it is: every open of a Windows pipe's
  // name is a connection its server sees. Only the open file tells whether
  // it is the input under a second name, which emptying it would destroy.
  if (!open_output(writer, output_path)) {
    platform::remove_on_interrupt(writer.file, nullptr);
    close(reader);
    return fail("cannot create", output_path, writer.error);
  }
  const bool is_input = platform::is_same_open_file(reader.file, writer.file);
  if (is_input || !empty_output(writer)) {
    platform::remove_on_interrupt(writer.file, nullptr);
    close(reader);
    // Left as it was, as where the open fails: nothing was written to it.
    platform::close_file(writer.file);
    return is_input ? fail("is the input file", output_path, std::nullopt)
                    : fail("cannot create", output_path, writer.error);
  }
  platform::remove_on_interrupt(writer.file, output_path);

  convert_pieces();

  close(reader);
  // A failed write outranks a failed read: then even the records before the
  // read failure are not all in the file.
  const bool written = close(writer, reader.error != 0);
  if (written && reader.error == 0) {
    // Closed whole: the run has succeeded, and an interrupt from now on
    // must neither remove the file nor turn the status into a failure.
    platform::ignore_interrupts();
    return 0;
  }
  // Failed: the file is gone, or stays for a reason said below; an
  // interrupt now has nothing left to remove.
  platform::remove_on_interrupt(writer.file, nullptr);
  if (!written) {
    fail("cannot write", output_path, writer.error);
  } else {
    fail("cannot read", input_path, reader.error);
  }
  // A number file left behind is taken as made by the next build, so the
  // user must learn that it is there.
  if (writer.remove_error != 0) {
    fail("cannot remove", output_path, writer.remove_error);
  }
  return kFailure;
}

} // namespace vostrel
