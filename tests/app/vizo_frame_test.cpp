// vizo-frame end to end: the real binary on pictures made here, its output
// checked pixel by pixel against the magnifier's rules worked out by hand.
#include <gtest/gtest.h>
#include "support/png_read.h"
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "temp_dir.h"

// POSIX leaves declaring environ to the program. Run passes it on, so the binary gets the
// environment of the test.
extern char** environ;

namespace {

using vizo::testing::ListDir;
using vizo::testing::ReadAll;
using vizo::testing::TempDir;
using vizo::testing::WriteAll;

// Many expected numbers below follow from this size, such as the capture origins 948 and 722 in
// the Clamp cases, so changing it means working them out again.
constexpr int32_t kScreenW = 1024, kScreenH = 768;

using Image = vizo::platform::Picture;

// Screen pixel (x, y) encodes its own coordinates, never 0, so every captured
// pixel can be traced back and black means "beyond the display".
uint32_t Enc(int32_t x, int32_t y) { return static_cast<uint32_t>(x + 1) << 12 | static_cast<uint32_t>(y + 1); }

// The + 1 in Enc keeps (0, 0) apart from black: it gives 0x001001. The largest value, for (1023,
// 767), is 0x400300 and fits the 24 bits of a PPM pixel.
uint32_t CoordinateScreen(int32_t x, int32_t y) {
  return x >= 0 && x < kScreenW && y >= 0 && y < kScreenH ? Enc(x, y) : 0;
}

std::string PpmBytes(int32_t w, int32_t h, const std::function<uint32_t(int32_t, int32_t)>& at) {
  std::string s = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t c = at(x, y);
      s += static_cast<char>(c >> 16);
      s += static_cast<char>(c >> 8);
      s += static_cast<char>(c);
    }
  return s;
}

// A cursor of w x h pixels, all transparent (but white, so a wrongly read alpha
// shows) except one half-alpha pixel at dot.
std::string DotCursorPam(int32_t w, int32_t h, int32_t dotX, int32_t dotY, uint32_t rgb) {
  std::string s = "P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h) +
                  "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const bool dot = x == dotX && y == dotY;
      const uint32_t c = dot ? rgb : 0xFFFFFFu;
      s += static_cast<char>(c >> 16);
      s += static_cast<char>(c >> 8);
      s += static_cast<char>(c);
      // Alpha 0x80 makes the dot mix half and half with the screen, which is what Mean works out
      // for the comparison.
      s += static_cast<char>(dot ? 0x80 : 0);
    }
  return s;
}

// Our own strict reading of the header vizo-frame writes.
Image DecodePpm(const std::string& bytes) {
  Image img;
  int consumed = 0;
  // %n stores how many characters were read and does not count in the result, hence 2. sscanf
  // stops at the first mismatch, so consumed staying 0 means that the text after the height was
  // wrong.
  if (std::sscanf(bytes.c_str(), "P6\n%d %d\n255\n%n", &img.width, &img.height, &consumed) != 2 || consumed == 0) {
    ADD_FAILURE() << "not the PPM header vizo-frame writes";
    return {};
  }
  const size_t n = static_cast<size_t>(img.width) * img.height;
  // The size must match exactly, so a short file and trailing bytes both fail. A 300 x 180 client
  // at zoom 4 gives 308 x 188 pixels and thus 173712 bytes after the header.
  if (bytes.size() != consumed + 3 * n) {
    ADD_FAILURE() << "PPM of " << bytes.size() << " bytes for " << img.width << " x " << img.height;
    return {};
  }
  // The bytes are read as unsigned, because a plain char may be signed and a byte such as 0xF0
  // would then spill ones into the higher channels.
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + consumed;
  img.pixels.resize(n);
  for (size_t i = 0; i < n; ++i) img.pixels[i] = uint32_t{p[3 * i]} << 16 | uint32_t{p[3 * i + 1]} << 8 | p[3 * i + 2];
  return img;
}

struct RunResult {
  int status = -1;
  std::string out, err;
};

