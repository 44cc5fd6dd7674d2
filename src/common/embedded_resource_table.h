#pragma once
// The tables that the build generates from files it embeds (see
// src/tools/payload_tool.cpp): the installer's payloads, read through
// stores/embedded_resources.h, and the wizard's pictures and texts, read
// through wizard/picture_table.h.
#include <cstddef>

namespace vq::detail {

struct EmbeddedResourceData {
  const char* name;  // nullptr ends the table
  const unsigned char* bytes;
  std::size_t size;
};

extern const EmbeddedResourceData kEmbeddedResources[];

}  // namespace vq::detail
