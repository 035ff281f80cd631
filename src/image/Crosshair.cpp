#include "image/Crosshair.h"

#include "util/Int32.h"

namespace vizo {
namespace {

void DrawCross(TDIB& output, int32_t x, int32_t y, int32_t clientW, int32_t clientH) {
  TCanvas& c = output.Canvas();
  c.MoveTo(x, 0);
  c.LineTo(x, clientH);
  c.MoveTo(0, y);
  c.LineTo(clientW, y);
}

}  // namespace

void DrawCentreCross(TDIB& output, int32_t clientW, int32_t clientH) {
  DrawCross(output, clientW / 2, clientH / 2, clientW, clientH);
}

void DrawCrossAtCursor(TDIB& output, TPoint P, TPoint M, int32_t zoom, int32_t clientW,
                       int32_t clientH) {
  const int32_t x = Saturate32((int64_t{P.X} - M.X) * zoom + clientW / 2);
  const int32_t y = Saturate32((int64_t{P.Y} - M.Y) * zoom + clientH / 2);
  DrawCross(output, x, y, clientW, clientH);
}

}  // namespace vizo