// A test starts with the coordinate picture as screen.ppm. One that needs other colours calls
// UseScreen before Frame, which overwrites that file.
class VizoFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    screen_ = work_ / "screen.ppm";
    UseScreen(CoordinateScreen);
  }

  // Replaces the 1024 x 768 screen picture.
  void UseScreen(const std::function<uint32_t(int32_t, int32_t)>& at) {
    WriteAll(screen_, PpmBytes(kScreenW, kScreenH, at));
  }

  RunResult Run(const std::vector<std::string>& args) {
    std::vector<std::string> all{VIZO_FRAME_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv needs pointers to writable text, and these point into the strings of all. They are
    // collected once all is complete, because growing the vector could move the strings and leave
    // the pointers dangling.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string outPath = io_ / "stdout", errPath = io_ / "stderr";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The output goes to files and not to pipes, so the child cannot block on a full pipe while
    // the test waits for it to end.
    posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    RunResult r;
    const int rc = posix_spawn(&pid, VIZO_FRAME_PATH, &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // posix_spawn returns the error number itself and not through errno. There is no child to wait
    // for then, and the status stays -1.
    if (rc != 0) {
      ADD_FAILURE() << "cannot start " << VIZO_FRAME_PATH;
      return r;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // An end by signal is mapped to 128 plus its number, as shells do: signal 11 gives 139, which
    // cannot be mistaken for the 0 or 2 the tests expect.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = ReadAll(outPath);
    r.err = ReadAll(errPath);
    return r;
  }

  // Runs with the coordinate screen and a 300 x 180 client unless the extra
  // arguments say otherwise, and returns the decoded output.
  Image Frame(std::vector<std::string> extra, const std::string& client = "300,180") {
    // No --pointer is supplied here, so each caller has to pass one in extra. The client is a
    // parameter of its own because the binary refuses an option given twice.
    std::vector<std::string> args{"--screen", screen_, "--client", client, "--out", work_ / "out.ppm"};
    args.insert(args.end(), extra.begin(), extra.end());
    const RunResult r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return DecodePpm(ReadAll(work_ / "out.ppm"));
  }

  // The captured stdout and stderr go to io_, so that a listing of work_ shows just the inputs and
  // what the binary itself left there.
  TempDir io_, work_;
  std::string screen_;
};

std::string Pair(int32_t a, int32_t b) { return std::to_string(a) + "," + std::to_string(b); }

// The picture the nearest pass makes of a capture whose pixel (0, 0) is screen
// point (ox, oy): client plus one column and row written, the rest left black.
using ScreenFn = std::function<uint32_t(int32_t, int32_t)>;

Image NearestModel(int32_t zoom, int32_t clientW, int32_t clientH, int32_t ox, int32_t oy,
                   const ScreenFn& screen = CoordinateScreen) {
  // The output is the client plus two blocks in each direction: 308 x 188 for 300 x 180 at zoom 4.
  // Of these 301 x 181 pixels are written, since both loops include the client's size itself, and
  // the other 7 columns and rows stay 0. x / zoom gives the capture column, so x = 300 shows
  // screen column ox + 75.
  Image m{clientW + 2 * zoom, clientH + 2 * zoom, {}};
  m.pixels.assign(static_cast<size_t>(m.width) * m.height, 0);
  for (int32_t y = 0; y <= clientH; ++y)
    for (int32_t x = 0; x <= clientW; ++x) m.pixels[static_cast<size_t>(y) * m.width + x] = screen(ox + x / zoom, oy + y / zoom);
  return m;
}

// Per channel ((255 - wy) * top + wy * bottom) >> 16 of the 8-bit weights.
uint32_t Blend(uint32_t c00, uint32_t c01, uint32_t c10, uint32_t c11, uint32_t wx, uint32_t wy) {
  // Each pair of weights adds up to 255 but the shift divides by 65536, so a little is lost: four
  // white pixels give 255 * 255 * 255 >> 16 = 253, not 255.
  uint32_t out = 0;
  for (int s = 0; s <= 16; s += 8) {
    const uint32_t top = (255 - wx) * (c00 >> s & 255) + wx * (c01 >> s & 255);
    const uint32_t bottom = (255 - wx) * (c10 >> s & 255) + wx * (c11 >> s & 255);
    out |= (((255 - wy) * top + wy * bottom) >> 16) << s;
  }
  return out;
}

// Entry i is i * 255 / zoom rounded to the nearest whole number: 3 * 255 / 4 = 191.25 gives 191,
// and 9 * 255 / 16 = 143.44 gives 143.
const uint32_t kWeights4[] = {0, 64, 128, 191};
const uint32_t kWeights16[] = {0, 16, 32, 48, 64, 80, 96, 112, 128, 143, 159, 175, 191, 207, 223, 239};

// Each capture pixel spreads over a block and blends towards its right and lower neighbours. The
// first column of a block has weight 0 and takes nothing from the right; at zoom 4 the third has
// 128, about half. Neighbours beyond the display count as black through CoordinateScreen. A zoom
// other than 4 takes the table of 16 entries, so the model serves 4 and 16.
Image BilinearModel(int32_t zoom, int32_t clientW, int32_t clientH, int32_t ox, int32_t oy) {
  const uint32_t* w = zoom == 4 ? kWeights4 : kWeights16;
  Image m{clientW + 2 * zoom, clientH + 2 * zoom, {}};
  m.pixels.assign(static_cast<size_t>(m.width) * m.height, 0);
  for (int32_t y = 0; y <= clientH; ++y)
    for (int32_t x = 0; x <= clientW; ++x) {
      const int32_t sx = ox + x / zoom, sy = oy + y / zoom;
      m.pixels[static_cast<size_t>(y) * m.width + x] =
          Blend(CoordinateScreen(sx, sy), CoordinateScreen(sx + 1, sy), CoordinateScreen(sx, sy + 1),
                CoordinateScreen(sx + 1, sy + 1), w[x % zoom], w[y % zoom]);
    }
  return m;
}

// The first pixel where two pictures differ, for a readable failure.
std::string FirstDifference(const Image& got, const Image& want) {
  // The sizes are compared first, as the loops use got's size to index both pictures. An empty
  // string means equal, so the tests compare the result with "" and a failure prints the first bad
  // pixel.
  if (got.width != want.width || got.height != want.height) {
    return "size " + Pair(got.width, got.height) + " instead of " + Pair(want.width, want.height);
  }
  for (int32_t y = 0; y < got.height; ++y)
    for (int32_t x = 0; x < got.width; ++x)
      if (got.At(x, y) != want.At(x, y)) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "(%d, %d) is %06X instead of %06X", x, y, got.At(x, y), want.At(x, y));
        return buf;
      }
  return "";
}


// ---------------------------------------------------------------------------
// Where the capture lies: the whole output of the nearest pass, against the
// screen rectangle the clamped capture centre gives.

struct ClampCase {
  const char* name;
  int32_t zoom;
  int32_t px, py;  // --pointer
  int32_t ox, oy;  // screen point of capture pixel (0, 0)
};
// googletest finds this through the argument's namespace and prints the name where it would
// otherwise print the raw bytes of the struct.
void PrintTo(const ClampCase& c, std::ostream* os) { *os << c.name; }

class Clamp : public VizoFrame, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(Clamp, ShowsTheRectangleKeptOnTheDisplay) {
  const ClampCase& c = GetParam();
  const Image got = Frame({"--pointer", Pair(c.px, c.py), "--zoom", std::to_string(c.zoom), "--filter", "nearest"});
  EXPECT_EQ(FirstDifference(got, NearestModel(c.zoom, 300, 180, c.ox, c.oy)), "");
}

