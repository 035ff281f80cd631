// vizo-demo-screen SCREEN.ppm CURSOR.pam: a made-up 1024 x 768 desktop to
// magnify (lines of text-like marks, colour gradients, a one-pixel
// checkerboard) and an arrow cursor with its hotspot at 0,0.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/frame/FrameError.h"
#include "app/frame/Netpbm.h"
#include "app/frame/ReplaceFile.h"
#include "util/PlaceHash.h"

namespace {

constexpr int32_t kW = 1024, kH = 768;

bool InChecker(int32_t x, int32_t y) { return x >= 548 && x < 628 && y >= 350 && y < 430; }

uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r << 16 | g << 8 | b; }

// Deterministic, so every run draws the same "text".
uint32_t Hash(uint32_t a, uint32_t b) { return vizo::PlaceHash(a, b); }

// Glyph-like marks: cells of 6 x 9 pixels, a 5 x 7 pattern in each, with
// spaces between words. Returns true where ink goes.
bool Ink(int32_t x, int32_t y, int32_t line) {
  const int32_t cell = x / 6, cx = x % 6, cy = y;
  if (cx == 5 || cy >= 7) return false;
  if (Hash(static_cast<uint32_t>(cell / 7), static_cast<uint32_t>(line)) % 7 == static_cast<uint32_t>(cell % 7)) {
    return false;  // a space
  }
  const uint32_t glyph = Hash(static_cast<uint32_t>(cell), static_cast<uint32_t>(line) + 1000u);
  // Every glyph keeps a stem on its left so it reads as a letter, not noise.
  return cx == 0 ? (cy >= 1) : ((glyph >> (cx * 7 + cy) % 31) & 1) != 0;
}

std::vector<uint32_t> Screen() {
  std::vector<uint32_t> px(static_cast<size_t>(kW) * kH);
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      // A soft two-way gradient under everything.
      uint32_t c = Rgb(160 + x * 95 / (kW - 1), 170 + y * 85 / (kH - 1), 255 - (x + y) * 120 / (kW + kH));
      // A strong hue band across the middle.
      if (y >= 300 && y < 340) {
        const int32_t t = x * 6 * 256 / kW, seg = t / 256, f = t % 256;
        const uint32_t up = static_cast<uint32_t>(f), down = static_cast<uint32_t>(255 - f);
        const uint32_t hue[6] = {Rgb(255, up, 0), Rgb(down, 255, 0), Rgb(0, 255, up),
                                 Rgb(0, down, 255), Rgb(up, 0, 255), Rgb(255, 0, down)};
        c = hue[seg];
      }
      // Paper with lines of text, left of the middle and below it.
      const bool paper = (x >= 40 && x < 500 && y >= 40 && y < 290) || (x >= 40 && x < 980 && y >= 350 && y < 730);
      if (paper) {
        c = Rgb(250, 250, 246);
        const int32_t line = (y - 40) / 14, inLine = (y - 40) % 14;
        if (inLine >= 3 && !InChecker(x, y)) {
          if (Ink(x - 40, inLine - 3, line)) c = Rgb(24, 24, 40);
        }
      }
      // A one-pixel checkerboard just right of the middle.
      if (InChecker(x, y)) c = ((x + y) & 1) ? Rgb(255, 255, 255) : Rgb(0, 0, 0);
      px[static_cast<size_t>(y) * kW + x] = c;
    }
  }
  return px;
}

// A 12 x 19 arrow: black outline, white inside, transparent around it.
std::vector<uint32_t> Arrow(int32_t& w, int32_t& h) {
  static const char* const rows[] = {
      "X...........", "XX..........", "XOX.........", "XOOX........", "XOOOX.......",
      "XOOOOX......", "XOOOOOX.....", "XOOOOOOX....", "XOOOOOOOX...", "XOOOOOOOOX..",
      "XOOOOOOOOOX.", "XOOOOOOXXXXX", "XOOOXOOX....", "XOOXXOOX....", "XOX..XOOX...",
      "XX...XOOX...", "X.....XOOX..", "......XOOX..", ".......XX...",
  };
  w = 12;
  h = 19;
  std::vector<uint32_t> px;
  for (const char* row : rows) {
    for (int32_t x = 0; x < w; ++x) {
      px.push_back(row[x] == 'X' ? 0xFF000000u : row[x] == 'O' ? 0xFFFFFFFFu : 0u);
    }
  }
  return px;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: vizo-demo-screen SCREEN.ppm CURSOR.pam\n", stderr);
    return 2;
  }
  try {
    const std::vector<uint32_t> screen = Screen();
    vizo::app::ReplaceFile(argv[1], [&](std::FILE* f) -> std::string {
      const bool ok = vizo::app::WritePpm(f, kW, kH, [&](int32_t y) { return &screen[static_cast<size_t>(y) * kW]; });
      return ok ? "" : std::strerror(errno);
    });
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> arrow = Arrow(w, h);
    vizo::app::ReplaceFile(argv[2], [&](std::FILE* f) -> std::string {
      const bool ok = vizo::app::WritePam(f, w, h, [&](int32_t y) { return &arrow[static_cast<size_t>(y) * w]; });
      return ok ? "" : std::strerror(errno);
    });
  } catch (const vizo::app::FrameError& e) {
    std::fprintf(stderr, "vizo-demo-screen: %s\n", e.what());
    return 2;
  }
  return 0;
}
