#pragma once
// The wizard's pictures (the picture table every window shares, embedded in
// the executable), decoded by the Windows imaging codecs into 32-bit bitmaps
// with premultiplied alpha.
#include <windows.h>

#include <string>

namespace vq::wingui {

// A decoded picture; empty when the resource is missing or does not decode.
class Picture {
 public:
  Picture() = default;
  explicit Picture(const std::string& file);
  ~Picture();
  Picture(Picture&& other) noexcept;
  Picture& operator=(Picture&& other) noexcept;
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  bool Valid() const { return bitmap_ != nullptr; }
  HBITMAP Bitmap() const { return bitmap_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Blends the picture into `dc` at (x, y), stretched to w x h.
  void Draw(HDC dc, int x, int y, int w, int h) const;

 private:
  HBITMAP bitmap_ = nullptr;
  int width_ = 0, height_ = 0;
};

}  // namespace vq::wingui
