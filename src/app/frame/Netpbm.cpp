/*
 * Reads binary PPM and PAM streams into a Picture of 32-bit words, and writes such words back out
 * a row at a time. Both readers wrap the stream in a Reader, which turns a read error or malformed
 * input into a FrameError that starts with or contains the file's name. Control runs from magic
 * number through header, range checks and allocation to the pixel rows, and that order lets the
 * later casts and dereferences go unchecked. The writers report failure by their return value
 * instead of throwing.
 */
#include "app/frame/Netpbm.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "app/frame/FrameError.h"

namespace vizo::app {
namespace {

using platform::Picture;

// Header text echoed in a message stays short.
std::string Shorten(std::string s) {
  // The cut comes after 40 characters, so a shortened text is 43 long with its dots.
  if (s.size() > 40) s = s.substr(0, 40) + "...";
  return s;
}

// Holds the stream without owning it and keeps only a reference to the name, so both must outlive
// the Reader. The read functions and the header helpers report through it, which gives their
// messages the same form.
class Reader {
 public:
  Reader(std::FILE* in, const std::string& name) : in_(in), name_(name) {}

  [[noreturn]] void Fail(const std::string& what) const { throw FrameError(name_ + ": " + what); }
  [[noreturn]] void ReadFailed() const {
    throw FrameError("cannot read " + name_ + ": " + std::strerror(errno));
  }

  int Get() {
    const int c = std::getc(in_);
    // getc returns EOF both at the end of the file and on an error. Only the error throws here; a
    // plain end goes back to the caller, which knows what was expected at that point.
    if (c == EOF && std::ferror(in_)) ReadFailed();
    return c;
  }
  void Unget(int c) {
    // The C library guarantees one pushed-back character, so a second Unget without a Get between
    // them must not be relied on.
    if (c != EOF) std::ungetc(c, in_);
  }

  void Magic(char second, const char* what) {
    // Declarators are evaluated left to right, so p is the first byte and n the second. A file
    // holding just "P" gives EOF for n and is reported as the wrong kind, not as empty.
    const int p = Get(), n = Get();
    if (p == EOF) Fail("the file is empty");
    if (p != 'P' || n != second) Fail(std::string("not a ") + what);
  }

  // Reads n bytes; a short read is a truncated picture.
  void Bytes(uint8_t* to, size_t n, const std::string& truncated) {
    // With an item size of 1, fread returns the number of bytes, so any shortfall shows.
    if (std::fread(to, 1, n, in_) == n) return;
    if (std::ferror(in_)) ReadFailed();
    Fail(truncated);
  }

 private:
  std::FILE* in_;
  const std::string& name_;
};

void CheckSide(Reader& r, const char* what, const std::string& text, int64_t value, int32_t maxSide) {
  if (value < 1 || value > maxSide) {
    r.Fail(std::string(what) + " " + Shorten(text) + " is out of range (1 to " + std::to_string(maxSide) + ")");
  }
}

// Digits only; values beyond any side or maxval are capped, so nothing overflows.
std::optional<int64_t> Decimal(const std::string& text) {
  if (text.empty()) return std::nullopt;
  int64_t v = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    // The cap is 2^40, so v * 10 + 9 stays far inside 64 bits. Once reached, it holds for the
    // remaining digits, and as it exceeds any int32_t side, CheckSide still refuses the number.
    v = std::min<int64_t>(v * 10 + (c - '0'), int64_t{1} << 40);
  }
  return v;
}

// Both sides must have passed CheckSide: they are positive here. The picture comes back with its
// size set but no pixels, and the caller appends exactly width x height words, so push_back never
// has to reallocate.
Picture Allocate(Reader& r, int32_t width, int32_t height) {
  Picture p;
  p.width = width;
  p.height = height;
  try {
    // Reserved, not filled: pages are touched only as rows actually arrive.
    p.pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
  } catch (const std::bad_alloc&) {
    r.Fail(std::to_string(width) + " x " + std::to_string(height) + " picture is too large to hold in memory");
  }
  return p;
}

// One PPM header token: whitespace and comments before it, digits, then a
// whitespace or comment after it. Returns the token's text.
std::string PpmToken(Reader& r, const char* what) {
  // Set once whitespace or a comment has been passed. It makes "P612" fail instead of reading 12
  // as the width.
  bool separated = false;
  int c = r.Get();
  for (;;) {
    if (c == '#') {
      while (c != '\n' && c != '\r' && c != EOF) c = r.Get();
      separated = true;
    } else if (c != EOF && std::isspace(c)) {
      separated = true;
      c = r.Get();
    } else {
      break;
    }
  }
  // Comments and whitespace can run into the end of the file, so EOF is tested before c is taken
  // for a digit.
  if (c == EOF) r.Fail(std::string("the header ends before the ") + what);
  if (!separated || !std::isdigit(c)) r.Fail(std::string("malformed header where the ") + what + " belongs");
  std::string text;
  while (c != EOF && std::isdigit(c)) {
    // Digits past the 64th are consumed but not stored, so an endless run of them cannot grow the
    // string.
    if (text.size() < 64) text.push_back(static_cast<char>(c));
    c = r.Get();
  }
  if (c != EOF && !std::isspace(c) && c != '#') {
    r.Fail(std::string("malformed header: the ") + what + " is not a whole number");
  }
  // The delimiter goes back because the next token needs it to count as separated, and after
  // maxval it is the single character that ends the header.
  r.Unget(c);
  return text;
}

}  // namespace