// The capture's origin is its centre minus half its size, rounded down, and the centre is kept
// that half away from the display's edges. At zoom 4 the halves are 38 and 23: pointer 1023 is
// shifted to 1024, held at 1024 - 38 = 986, and the origin is 948; for the rows it is 768 - 23 -
// 23 = 722. At zoom 16 the halves are 10 and 6, giving 1004 and 756. zoom4_far_off checks that
// extreme coordinates clamp without wrapping round.
INSTANTIATE_TEST_SUITE_P(
    Cases, Clamp,
    ::testing::Values(
        // 4x: capture 77 x 47, the pointer shifted one pixel right.
        ClampCase{"zoom4_top_left", 4, 0, 0, 0, 0},
        ClampCase{"zoom4_bottom_right", 4, 1023, 767, 948, 722},  // last column and row beyond the display
        ClampCase{"zoom4_middle", 4, 500, 400, 501 - 38, 400 - 23},
        ClampCase{"zoom4_second_display", 4, 1500, 400, 948, 377},
        ClampCase{"zoom4_far_off", 4, INT32_MIN, INT32_MAX, 0, 722},
        // 16x: capture 20 x 13, no shift.
        ClampCase{"zoom16_middle", 16, 500, 400, 490, 394},
        ClampCase{"zoom16_top_left", 16, 0, 0, 0, 0},
        ClampCase{"zoom16_bottom_right", 16, 1023, 767, 1004, 756}),
    [](const auto& info) { return std::string(info.param.name); });

struct BilinearCase {
  const char* name;
  int32_t zoom;
  int32_t px, py, ox, oy;
};
void PrintTo(const BilinearCase& c, std::ostream* os) { *os << c.name; }

class Bilinear : public VizoFrame, public ::testing::WithParamInterface<BilinearCase> {};

