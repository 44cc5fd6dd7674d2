#include <windows.h>

#include "platform/terminal.h"

namespace vq {
namespace {

// _isatty is true for any character device (NUL as well); a console answers
// GetConsoleMode.
bool IsConsole(DWORD stream) {
  HANDLE h = GetStdHandle(stream);
  DWORD mode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

}  // namespace

bool StandardInputIsTerminal() { return IsConsole(STD_INPUT_HANDLE); }
bool StandardErrorIsTerminal() { return IsConsole(STD_ERROR_HANDLE); }

}  // namespace vq