Picture ReadPpm(std::FILE* in, const std::string& name, int32_t maxSide) {
  Reader r(in, name);
  r.Magic('6', "binary PPM (P6) picture");
  const std::string w = PpmToken(r, "width");
  const std::string h = PpmToken(r, "height");
  const std::string m = PpmToken(r, "maxval");
  // PpmToken returns at least one digit and nothing else, so Decimal always has a value here.
  const int64_t width = *Decimal(w), height = *Decimal(h), maxval = *Decimal(m);
  CheckSide(r, "width", w, width, maxSide);
  CheckSide(r, "height", h, height, maxSide);
  // A maxval above 255 would mean two bytes per sample in this format, and a smaller one would
  // need scaling; the loop below does neither.
  if (maxval != 255) r.Fail("maxval " + Shorten(m) + " is not supported (only 255)");
  // Exactly one whitespace character, or a comment, ends the header.
  int c = r.Get();
  if (c == '#') {
    while (c != '\n' && c != '\r' && c != EOF) c = r.Get();
  }
  if (c == EOF) r.Fail("the pixel data is missing");

  Picture p = Allocate(r, static_cast<int32_t>(width), static_cast<int32_t>(height));
  std::vector<uint8_t> row(static_cast<size_t>(p.width) * 3);
  const std::string truncated = "the pixel data ends early (" + w + " x " + h + " pixels expected)";
  for (int32_t y = 0; y < p.height; ++y) {
    r.Bytes(row.data(), row.size(), truncated);
    for (int32_t x = 0; x < p.width; ++x) {
      const uint8_t* rgb = &row[static_cast<size_t>(x) * 3];
      // Bytes 12 34 56 (hex) become 0x00123456; the top byte stays zero.
      p.pixels.push_back(uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2]);
    }
  }
  return p;
}

Picture ReadPam(std::FILE* in, const std::string& name, int32_t maxSide) {
  Reader r(in, name);
  r.Magic('7', "PAM (P7) picture");
  const int nl = r.Get();
  // After "P7\r\n" the '\n' is left over; the loop below sees it as a blank line and skips it.
  if (nl != '\n' && nl != '\r') r.Fail("malformed header after P7");

  std::optional<std::string> width, height, depth, maxval, tupltype;
  for (;;) {
    // One header line; only its first characters are kept, so no line is too long to skip.
    std::string line;
    bool longLine = false;
    int c = r.Get();
    // A last line without a newline is still handled; the next pass then gets EOF again and stops
    // here, so the loop ends.
    if (c == EOF) r.Fail("the header ends before ENDHDR");
    while (c != '\n' && c != EOF) {
      if (line.size() < 256) {
        line.push_back(static_cast<char>(c));
      } else {
        longLine = true;
      }
      c = r.Get();
    }
    const size_t from = line.find_first_not_of(" \t\r\f\v");
    if (from == std::string::npos) continue;
    line = line.substr(from, line.find_last_not_of(" \t\r\f\v") - from + 1);
    if (line[0] == '#') continue;
    // Tested after the comment check, so a comment may be of any length while an overlong field is
    // refused, not cut.
    if (longLine) r.Fail("header line too long");
    const size_t gap = line.find_first_of(" \t");
    const std::string key = line.substr(0, gap);
    // The line has been trimmed, so something other than a blank follows the gap and the inner
    // search always finds it.
    const std::string value = gap == std::string::npos ? "" : line.substr(line.find_first_not_of(" \t", gap));
    if (key == "ENDHDR") {
      if (!value.empty()) r.Fail("malformed ENDHDR line");
      // The pixels start right after the newline that ends ENDHDR. Reaching EOF instead of that
      // newline means there are none.
      if (c == EOF) r.Fail("the pixel data is missing");
      break;
    }
    std::optional<std::string>* slot = key == "WIDTH"      ? &width
                                       : key == "HEIGHT"   ? &height
                                       : key == "DEPTH"    ? &depth
                                       : key == "MAXVAL"   ? &maxval
                                       : key == "TUPLTYPE" ? &tupltype
                                                           : nullptr;
    if (!slot) r.Fail("unknown header line '" + Shorten(line) + "'");
    // An engaged optional marks a field as already given, so a repeated field is an error even
    // when both values agree.
    if (*slot) r.Fail(key + " is given twice");
    if (value.empty()) r.Fail(key + " has no value");
    *slot = value;
  }
  for (const auto& [slot, key] : {std::pair{&width, "WIDTH"}, std::pair{&height, "HEIGHT"},
                                  std::pair{&depth, "DEPTH"}, std::pair{&maxval, "MAXVAL"},
                                  std::pair{&tupltype, "TUPLTYPE"}}) {
    if (!*slot) r.Fail(std::string("the header lacks ") + key);
    // TUPLTYPE is text and is left out of the number test. After this loop the five optionals are
    // filled and the four numeric ones parse, which the dereferences below depend on.
    if (slot != &tupltype && !Decimal(**slot)) {
      r.Fail(std::string(key) + " '" + Shorten(**slot) + "' is not a whole number");
    }
  }
  CheckSide(r, "WIDTH", *width, *Decimal(*width), maxSide);
  CheckSide(r, "HEIGHT", *height, *Decimal(*height), maxSide);
  if (*Decimal(*depth) != 4) r.Fail("DEPTH " + Shorten(*depth) + " is not supported (only 4)");
  if (*Decimal(*maxval) != 255) r.Fail("MAXVAL " + Shorten(*maxval) + " is not supported (only 255)");
  if (*tupltype != "RGB_ALPHA") r.Fail("TUPLTYPE " + Shorten(*tupltype) + " is not supported (only RGB_ALPHA)");

  Picture p = Allocate(r, static_cast<int32_t>(*Decimal(*width)), static_cast<int32_t>(*Decimal(*height)));
  std::vector<uint8_t> row(static_cast<size_t>(p.width) * 4);
  const std::string truncated =
      "the pixel data ends early (" + *width + " x " + *height + " pixels expected)";
  for (int32_t y = 0; y < p.height; ++y) {
    r.Bytes(row.data(), row.size(), truncated);
    for (int32_t x = 0; x < p.width; ++x) {
      const uint8_t* rgba = &row[static_cast<size_t>(x) * 4];
      // Alpha is last in the file but goes to the top byte: R 10, G 20, B 30, A FF (hex) becomes
      // 0xFF102030. Widening to uint32_t first keeps an alpha of 0x80 or more from being shifted
      // into the sign bit of an int.
      p.pixels.push_back(uint32_t{rgba[3]} << 24 | uint32_t{rgba[0]} << 16 | uint32_t{rgba[1]} << 8 | rgba[2]);
    }
  }
  return p;
}

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The unique_ptr closes the file on return and also when read throws. The path serves as the name
// in messages, and read is one of the two stream readers above.
template <typename ReadFn>
Picture ReadFile(const std::string& path, int32_t maxSide, ReadFn read) {
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) throw FrameError("cannot open " + path + ": " + std::strerror(errno));
  return read(f.get(), path, maxSide);
}

}  // namespace

