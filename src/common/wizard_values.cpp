#include "common/wizard_values.h"

#include <charconv>

namespace vq {

int ProxySettings::Port() const {
  int value = 0;
  const char* first = portText.data();
  const char* last = first + portText.size();
  if (!portText.empty() && *first == '+') ++first;  // Windows' integer parse takes a leading sign
  const auto [ptr, ec] = std::from_chars(first, last, value);
  if (first == last || ec != std::errc() || ptr != last) return 8080;
  return value;
}

}  // namespace vq
