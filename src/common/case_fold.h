#pragma once
// Windows compares names without regard to case; ASCII letters fold, and so do
// the Latin letters of the Central European and Western code pages.
#include <string>
#include <string_view>

namespace vq {

std::string FoldCase(std::string_view utf8);
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace vq
