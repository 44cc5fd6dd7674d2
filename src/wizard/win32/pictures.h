#pragma once
// The wizard's pictures (resources/wizard), carried as data resources of the
// executable and decoded by the Windows imaging codecs into 32-bit bitmaps
// with premultiplied alpha.
#include <windows.h>

#include <string>

namespace vq::wingui {

// Row pictures of the two lists: 0 red cross, 1 green tick, 2 blank,
// 3..25 rotating-arrow frames; 27 the green plus of "Suggest other funds".
inline constexpr int kFirstArrowFrame = 3;
inline constexpr int kLastArrowFrame = 25;
inline constexpr int kGreenPlus = 27;

// The resource name of a picture file: "arrows_03.png" -> "ARROWS_03_PNG".
std::wstring ResourceName(const std::string& file);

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

std::string RowPictureFile(int index);
// The bytes of a data resource of this executable; empty when it has none.
std::string ResourceBytes(const std::wstring& name);

}  // namespace vq::wingui
