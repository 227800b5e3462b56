// hold_file PATH: opens PATH for reading and lets no other program open it,
// says "held" on standard output, and keeps it so until its standard input
// ends. The black-box tests use it as another program's lock on a file.
#include <windows.h>

#include <cstdio>

int main(int argc, char *argv[]) {
  if (argc != 2) {
    return 2;
  }
  const HANDLE file =
      CreateFileA(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("cannot open: %lu\n", GetLastError());
    return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  char byte = 0;
  DWORD count = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &count, nullptr) && count > 0) {
  }
  CloseHandle(file);
  return 0;
}
