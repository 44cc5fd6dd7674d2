#pragma once
// The blue background of the wizard and the update notice, as every window
// paints it: 300 horizontal bands from blue 50 at the top to blue 254 at the
// bottom.
#include <vector>

namespace vq::gui {

struct GradientBand {
  int top;     // first row
  int bottom;  // one past the last row
  int blue;    // red and green are 0
};

inline constexpr int kGradientBands = 300;

// Band i spans round(h*i/300) .. round(h*(i+1)/300) with blue round(i/300*205+50);
// halves round to even.
std::vector<GradientBand> GradientBands(int height);

}  // namespace vq::gui
