#pragma once
// What the wizard and the update notice paint behind their controls: the
// 300-band blue gradient and the brand pictures, kept as one bitmap of the
// client size. Labels and check boxes draw on a pattern brush of it, aligned
// to their own place, so that they look transparent and still erase their
// old text when it changes.
#include <windows.h>

#include <vector>

#include "wizard/win32/pictures.h"

namespace vq::wingui {

struct PlacedPicture {
  const Picture* picture;
  RECT place;  // client pixels, already scaled
};

class Backdrop {
 public:
  Backdrop() = default;
  ~Backdrop();
  Backdrop(const Backdrop&) = delete;
  Backdrop& operator=(const Backdrop&) = delete;

  // Paints the gradient and the pictures into a new bitmap of this size.
  void Rebuild(int width, int height, const std::vector<PlacedPicture>& pictures);
  void Paint(HDC dc) const;
  // The brush a child at `child` (client place of the owner) erases with.
  HBRUSH BrushFor(HDC childDc, HWND child, HWND owner) const;

 private:
  void Release();
  HBITMAP bitmap_ = nullptr;
  HBRUSH brush_ = nullptr;
  int width_ = 0, height_ = 0;
};

}  // namespace vq::wingui
