/*
 * Walks the built-in table from its first entry to the one with a null name, either to find one
 * resource or to list the names. Nothing is copied on a find.
 */
#include "stores/embedded_resources.h"

#include "common/case_fold.h"
#include "common/embedded_resource_table.h"

namespace vq {

std::optional<std::string_view> FindEmbeddedResource(std::string_view name) {
  for (const detail::EmbeddedResourceData* r = detail::kEmbeddedResources; r->name != nullptr; ++r) {
    if (EqualsNoCase(r->name, name)) {
      // The view points into the table's own bytes; the size comes from the entry, so zero bytes
      // inside are kept.
      return std::string_view(reinterpret_cast<const char*>(r->bytes), r->size);
    }
  }
  return std::nullopt;
}

std::vector<std::string> EmbeddedResourceNames() {
  std::vector<std::string> names;
  for (const detail::EmbeddedResourceData* r = detail::kEmbeddedResources; r->name != nullptr; ++r) {
    names.emplace_back(r->name);
  }
  return names;
}

}  // namespace vq
