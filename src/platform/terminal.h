#pragma once
// Whether the standard streams are a terminal (a console on Windows): the
// terminal driver draws progress lines and asks questions only then.

namespace vq {

bool StandardInputIsTerminal();
bool StandardErrorIsTerminal();

}  // namespace vq
