// Win32 pixel memory: the PixelMemoryFactory (MakeDibSection, UseDibSections)
// behind every TDIB of the Windows program.
#include <windows.h>

#include "platform/win32/Win32Pixels.h"

namespace vizo::platform::win32 {
namespace {

class DibSection final : public PixelMemory {
 public:
  DibSection(HDC dc, HBITMAP bitmap, HGDIOBJ old, uint8_t* bits)
      : dc_(dc), bitmap_(bitmap), old_(old), bits_(bits) {}
  ~DibSection() override {
    // The bitmap cannot be deleted while a DC still holds it.
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  DibSection(const DibSection&) = delete;
  DibSection& operator=(const DibSection&) = delete;

  uint8_t* Bits() override { return bits_; }
  void* NativeHandle() override { return dc_; }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
  uint8_t* bits_;
};

}  // namespace

std::unique_ptr<PixelMemory> MakeDibSection(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // negative: row 0 at the top, as TDIB addresses it
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;

  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return nullptr;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) {
    if (bitmap) DeleteObject(bitmap);
    DeleteDC(dc);
    return nullptr;
  }
  HGDIOBJ old = SelectObject(dc, bitmap);
  if (!old || old == HGDI_ERROR) {
    DeleteObject(bitmap);
    DeleteDC(dc);
    return nullptr;
  }
  return std::make_unique<DibSection>(dc, bitmap, old, static_cast<uint8_t*>(bits));
}

void UseDibSections() { SetPixelMemoryFactory(&MakeDibSection); }

}  // namespace vizo::platform::win32
