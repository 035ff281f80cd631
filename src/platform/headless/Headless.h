// The deterministic backend: a still picture as the primary display, a
// scripted pointer, clock and cursor, and windows that record what is painted.
// Tests and vizo-frame run the real engine on it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace vizo::platform {

// A picture of 0x00RRGGBB words, row 0 at the top.
struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// A cursor image of 0xAARRGGBB words: alpha 0 is transparent, any other alpha
// is drawn opaque as 0x00RRGGBB.
struct HeadlessCursor {
  Picture image;
  TPoint hotspot;
};

class HeadlessWindow final : public Window {
 public:
  TPoint ClientOrigin() const override { return origin_; }
  TSize ClientSize() const override { return size_; }
  void Paint(const TDIB& buffer, int32_t x, int32_t y) override;

  void SetClientOrigin(TPoint origin) { origin_ = origin; }
  void SetClientSize(TSize size) { size_ = size; }
  // The client area as last painted (client size, row 0 at the top); pixels
  // never painted read as 0.
  const Picture& Painted() const { return painted_; }
  int PaintCount() const { return paintCount_; }

 private:
  TPoint origin_;
  TSize size_;
  Picture painted_;
  int paintCount_ = 0;
};

class HeadlessPlatform final : public Platform {
 public:
  TSize ScreenSize() override { return {screen_.width, screen_.height}; }
  bool CopyScreen(TDIB& target, int32_t left, int32_t top) override;
  bool CursorPos(TPoint& pos) override;
  std::unique_ptr<CursorImage> CurrentCursor() override;
  uint32_t TickCount() override { return tick_; }
  std::optional<std::string> ReadProfileString(const std::string& file, const std::string& section,
                                               const std::string& key) override;
  bool WriteProfileString(const std::string& file, const std::string& section,
                          const std::string& key, const std::string& value) override;

  // Pixels outside the picture read as 0.
  void SetScreen(Picture screen) { screen_ = std::move(screen); }
  const Picture& Screen() const { return screen_; }
  void SetPointer(TPoint pos) { pointer_ = pos; }
  // While refused, CursorPos reports failure.
  void SetPointerRefused(bool refused) { pointerRefused_ = refused; }
  void SetCursor(std::optional<HeadlessCursor> cursor) { cursor_ = std::move(cursor); }
  void SetTickCount(uint32_t tick) { tick_ = tick; }
  void AdvanceClock(uint32_t ms) { tick_ += ms; }
  int CursorsOutstanding() const { return cursorsOutstanding_; }
  // Settings files are kept in this folder (empty: the settings store refuses
  // every write and reads nothing).
  void SetProfileDirectory(std::string dir) { profileDir_ = std::move(dir); }
  const std::string& ProfileDirectory() const { return profileDir_; }

 private:
  friend class HeadlessCursorImage;
  Picture screen_;
  TPoint pointer_;
  bool pointerRefused_ = false;
  std::optional<HeadlessCursor> cursor_;
  uint32_t tick_ = 0;
  int cursorsOutstanding_ = 0;
  std::string profileDir_;
};

}  // namespace vizo::platform
