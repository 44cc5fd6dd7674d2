/*
 * Draws the window background once into a bitmap, gradient bands first and pictures over them, and
 * reuses it two ways: Paint copies it to a DC, and BrushFor offers it as a pattern brush for child
 * windows. Until Rebuild has run, neither has anything to show.
 */
#include "wizard/win32/backdrop.h"

#include "wizard/gradient_bands.h"

namespace vq::wingui {

Backdrop::~Backdrop() { Release(); }

void Backdrop::Release() {
  if (brush_) DeleteObject(brush_);
  if (bitmap_) DeleteObject(bitmap_);
  brush_ = nullptr;
  bitmap_ = nullptr;
}

void Backdrop::Rebuild(int width, int height, const std::vector<PlacedPicture>& pictures) {
  Release();
  width_ = width > 0 ? width : 1;
  height_ = height > 0 ? height : 1;
  HDC screen = GetDC(nullptr);
  bitmap_ = CreateCompatibleBitmap(screen, width_, height_);
  HDC dc = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap_);
  for (const auto& band : gui::GradientBands(height_)) {
    if (band.bottom <= band.top) continue;
    const RECT r{0, band.top, width_, band.bottom};
    HBRUSH b = CreateSolidBrush(RGB(0, 0, band.blue));
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  for (const auto& placed : pictures) {
    if (placed.picture)
      placed.picture->Draw(dc, placed.place.left, placed.place.top, placed.place.right - placed.place.left,
                           placed.place.bottom - placed.place.top);
  }
  // A bitmap can be selected into only one DC at a time, so it is freed here for Paint to select
  // later.
  SelectObject(dc, old);
  DeleteDC(dc);
  brush_ = CreatePatternBrush(bitmap_);
}

void Backdrop::Paint(HDC dc) const {
  if (!bitmap_) return;
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(source, bitmap_);
  BitBlt(dc, 0, 0, width_, height_, source, 0, 0, SRCCOPY);
  SelectObject(source, old);
  DeleteDC(source);
}

HBRUSH Backdrop::BrushFor(HDC childDc, HWND child, HWND owner) const {
  POINT origin{0, 0};
  MapWindowPoints(child, owner, &origin, 1);
  // A child at (40, 100) in the owner gets brush origin (-40, -100), so its top-left pixel shows
  // backdrop pixel (40, 100). The brush stays owned here and the next Rebuild deletes it.
  SetBrushOrgEx(childDc, -origin.x, -origin.y, nullptr);
  return brush_;
}

}  // namespace vq::wingui
