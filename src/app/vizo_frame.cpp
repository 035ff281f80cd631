// vizo-frame: one frame of the magnifier, with a still picture as the screen,
// written as PPM or PNG. See --help for the command line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "app/frame/FrameError.h"
#include "app/frame/Netpbm.h"
#include "app/frame/OneFrame.h"
#include "app/frame/Options.h"
#include "app/frame/ReplaceFile.h"
#include "platform/png/png_encode.h"
#include "util/Version.h"

namespace {

using namespace vizo;
using namespace vizo::app;

constexpr int kFailed = 2;

// The message may quote file names and arguments; control characters in them
// must not break it over lines or reach the terminal.
int Fail(const std::string& message) {
  std::string line = "vizo-frame: ";
  for (char c : message) {
    const auto u = static_cast<unsigned char>(c);
    line.push_back(u < 0x20 || u == 0x7F ? '?' : c);
  }
  line.push_back('\n');
  std::fputs(line.c_str(), stderr);
  return kFailed;
}

int Run(const FrameOptions& o) {
  platform::Picture screen = ReadPpmFile(o.screen, kMaxScreenSide);
  std::optional<platform::HeadlessCursor> cursor;
  if (o.cursor) cursor = platform::HeadlessCursor{ReadPamFile(*o.cursor, kMaxCursorSide), o.hotspot};

  std::unique_ptr<TDIB> frame;
  try {
    frame = RenderFrame(o, std::move(screen), std::move(cursor));
  } catch (const std::bad_alloc&) {
    throw FrameError("not enough memory for a " + std::to_string(o.client.Width) + " x " +
                     std::to_string(o.client.Height) + " client area");
  }

  const TDIB& out = *frame;
  const RowSource rows = [&out](int32_t y) { return out.Row(y); };
  ReplaceFile(o.out, [&](std::FILE* f) -> std::string {
    if (WantsPng(o.out)) {
      std::string error;
      return platform::EncodePng(f, out.Width(), out.Height(), rows, error) ? "" : error;
    }
    return WritePpm(f, out.Width(), out.Height(), rows) ? "" : std::strerror(errno);
  });
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const ParseResult parsed = ParseArgs(args);
  switch (parsed.kind) {
    case ParseResult::Kind::Help:
      std::fputs(kUsage, stdout);
      return std::fflush(stdout) == 0 ? 0 : kFailed;
    case ParseResult::Kind::Version:
      std::printf("vizo-frame (Vizo %s)\n", kVersion);
      return std::fflush(stdout) == 0 ? 0 : kFailed;
    case ParseResult::Kind::Error:
      return Fail(parsed.error);
    case ParseResult::Kind::Run:
      break;
  }
  try {
    return Run(parsed.options);
  } catch (const FrameError& e) {
    return Fail(e.what());
  } catch (const std::bad_alloc&) {
    return Fail("not enough memory");
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}
