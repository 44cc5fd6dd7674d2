#include "wizard/gradient_bands.h"

#include <cmath>

namespace vq::gui {

namespace {
// n / 300 to the nearest integer, halves to even. The quotient of two exact
// integers is the correctly rounded double, so an exact half stays exact and
// nearbyint (default rounding mode) sends it to the even neighbour.
int RoundedThreeHundredths(long long n) {
  return static_cast<int>(std::nearbyint(static_cast<double>(n) / 300.0));
}
}  // namespace

std::vector<GradientBand> GradientBands(int height) {
  std::vector<GradientBand> bands;
  bands.reserve(kGradientBands);
  for (int i = 0; i < kGradientBands; ++i) {
    const long long h = height;
    bands.push_back({RoundedThreeHundredths(h * i), RoundedThreeHundredths(h * (i + 1)),
                     RoundedThreeHundredths(205LL * i + 50LL * 300)});
  }
  return bands;
}

}  // namespace vq::gui