Picture ReadPpmFile(const std::string& path, int32_t maxSide) { return ReadFile(path, maxSide, ReadPpm); }
Picture ReadPamFile(const std::string& path, int32_t maxSide) { return ReadFile(path, maxSide, ReadPam); }

// One row buffer is reused, so memory does not grow with the height. True means the stream has
// reported no error so far; bytes still buffered can fail later, when the stream is flushed or
// closed.
bool WritePpm(std::FILE* out, int32_t width, int32_t height, const RowSource& row) {
  std::fprintf(out, "P6\n%d %d\n255\n", width, height);
  std::vector<uint8_t> bytes(static_cast<size_t>(width) * 3);
  // The stream's error flag stays set, so a failed header or row ends the loop before row is
  // called again.
  for (int32_t y = 0; y < height && !std::ferror(out); ++y) {
    const uint32_t* words = row(y);
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* rgb = &bytes[static_cast<size_t>(x) * 3];
      // Narrowing keeps the low eight bits, so whatever the top byte of the word holds is dropped.
      rgb[0] = static_cast<uint8_t>(words[x] >> 16);
      rgb[1] = static_cast<uint8_t>(words[x] >> 8);
      rgb[2] = static_cast<uint8_t>(words[x]);
    }
    std::fwrite(bytes.data(), 1, bytes.size(), out);
  }
  return !std::ferror(out);
}

bool WritePam(std::FILE* out, int32_t width, int32_t height, const RowSource& row) {
  std::fprintf(out, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", width, height);
  std::vector<uint8_t> bytes(static_cast<size_t>(width) * 4);
  for (int32_t y = 0; y < height && !std::ferror(out); ++y) {
    const uint32_t* words = row(y);
    for (int32_t x = 0; x < width; ++x) {
      // The inverse of the packing in ReadPam: 0xFF102030 goes out as 10 20 30 FF.
      uint8_t* rgba = &bytes[static_cast<size_t>(x) * 4];
      rgba[0] = static_cast<uint8_t>(words[x] >> 16);
      rgba[1] = static_cast<uint8_t>(words[x] >> 8);
      rgba[2] = static_cast<uint8_t>(words[x]);
      rgba[3] = static_cast<uint8_t>(words[x] >> 24);
    }
    std::fwrite(bytes.data(), 1, bytes.size(), out);
  }
  return !std::ferror(out);
}

}  // namespace vizo::app
