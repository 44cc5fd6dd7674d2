/*
 * Reads the ANSI code page from the machine on each call and joins it to the configured cipher key
 * and IV.
 */
#include "service/service_context.h"

#include "platform/machine.h"

namespace vq {

int ServiceContext::CodePage() const { return machine.AnsiCodePage(); }

CipherConfig ServiceContext::Cipher() const {
  return CipherConfig{settings.fieldCipherKey, settings.fieldCipherIV, machine.AnsiCodePage()};
}

}  // namespace vq
