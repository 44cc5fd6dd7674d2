/*
 * Turns embedded PNG resources into GDI bitmaps and blends them into a device context. A picture
 * is decoded once, when constructed from a name, and owns its bitmap until it is destroyed or
 * moved from. When decoding fails it stays empty, and an empty picture draws nothing.
 */
#include "wizard/win32/pictures.h"

#include <wincodec.h>

#include <utility>

#include "wizard/picture_table.h"

namespace vq::wingui {

namespace {

template <typename T>
struct ComPtr {
  T* p = nullptr;
  ~ComPtr() {
    if (p) p->Release();
  }
  // Gives the raw pointer's address to calls that return an interface. They overwrite it without
  // releasing, so use it on an empty pointer only.
  T** operator&() { return &p; }
  T* operator->() const { return p; }
};

// Decodes PNG bytes into a top-down 32-bit DIB section, premultiplied.
HBITMAP Decode(const std::string& bytes, int& width, int& height) {
  ComPtr<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              reinterpret_cast<void**>(&factory))))
    return nullptr;
  ComPtr<IWICStream> stream;
  // The stream reads `bytes` in place, so the string has to outlive the decoding.
  if (FAILED(factory->CreateStream(&stream)) ||
      FAILED(stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                          static_cast<DWORD>(bytes.size()))))
    return nullptr;
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  ComPtr<IWICFormatConverter> converter;
  if (FAILED(factory->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnDemand, &decoder)) ||
      FAILED(decoder->GetFrame(0, &frame)) || FAILED(factory->CreateFormatConverter(&converter)) ||
      FAILED(converter->Initialize(frame.p, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr,
                                   0.0, WICBitmapPaletteTypeCustom)))
    return nullptr;
  UINT w = 0, h = 0;
  if (FAILED(converter->GetSize(&w, &h)) || w == 0 || h == 0) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = static_cast<LONG>(w);
  // The negative height puts the top row first, the order in which CopyPixels writes.
  info.bmiHeader.biHeight = -static_cast<LONG>(h);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return nullptr;
  // Four bytes a pixel need no row padding: 10 x 5 pixels make a stride of 40 and 200 bytes in
  // all.
  if (FAILED(converter->CopyPixels(nullptr, w * 4, w * h * 4, static_cast<BYTE*>(bits)))) {
    DeleteObject(bitmap);
    return nullptr;
  }
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return bitmap;
}

}  // namespace

Picture::Picture(const std::string& file) {
  const std::string bytes(gui::WizardResource(file));
  if (!bytes.empty()) bitmap_ = Decode(bytes, width_, height_);
}

Picture::~Picture() {
  if (bitmap_) DeleteObject(bitmap_);
}

// The handle is taken out of `other`, so the bitmap is not deleted twice.
Picture::Picture(Picture&& other) noexcept
    : bitmap_(std::exchange(other.bitmap_, nullptr)), width_(other.width_), height_(other.height_) {}

// The old bitmap goes to `other`, whose destructor deletes it.
Picture& Picture::operator=(Picture&& other) noexcept {
  std::swap(bitmap_, other.bitmap_);
  std::swap(width_, other.width_);
  std::swap(height_, other.height_);
  return *this;
}

void Picture::Draw(HDC dc, int x, int y, int w, int h) const {
  if (!bitmap_) return;
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(source, bitmap_);
  // AC_SRC_ALPHA expects premultiplied colours, as Decode makes them.
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  GdiAlphaBlend(dc, x, y, w, h, source, 0, 0, width_, height_, blend);
  SelectObject(source, old);
  DeleteDC(source);
}

}  // namespace vq::wingui
