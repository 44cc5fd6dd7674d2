#pragma once
// The table that the build generates from the payload files (see
// tools/payload_tool.cpp); read it through embedded_resources.h.
#include <cstddef>

namespace vq::detail {

struct EmbeddedResourceData {
  const char* name;  // nullptr ends the table
  const unsigned char* bytes;
  std::size_t size;
};

extern const EmbeddedResourceData kEmbeddedResources[];

}  // namespace vq::detail
