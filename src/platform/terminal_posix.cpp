/*
 * Answers the terminal questions through isatty on descriptors 0 and 2.
 */
#include <unistd.h>

#include "platform/terminal.h"

namespace vq {

bool StandardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }
bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace vq
