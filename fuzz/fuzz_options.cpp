// vizo-frame's command line on arbitrary arguments (NUL-separated in the
// input): a complete, consistent run, the help, or an error message.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/frame/Options.h"

namespace {

[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "argument parser fault: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using vizo::app::ParseResult;
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      args.emplace_back();
    else
      args.back().push_back(static_cast<char>(data[i]));
  }
  if (size == 0) args.clear();

  const ParseResult r = vizo::app::ParseArgs(args);
  switch (r.kind) {
    case ParseResult::Kind::Help:
    case ParseResult::Kind::Version:
      break;
    case ParseResult::Kind::Error: {
      // The program shows control characters of the arguments as '?' when
      // it prints the message; its own words never break the line.
      bool controls = false;
      for (const std::string& a : args)
        for (char c : a) controls = controls || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
      if (r.error.empty()) Fault("empty error");
      if (!controls && r.error.find('\n') != std::string::npos) Fault("error not one line");
      break;
    }
    case ParseResult::Kind::Run: {
      const auto& o = r.options;
      if (o.screen.empty() || o.out.empty()) Fault("a run without its files");
      if (o.client.Width < 1 || o.client.Height < 1 || o.client.Width > vizo::app::kMaxClientSide ||
          o.client.Height > vizo::app::kMaxClientSide)
        Fault("client size out of range");
      if (o.zoom != 4 && o.zoom != 16) Fault("zoom neither 4 nor 16");
      if (o.fisheye && o.zoom != 4) Fault("fish-eye at zoom 16");
      if (o.cursor && o.cursor->empty()) Fault("empty cursor file name");
      break;
    }
  }
  return 0;
}
