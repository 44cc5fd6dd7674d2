#pragma once
// The registry editor's text format ("Windows Registry Editor Version 5.00"),
// kept as UTF-8: export of a key tree and import, against any Machine.
#include <optional>
#include <string>
#include <string_view>

#include "platform/machine.h"

namespace vq {

// Every key of the tree, also those without values, each with its values.
// `key` is "HKEY_LOCAL_MACHINE\SOFTWARE\..." (or just a root); empty exports
// HKEY_CLASSES_ROOT, HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE. std::nullopt
// when the key does not exist.
std::optional<std::string> ExportRegistry(const Machine& machine, std::string_view key = {});

// Applies a text in the same format ("[-KEY]" deletes a key, "name"=- a
// value). Returns an error text, or std::nullopt on success.
std::optional<std::string> ImportRegistry(Machine& machine, std::string_view text);

}  // namespace vq