TEST_P(Bilinear, BlendsEachBlockTowardsItsRightAndLowerNeighbours) {
  const BilinearCase& c = GetParam();
  const Image got = Frame({"--pointer", Pair(c.px, c.py), "--zoom", std::to_string(c.zoom)});
  EXPECT_EQ(FirstDifference(got, BilinearModel(c.zoom, 300, 180, c.ox, c.oy)), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, Bilinear,
                         ::testing::Values(BilinearCase{"zoom4_middle", 4, 500, 400, 463, 377},
                                           BilinearCase{"zoom4_bottom_right", 4, 1023, 767, 948, 722},
                                           BilinearCase{"zoom16_middle", 16, 500, 400, 490, 394}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VizoFrame, NearestRepeatsWhereBilinearBlends) {
  // Black odd columns, white even ones; the capture starts at column 463.
  UseScreen([](int32_t x, int32_t) { return x % 2 ? 0u : 0xFFFFFFu; });
  const Image nearest = Frame({"--pointer", "500,400", "--filter", "nearest"});
  const Image bilinear = Frame({"--pointer", "500,400", "--filter", "bilinear"});
  const uint32_t wantNearest[] = {0, 0, 0, 0, 255, 255, 255, 255};
  // From black to white the weights 0, 64, 128, 191 act on 255: 64 * 255 * 255 >> 16 = 63. White
  // itself comes out as 253, and then the values fall again. Each column has one colour, so the
  // vertical weight has no effect and the tested rows agree.
  const uint32_t wantBilinear[] = {0, 63, 127, 189, 253, 189, 126, 63};
  for (int32_t x = 0; x < 8; ++x) {
    for (int32_t y : {0, 1, 2, 3, 100}) {
      EXPECT_EQ(nearest.At(x, y), wantNearest[x] * 0x010101u) << x << "," << y;
      EXPECT_EQ(bilinear.At(x, y), wantBilinear[x] * 0x010101u) << x << "," << y;
    }
  }
}

// The grid: the nearest picture with each block's last column and row in the
// grid's colour of its pixel (black gives 7F7F7F, F0E0D0 gives 787068); the
// bilinear and fish-eye pictures have no grid.
TEST_F(VizoFrame, GridLinesLieAlongEachBlocksLastColumnAndRow) {
  // A checkerboard, so that a grid line crosses both colours and the pixel underneath decides the
  // line's colour.
  const auto screen = [](int32_t x, int32_t y) { return (x + y) % 2 ? 0u : 0xF0E0D0u; };
  UseScreen(screen);
  const auto grid = [](uint32_t c) { return c == 0 ? 0x7F7F7Fu : 0x787068u; };
  struct Case {
    int32_t zoom, ox, oy;
  };
  for (const Case& c : {Case{4, 463, 377}, Case{16, 490, 394}}) {
    const std::string zoom = std::to_string(c.zoom);
    Image want = NearestModel(c.zoom, 300, 180, c.ox, c.oy, screen);
    // The lines fall on columns and rows 3, 7, 11 and so on at zoom 4, and on 15, 31 and so on at
    // zoom 16. A pixel on both a column and a row line is changed once. The loops stop at the
    // written area, so column 303 in the margin stays black.
    for (int32_t y = 0; y <= 180; ++y)
      for (int32_t x = 0; x <= 300; ++x)
        if (x % c.zoom == c.zoom - 1 || y % c.zoom == c.zoom - 1) {
          uint32_t& px = want.pixels[static_cast<size_t>(y) * want.width + x];
          px = grid(px);
        }
    const Image got = Frame({"--pointer", "500,400", "--zoom", zoom, "--filter", "nearest", "--grid"});
    EXPECT_EQ(FirstDifference(got, want), "") << "zoom " << zoom;
    EXPECT_EQ(Frame({"--pointer", "500,400", "--zoom", zoom, "--grid"}), Frame({"--pointer", "500,400", "--zoom", zoom}))
        << "bilinear, zoom " << zoom;
  }
  EXPECT_EQ(Frame({"--pointer", "500,400", "--fisheye", "--grid"}), Frame({"--pointer", "500,400", "--fisheye"}));
}

// ---------------------------------------------------------------------------
// Crosshair: against the same frame without it, exactly the pixels of the two
// lines are inverted, except where they cross.

struct CrossCase {
  const char* name;
  int32_t zoom;
  bool fisheye;
  int32_t px, py;
  int32_t vx, hy;  // the vertical line's column, the horizontal line's row
};
void PrintTo(const CrossCase& c, std::ostream* os) { *os << c.name; }

// The lines end at the client's 180 rows and 300 columns, which are fixed here, so this fits no
// other client size. A column or row outside the picture, such as -2, matches nothing. Where both
// lines meet, two inversions would cancel out, which the != expresses.
Image Crossed(const Image& base, std::vector<int32_t> cols, std::vector<int32_t> rows) {
  Image m = base;
  const auto has = [](const std::vector<int32_t>& v, int32_t n) { return std::find(v.begin(), v.end(), n) != v.end(); };
  for (int32_t y = 0; y < m.height; ++y)
    for (int32_t x = 0; x < m.width; ++x) {
      const bool onV = has(cols, x) && y < 180, onH = has(rows, y) && x < 300;
      if (onV != onH) m.pixels[static_cast<size_t>(y) * m.width + x] ^= 0xFFFFFFu;
    }
  return m;
}

class Cross : public VizoFrame, public ::testing::WithParamInterface<CrossCase> {};

TEST_P(Cross, InvertsTheTwoLinesThinAndBold) {
  const CrossCase& c = GetParam();
  std::vector<std::string> args{"--pointer", Pair(c.px, c.py), "--zoom", std::to_string(c.zoom)};
  if (c.fisheye) args.push_back("--fisheye");
  const auto with = [&](const char* crosshair) {
    std::vector<std::string> a = args;
    a.insert(a.end(), {"--crosshair", crosshair});
    return Frame(a);
  };
  const Image base = with("off");
  EXPECT_EQ(FirstDifference(with("thin"), Crossed(base, {c.vx}, {c.hy})), "");
  // A bold line adds one neighbouring column or row; which one is the pen's choice.
  const Image bold = with("bold");
  // The four combinations cover a second column to the left or right and a second row above or
  // below. The crossing is then a block of 2 x 2 pixels that stay as they were.
  bool matched = false;
  for (const int32_t dx : {-1, 1})
    for (const int32_t dy : {-1, 1})
      matched = matched || FirstDifference(bold, Crossed(base, {c.vx, c.vx + dx}, {c.hy, c.hy + dy})).empty();
  EXPECT_TRUE(matched) << "against one neighbour each side: "
                       << FirstDifference(bold, Crossed(base, {c.vx, c.vx - 1}, {c.hy, c.hy - 1}));
}

// A line stands at the client's centre plus zoom times the pointer's distance from the clamped
// capture centre. For pointer 0 at zoom 4 the shifted 1 is held at 38, so the column is 150 - 37 *
// 4 = 2; at the other edge 1024 is held at 986, giving 150 + 38 * 4 = 302. Pointer 36 is clamped
// by one pixel and the line still stays at 150; pointer 35, clamped by two, gives 150 - 8 = 142.
// With fish-eye the centre is expected even at the edge.
INSTANTIATE_TEST_SUITE_P(
    Cases, Cross,
    ::testing::Values(CrossCase{"centre", 4, false, 500, 400, 150, 90},
                      CrossCase{"zoom4_top_left", 4, false, 0, 0, 2, -2},         // only the vertical line shows
                      CrossCase{"zoom4_bottom_right", 4, false, 1023, 767, 302, 178},  // vertical beyond the client
                      CrossCase{"zoom16_top_left", 16, false, 0, 0, -10, -6},      // neither line is on the buffer
                      CrossCase{"zoom16_bottom_right", 16, false, 1023, 767, 294, 170},
                      CrossCase{"clamped_but_centred", 4, false, 36, 400, 150, 90},
                      CrossCase{"just_off_centre", 4, false, 35, 400, 142, 90},
                      CrossCase{"fisheye_at_the_edge", 4, true, 0, 0, 150, 90}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Cursor overlay: a cursor with one opaque pixel, at its hotspot, changes
// exactly one capture pixel, the one the hotspot lands on.

struct CursorCase {
  const char* name;
  int32_t zoom;
  int32_t px, py;
  int32_t w, h;          // cursor size
  int32_t dotX, dotY;    // its one opaque pixel, and the hotspot
  bool passHotspot;      // false: rely on the default 0,0
  int32_t capX, capY;    // capture pixel the hotspot lands on
  int32_t screenX, screenY;  // and the screen pixel that holds
};
void PrintTo(const CursorCase& c, std::ostream* os) { *os << c.name; }

// Per byte the mean, halves to the even neighbour.
uint32_t Mean(uint32_t a, uint32_t b) {
  // In a channel, 0x10 and 0x13 add up to 35; half is 17, which is odd, so it is raised to 18. A
  // sum of 33 stays at 16.
  uint32_t out = 0;
  for (int s = 0; s <= 16; s += 8) {
    const uint32_t sum = (a >> s & 255) + (b >> s & 255);
    uint32_t v = sum / 2;
    if (sum % 2 && v % 2) ++v;
    out |= v << s;
  }
  return out;
}

class CursorOverlay : public VizoFrame, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(CursorOverlay, TheHotspotLandsOnThePointersCapturePixel) {
  const CursorCase& c = GetParam();
  constexpr uint32_t kDot = 0xF01080u;
  WriteAll(work_ / "cursor.pam", DotCursorPam(c.w, c.h, c.dotX, c.dotY, kDot));
  std::vector<std::string> args{"--pointer", Pair(c.px, c.py), "--zoom", std::to_string(c.zoom), "--filter", "nearest"};
  const Image base = Frame(args);
  args.insert(args.end(), {"--cursor", work_ / "cursor.pam"});
  if (c.passHotspot) args.insert(args.end(), {"--hotspot", Pair(c.dotX, c.dotY)});
  const Image got = Frame(args);
  // Checks the table's own numbers first: the block where the dot is expected must show the named
  // screen pixel in the frame without a cursor.
  ASSERT_EQ(base.At(c.capX * c.zoom, c.capY * c.zoom), Enc(c.screenX, c.screenY));
  // One capture pixel is a block of zoom x zoom output pixels under the nearest filter. The rest
  // must equal the base, so a transparent white pixel drawn by mistake would be found.
  Image want = base;
  for (int32_t y = c.capY * c.zoom; y < (c.capY + 1) * c.zoom; ++y)
    for (int32_t x = c.capX * c.zoom; x < (c.capX + 1) * c.zoom; ++x)
      want.pixels[static_cast<size_t>(y) * want.width + x] = Mean(kDot, base.At(x, y));
  EXPECT_EQ(FirstDifference(got, want), "");
}

// At zoom 4 the capture starts at 499 + 1 - 38 = 462, so the pointer's column 499 is capture
// column 37. At zoom 16 it starts at 500 - 10 = 490 and the hotspot lands on column 9, which is
// screen column 499, one to the left of the pointer. The large cursor, with its hotspot at 90, 90,
// starts at capture position -53, -67, so most of it has to be cut off at the left and top.
INSTANTIATE_TEST_SUITE_P(
    Cases, CursorOverlay,
    ::testing::Values(CursorCase{"zoom4_default_hotspot", 4, 499, 400, 8, 8, 0, 0, false, 37, 23, 499, 400},
                      CursorCase{"zoom4_hotspot", 4, 499, 400, 8, 8, 5, 3, true, 37, 23, 499, 400},
                      CursorCase{"zoom4_large_cursor", 4, 499, 400, 100, 100, 90, 90, true, 37, 23, 499, 400},
                      CursorCase{"zoom16", 16, 500, 400, 8, 8, 2, 2, true, 9, 6, 499, 400},
                      CursorCase{"zoom4_top_left", 4, 0, 0, 4, 4, 1, 1, true, 0, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VizoFrame, FishEyeLeavesTheCaptureWithoutTheCursor) {
  WriteAll(work_ / "cursor.pam", DotCursorPam(8, 8, 0, 0, 0xF01080u));
  const Image base = Frame({"--pointer", "499,400", "--fisheye"});
  const Image got = Frame({"--pointer", "499,400", "--fisheye", "--cursor", work_ / "cursor.pam"});
  EXPECT_EQ(FirstDifference(got, base), "");
}

// ---------------------------------------------------------------------------
// Fish-eye, client 300 x 178: output 308 x 186, capture 77 x 46 from the
// unshifted pointer (500, 400), so capture pixel (i, j) is screen (462 + i, 377 + j).

struct LensPixel {
  // (x, y) is the output pixel and (sx, sy) the capture pixel it shows under the nearest filter.
  // For bilinear the same capture pixel is the upper left of the four blended, with wx and wy as
  // the weights of the right and lower neighbours.
  int32_t x, y, sx, sy;
  uint32_t wx, wy;
};

// Columns 154 and 155 stand on either side of a step: the first has sx 38 with the full weight 255
// on the right neighbour, the second sx 39 with weight 0. Both thus blend from capture column 39
// alone, while the nearest filter goes from 38 to 39.
const LensPixel kLens[] = {{0, 0, 2, 1, 198, 223},
                           {154, 93, 38, 23, 255, 191},
                           {155, 93, 39, 23, 0, 191},
                           {250, 93, 45, 23, 110, 191},
                           {299, 177, 68, 40, 151, 228}};

uint32_t LensCapture(int32_t i, int32_t j) { return Enc(462 + i, 377 + j); }

TEST_F(VizoFrame, FishEyeNearestSamplesTheRoundedPosition) {
  const Image got = Frame({"--pointer", "500,400", "--fisheye", "--filter", "nearest"}, "300,178");
  ASSERT_EQ(got.width, 308);
  ASSERT_EQ(got.height, 186);
  for (const LensPixel& p : kLens) EXPECT_EQ(got.At(p.x, p.y), LensCapture(p.sx, p.sy)) << p.x << "," << p.y;
  // Every pixel, the margin included, comes from the capture.
  EXPECT_EQ(std::count(got.pixels.begin(), got.pixels.end(), 0u), 0);
}

TEST_F(VizoFrame, FishEyeBilinearBlendsHalfAPixelOn) {
  const Image got = Frame({"--pointer", "500,400", "--fisheye"}, "300,178");
  ASSERT_EQ(got.width, 308);
  for (const LensPixel& p : kLens) {
    const uint32_t want = Blend(LensCapture(p.sx, p.sy), LensCapture(p.sx + 1, p.sy), LensCapture(p.sx, p.sy + 1),
                                LensCapture(p.sx + 1, p.sy + 1), p.wx, p.wy);
    EXPECT_EQ(got.At(p.x, p.y), want) << p.x << "," << p.y;
  }
}

// ---------------------------------------------------------------------------
// Brightness and contrast on a uniform screen: every written pixel alike.

struct ToneCase {
  const char* name;
  // jas goes to --brightness and kontrast to --contrast. In the cases below negative values
  // brighten and raise the contrast.
  int32_t jas, kontrast;
  uint32_t screen, want;
};
void PrintTo(const ToneCase& c, std::ostream* os) { *os << c.name; }

class Tone : public VizoFrame, public ::testing::WithParamInterface<ToneCase> {};

TEST_P(Tone, AdjustsEveryChannel) {
  const ToneCase& c = GetParam();
  UseScreen([&](int32_t, int32_t) { return c.screen; });
  const Image got = Frame({"--pointer", "500,400", "--filter", "nearest", "--brightness", std::to_string(c.jas),
                           "--contrast", std::to_string(c.kontrast)});
  // On a uniform screen the position of the capture does not matter, so the model's origin is
  // simply 0, 0. The margin stays black even when the tone turns black into another colour.
  EXPECT_EQ(FirstDifference(got, NearestModel(4, 300, 180, 0, 0, [&](int32_t, int32_t) { return c.want; })), "");
}

// Brightness adds -12.75 per step: -4 adds 51, and 2 takes away 25.5, rounded to the even 26, so
// 100 becomes 74, or 4A in hex. With 6 the offset is -76 and 100 becomes 24, or 18 in hex. Results
// are held within 0 to 255. Contrast turns about 128: that value stays at both -10 and 20, while
// the others move away from it or towards it. The cases at the integer limits check that large
// settings do not wrap round.
INSTANTIATE_TEST_SUITE_P(
    Cases, Tone,
    ::testing::Values(ToneCase{"neutral", 0, 0, 0x123456, 0x123456},
                      ToneCase{"brighter", -4, 0, 0x6400FA, 0x9733FF},          // 100 -> 151, 0 -> 51, 250 -> 255
                      ToneCase{"more_contrast", 0, -10, 0x6480C8, 0x2780FF},    // 100 -> 39, 128 stays, 200 -> 255
                      ToneCase{"least_contrast", 0, 20, 0x00FF80, 0x738C80},    // 0 -> 115, 255 -> 140
                      ToneCase{"contrast_1", 0, 1, 0x7F8100, 0x7F800E},         // 127 stays, 129 -> 128, 0 -> 14
                      ToneCase{"offset_half_to_even", 2, 0, 0x640000, 0x4A0000},  // -25.5 -> -26
                      ToneCase{"offset_half_to_even_6", 6, 0, 0x640000, 0x180000},  // -76.5 -> -76
                      ToneCase{"darkest", 20, 0, 0x0A80FA, 0x000000},
                      ToneCase{"brightest", -20, 0, 0x0A80FA, 0xFFFFFF},
                      ToneCase{"extreme_bright_flat", INT32_MIN, INT32_MAX, 0x0A80FA, 0x808080},
                      ToneCase{"extreme_dark_steep", INT32_MAX, INT32_MIN, 0x0A80FA, 0x000000},
                      ToneCase{"extreme_bright", INT32_MIN, 0, 0x0A80FA, 0xFFFFFF}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Colour views on a uniform screen, after the tone: the image suite's
// hand-computed pixels, through the whole frame.

struct ViewCase {
  const char* view;
  int32_t jas;
  uint32_t screen, want;
};
void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.view << "_" << c.jas; }

class View : public VizoFrame, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(View, AppliesAfterTheTone) {
  const ViewCase& c = GetParam();
  UseScreen([&](int32_t, int32_t) { return c.screen; });
  const Image got = Frame({"--pointer", "500,400", "--filter", "nearest", "--brightness", std::to_string(c.jas),
                           "--view", c.view});
  EXPECT_EQ(FirstDifference(got, NearestModel(4, 300, 180, 0, 0, [&](int32_t, int32_t) { return c.want; })), "");
}

// The toned invert case fixes the order: toning 6400FA gives 9733FF, which inverts to 68CC00,
// while inverting first would give 9BFF05 and then CEFF38. Its name gets "_toned" because invert
// occurs twice and names must differ; the -4 itself contains a dash, which a test name may not
// have.
INSTANTIATE_TEST_SUITE_P(
    Cases, View,
    ::testing::Values(ViewCase{"normal", 0, 0x123456, 0x123456}, ViewCase{"invert", 0, 0x123456, 0xEDCBA9},
                      ViewCase{"invert", -4, 0x6400FA, 0x68CC00},  // toned to 0x9733FF first
                      ViewCase{"grey", 0, 0x123456, 0x2F2F2F}, ViewCase{"protanopia", 0, 0xFF0000, 0x5E5E0D},
                      ViewCase{"deuteranopia", 0, 0x00FF00, 0xDBDB29}, ViewCase{"tritanopia", 0, 0x0000FF, 0x006969},
                      ViewCase{"achromatopsia", 0, 0xC86414, 0x808080}),
    [](const auto& info) { return std::string(info.param.view) + (info.param.jas ? "_toned" : ""); });

// Bilinear views every blended pixel; the margin the pass leaves alone stays black.
TEST_F(VizoFrame, BilinearInvertsEveryBlendedPixel) {
  const Image got = Frame({"--pointer", "500,400", "--zoom", "16", "--view", "invert"});
  // The expectation inverts after the blend, and the order matters: a channel of 0 blends to 0 and
  // becomes 255, but inverted first it would blend to 253.
  Image want = BilinearModel(16, 300, 180, 490, 394);
  for (int32_t y = 0; y <= 180; ++y)
    for (int32_t x = 0; x <= 300; ++x) want.pixels[static_cast<size_t>(y) * want.width + x] ^= 0xFFFFFF;
  EXPECT_EQ(FirstDifference(got, want), "");
}

// The lens views what it samples, in both samplings, over every pixel it writes.
TEST_F(VizoFrame, FishEyeInvertsEveryPixelBothWays) {
  for (const char* filter : {"nearest", "bilinear"}) {
    const Image plain = Frame({"--pointer", "500,400", "--fisheye", "--filter", filter});
    // The binary's own picture without the view serves as the base, so no model of the lens is
    // needed. The lens leaves no black margin, so the loop covers the whole picture.
    Image want = plain;
    for (uint32_t& px : want.pixels) px ^= 0xFFFFFF;
    const Image got = Frame({"--pointer", "500,400", "--fisheye", "--filter", filter, "--view", "invert"});
    EXPECT_EQ(FirstDifference(got, want), "") << filter;
  }
}

// ---------------------------------------------------------------------------
// PNG output.

Image DecodePng(const std::string& path) {
  std::string error;
  bool rgb = false;
  std::optional<vizo::platform::Picture> png = vizo::testing::ReadPng(path, &error, &rgb);
  if (!png) {
    ADD_FAILURE() << "libpng cannot read " << path << ": " << error;
    return {};
  }
  EXPECT_TRUE(rgb) << "not 8-bit RGB";
  return Image{png->width, png->height, std::move(png->pixels)};
}

TEST_F(VizoFrame, PngHoldsTheSamePixelsAsPpm) {
  WriteAll(work_ / "cursor.pam", DotCursorPam(8, 8, 0, 0, 0xF01080u));
  const std::vector<std::string> args{"--screen", screen_, "--pointer", "700,300", "--client", "123,77",
                                      "--crosshair", "bold", "--brightness", "3", "--cursor", work_ / "cursor.pam"};
  // The output name alone differs between the runs, and OUT.PNG checks that capitals select PNG
  // too. The sizes below are 123 + 8 and 77 + 8.
  for (const char* name : {"out.ppm", "out.png", "OUT.PNG"}) {
    std::vector<std::string> a = args;
    a.insert(a.end(), {"--out", work_ / name});
    const RunResult r = Run(a);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  const Image ppm = DecodePpm(ReadAll(work_ / "out.ppm"));
  ASSERT_EQ(ppm.width, 131);
  ASSERT_EQ(ppm.height, 85);
  EXPECT_EQ(FirstDifference(DecodePng(work_ / "out.png"), ppm), "");
  EXPECT_EQ(FirstDifference(DecodePng(work_ / "OUT.PNG"), ppm), "");
}

// ---------------------------------------------------------------------------
// Errors: exit status 2, one line on standard error, and the output neither
// created nor changed.

struct ErrorCase {
  const char* name;
  // Placeholders are needed because the table does not know the temporary folder of the test;
  // Errors::Args fills them in.
  std::vector<std::string> args;  // @screen, @cursor, @bad, @out, @dir are filled in
  std::string bad;                // the contents of @bad
  const char* message;            // a part of the error line
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> Req(std::vector<std::string> extra) {
  // WithScreen and WithOut replace entries 1 and 7 of this list by position, so its order must
  // stay as it is.
  std::vector<std::string> a{"--screen", "@screen", "--pointer", "500,400", "--client", "300,180", "--out", "@out"};
  a.insert(a.end(), extra.begin(), extra.end());
  return a;
}

std::vector<std::string> WithScreen(const char* screen) {
  std::vector<std::string> a = Req({});
  a[1] = screen;
  return a;
}

std::vector<std::string> WithOut(const char* out) {
  std::vector<std::string> a = Req({});
  a[7] = out;
  return a;
}

// 2 x 2 pixels need 16 bytes of data; cursor_truncated supplies 13.
const std::string kPam = "P7\nWIDTH 2\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";

class Errors : public VizoFrame, public ::testing::WithParamInterface<ErrorCase> {
 protected:
  std::vector<std::string> Args(const ErrorCase& c) {
    std::vector<std::string> a;
    for (const std::string& s : c.args) {
      // Whole words are matched first, then "@dir/" as a prefix of 5 characters, whose rest
      // becomes a path in work_. Other arguments pass unchanged.
      if (s == "@screen") a.push_back(screen_);
      else if (s == "@cursor") a.push_back(work_ / "cursor.pam");
      else if (s == "@bad") a.push_back(work_ / "bad");
      else if (s == "@out") a.push_back(work_ / "out.ppm");
      else if (s == "@dir") a.push_back(work_.Path());
      else if (s.rfind("@dir/", 0) == 0) a.push_back(work_ / s.substr(5));
      else a.push_back(s);
    }
    return a;
  }
  void ExpectFailure(const ErrorCase& c) {
    const RunResult r = Run(Args(c));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // rfind with position 0 looks at the start alone, so a result of 0 means that the text begins
    // with the program's name. A single line break, standing last, makes the message one line.
    EXPECT_EQ(r.err.rfind("vizo-frame: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.back(), '\n');
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
};

TEST_P(Errors, ExitTwoWithOneLineAndTheOutputUntouched) {
  const ErrorCase& c = GetParam();
  WriteAll(work_ / "cursor.pam", DotCursorPam(4, 4, 0, 0, 0xFFFFFFu));
  WriteAll(work_ / "bad", c.bad);
  std::filesystem::create_directory(work_ / "sub");
  // The list is taken once the inputs exist, including the folder sub that out_is_folder uses as
  // its output, so any later difference comes from the binary.
  const std::set<std::string> inputs = ListDir(work_.Path());

  ExpectFailure(c);
  EXPECT_EQ(ListDir(work_.Path()), inputs) << "created or left a file";

  // The same failure again, now with a picture in place: it must keep its contents, and the list
  // may grow by this one file alone.
  WriteAll(work_ / "out.ppm", "an earlier picture");
  ExpectFailure(c);
  EXPECT_EQ(ReadAll(work_ / "out.ppm"), "an earlier picture");
  std::set<std::string> withOut = inputs;
  withOut.insert("out.ppm");
  EXPECT_EQ(ListDir(work_.Path()), withOut) << "left a file";
  EXPECT_TRUE(ListDir(work_ / "sub").empty());
}

// In line_break_in_value the newline is shown as a question mark, which keeps the message on one
// line. A screen may have up to 16384 pixels a side but a cursor 1024, hence the two ranges.
// screen_truncated holds 1000 of the 180000 bytes that 300 x 200 pixels need. In screen_empty the
// empty contents make @bad an empty file.
INSTANTIATE_TEST_SUITE_P(
    Cases, Errors,
    ::testing::Values(
        ErrorCase{"no_arguments", {}, "", "missing --screen"},
        ErrorCase{"unknown_option", Req({"--zoomm", "4"}), "", "unknown option '--zoomm'"},
        ErrorCase{"missing_out", {"--screen", "@screen", "--pointer", "1,1", "--client", "3,3"}, "", "missing --out"},
        ErrorCase{"value_missing", Req({"--zoom"}), "", "--zoom needs a value"},
        ErrorCase{"given_twice", Req({"--pointer", "5,5"}), "", "--pointer is given twice"},
        ErrorCase{"pointer_form", {"--pointer", "5;5"}, "", "--pointer must be X,Y"},
        ErrorCase{"client_zero", {"--client", "0,180"}, "", "--client must be W,H with each side from 1 to 16384"},
        ErrorCase{"zoom", Req({"--zoom", "8"}), "", "--zoom must be 4 or 16"},
        ErrorCase{"filter", Req({"--filter", "cubic"}), "", "--filter must be nearest or bilinear"},
        ErrorCase{"crosshair", Req({"--crosshair", "wide"}), "", "--crosshair must be off, thin or bold"},
        ErrorCase{"brightness_overflow", Req({"--brightness", "2147483648"}), "", "--brightness must be a whole number"},
        ErrorCase{"contrast_trailing", Req({"--contrast", "5x"}), "", "--contrast must be a whole number"},
        ErrorCase{"fisheye_zoom16", Req({"--zoom", "16", "--fisheye"}), "", "--fisheye works only with --zoom 4"},
        ErrorCase{"hotspot_alone", Req({"--hotspot", "1,1"}), "", "--hotspot needs --cursor"},
        ErrorCase{"line_break_in_value", Req({"--zoom", "4\n16"}), "", "not '4?16'"},
        ErrorCase{"screen_missing", WithScreen("@dir/none.ppm"), "", "cannot open"},
        ErrorCase{"screen_folder", WithScreen("@dir"), "", "Is a directory"},
        ErrorCase{"screen_empty", WithScreen("@bad"), "", "the file is empty"},
        ErrorCase{"screen_plain_ppm", WithScreen("@bad"), "P3\n1 1\n255\n0 0 0\n", "not a binary PPM (P6) picture"},
        ErrorCase{"screen_maxval", WithScreen("@bad"), "P6\n1 1\n65535\n123456", "maxval 65535 is not supported"},
        ErrorCase{"screen_truncated", WithScreen("@bad"), "P6\n300 200\n255\n" + std::string(1000, 'x'),
                  "the pixel data ends early (300 x 200 pixels expected)"},
        ErrorCase{"screen_zero", WithScreen("@bad"), "P6\n0 768\n255\n", "width 0 is out of range (1 to 16384)"},
        ErrorCase{"screen_absurd", WithScreen("@bad"), "P6\n1000000 1000000\n255\n",
                  "width 1000000 is out of range (1 to 16384)"},
        ErrorCase{"cursor_missing", Req({"--cursor", "@dir/none.pam"}), "", "cannot open"},
        ErrorCase{"cursor_is_ppm", Req({"--cursor", "@screen"}), "", "not a PAM (P7) picture"},
        ErrorCase{"cursor_depth", Req({"--cursor", "@bad"}),
                  "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\nabc", "DEPTH 3 is not supported"},
        ErrorCase{"cursor_truncated", Req({"--cursor", "@bad"}), kPam + "abcdefghijklm", "the pixel data ends early"},
        ErrorCase{"cursor_absurd", Req({"--cursor", "@bad"}),
                  "P7\nWIDTH 4096\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
                  "WIDTH 4096 is out of range (1 to 1024)"},
        ErrorCase{"out_in_missing_folder", WithOut("@dir/none/out.ppm"), "", "cannot write"},
        ErrorCase{"out_is_folder", WithOut("@dir/sub"), "", "Is a directory"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VizoFrame, HelpGoesToStandardOutput) {
  const RunResult r = Run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("Usage: vizo-frame --screen SCREEN.ppm --pointer X,Y --client W,H --out OUT.ppm\n", 0), 0u)
      << r.out;
}

TEST_F(VizoFrame, ReplacesAnEarlierOutputInPlace) {
  WriteAll(work_ / "out.ppm", "an earlier picture");
  ::chmod((work_ / "out.ppm").c_str(), 0640);
  const Image got = Frame({"--pointer", "0,0", "--filter", "nearest"});
  EXPECT_EQ(FirstDifference(got, NearestModel(4, 300, 180, 0, 0)), "");
  struct stat st {};
  ASSERT_EQ(::stat((work_ / "out.ppm").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // The list shows that no temporary file stays next to the result.
  EXPECT_EQ(ListDir(work_.Path()), (std::set<std::string>{"screen.ppm", "out.ppm"}));
}

TEST_F(VizoFrame, TinyClientAreas) {
  // The smallest client: a 1 x 1 window still gets its whole buffer, and the
  // thin fish-eye reads nothing outside the capture (checked by the sanitizer build).
  for (const char* zoom : {"4", "16"}) {
    const Image got = Frame({"--pointer", "500,400", "--zoom", zoom, "--crosshair", "bold"}, "1,1");
    const int32_t z = std::stoi(zoom);
    EXPECT_EQ(got.width, 1 + 2 * z);
    EXPECT_EQ(got.height, 1 + 2 * z);
  }
  for (const char* client : {"300,2", "3,2", "1,1"}) {
    const Image got = Frame({"--pointer", "500,400", "--fisheye"}, client);
    // stoi stops at the comma, so "300,2" gives 300; the fish-eye works at zoom 4, which adds 2 *
    // 4 = 8.
    EXPECT_EQ(got.width, std::stoi(client) + 8) << client;
  }
}

}  // namespace
