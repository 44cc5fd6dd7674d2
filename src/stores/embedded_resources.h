#pragma once
// Named raw resources built into the executable: "PRZY" (the portfolio store
// template) and "SRVC" (the updater service archive).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vq {

inline constexpr std::string_view kPortfolioTemplateResource = "PRZY";
inline constexpr std::string_view kUpdaterServiceResource = "SRVC";

// The bytes of a resource (names compare without case); nothing when the
// executable carries no such resource.
std::optional<std::string_view> FindEmbeddedResource(std::string_view name);
std::vector<std::string> EmbeddedResourceNames();

}  // namespace vq
