/*
 * Checks reading and writing of PPM (P6) and PAM (P7) pictures against small files spelled out as
 * byte strings. Ppm and Pam wrap a string in a memory stream and hand it to the reader under test;
 * Error turns the FrameError of a bad file into its text, so that a table of bad files can be
 * compared with whole messages. Pixels are 32-bit values with red, green and blue in the low three
 * bytes and PAM's alpha on top. The writers are tested by reading back what they put into a
 * temporary file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "app/frame/FrameError.h"
#include "app/frame/Netpbm.h"

namespace vizo::app {
namespace {

using platform::Picture;
using namespace std::string_literals;

struct Closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, Closer>;

// The bytes as a readable stream (they must outlive it).
File Memory(const std::string& bytes) {
  // fmemopen takes a non-const buffer, but a stream opened with "rb" does not write to it, so the
  // cast leaves the caller's string unchanged. The size is passed along, so zero bytes in the data
  // are kept.
  return File(fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb"));
}

// The default limit is where the "(1 to 100)" in the expected range errors comes from.
Picture Ppm(const std::string& bytes, int32_t maxSide = 100) {
  File f = Memory(bytes);
  return ReadPpm(f.get(), "s.ppm", maxSide);
}

Picture Pam(const std::string& bytes, int32_t maxSide = 100) {
  File f = Memory(bytes);
  return ReadPam(f.get(), "c.pam", maxSide);
}

// Default arguments are lost through a function pointer, so the limit is passed by hand. A file
// read without an error gives a text that no expected message equals.
std::string Error(Picture (*read)(const std::string&, int32_t), const std::string& bytes) {
  try {
    read(bytes, 100);
  } catch (const FrameError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(ReadPpm, CommentsAndWhitespaceInTheHeader) {
  // The data's first bytes look like whitespace and a comment; they are pixels.
  const std::string data = "\n#\x01\xff\x00\x80"s;
  // One whitespace byte after 255 ends the header, and the next newline is already the first red
  // byte: 0A 23 01 makes 0x000A2301.
  const Picture p = Ppm(std::string("P6 # made by hand\n2\t# width\n#a whole line\r\n 1\n255\n") + data);
  ASSERT_EQ(p.width, 2);
  ASSERT_EQ(p.height, 1);
  EXPECT_EQ(p.At(0, 0), 0x000A2301u);
  EXPECT_EQ(p.At(1, 0), 0x00FF0080u);
}

TEST(ReadPpm, OneWhitespaceOrACommentEndsTheHeader) {
  // Of the four spaces the first ends the header and the other three are the pixel 20 20 20. In
  // the next line the comment, up to its newline, ends the header instead and leaves abc.
  EXPECT_EQ(Ppm("P6\n1 1\n255 \x20\x20\x20"s).At(0, 0), 0x00202020u);
  EXPECT_EQ(Ppm("P6\n1 1\n255#note\nabc").At(0, 0), 0x00616263u);
}

TEST(ReadPpm, ExtraBytesAfterThePictureAreIgnored) {
  EXPECT_EQ(Ppm("P6\n1 1\n255\nabcdef").At(0, 0), 0x00616263u);
}

TEST(ReadPam, HeaderLinesInAnyOrderWithComments) {
  // A pixel is stored as R, G, B, A and read with A on top: FF FE FD 80 becomes 0x80FFFEFD. The s
  // suffix keeps the zero alpha of the first pixel, which would otherwise end the string.
  const Picture p = Pam(
      "P7\n# cursor\nTUPLTYPE RGB_ALPHA\nMAXVAL 255\n\n  HEIGHT 2\r\nDEPTH\t4\nWIDTH 1\nENDHDR\n"
      "\x10\x20\x30\x00\xff\xfe\xfd\x80"s);
  ASSERT_EQ(p.width, 1);
  ASSERT_EQ(p.height, 2);
  EXPECT_EQ(p.At(0, 0), 0x00102030u);
  EXPECT_EQ(p.At(0, 1), 0x80FFFEFDu);
}

// name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores. message is the complete error text, compared for equality.
struct BadFile {
  const char* name;
  bool pam;
  std::string bytes;
  const char* message;
};

class ReadError : public ::testing::TestWithParam<BadFile> {};

TEST_P(ReadError, NamesTheFileAndTheProblem) {
  const BadFile& c = GetParam();
  EXPECT_EQ(Error(c.pam ? Pam : Ppm, c.bytes), c.message);
}

// Two pixels of four bytes, so a complete file has 8 data bytes. TUPLTYPE and ENDHDR are left for
// each case to add or leave out.
const std::string kPamHead = "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\n";

// The truncated files miss their size by a single byte: 2 x 2 PPM pixels need 12 bytes and get 11,
// 2 x 1 PAM pixels need 8 and get 7. ppm_huge has more digits than a 64-bit integer holds, yet the
// message must quote them all.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadError,
    ::testing::Values(
        BadFile{"ppm_plain", false, "P3\n1 1\n255\n0 0 0\n", "s.ppm: not a binary PPM (P6) picture"},
        BadFile{"ppm_png", false, "\x89PNG\r\n", "s.ppm: not a binary PPM (P6) picture"},
        BadFile{"ppm_magic_glued", false, "P61 1\n255\nabc", "s.ppm: malformed header where the width belongs"},
        BadFile{"ppm_only_magic", false, "P6", "s.ppm: the header ends before the width"},
        BadFile{"ppm_no_height", false, "P6\n5 ", "s.ppm: the header ends before the height"},
        BadFile{"ppm_letter", false, "P6\n12a 3\n255\n", "s.ppm: malformed header: the width is not a whole number"},
        BadFile{"ppm_negative", false, "P6\n-1 3\n255\n", "s.ppm: malformed header where the width belongs"},
        BadFile{"ppm_zero_width", false, "P6\n0 5\n255\n", "s.ppm: width 0 is out of range (1 to 100)"},
        BadFile{"ppm_zero_height", false, "P6\n5 0\n255\n", "s.ppm: height 0 is out of range (1 to 100)"},
        BadFile{"ppm_too_wide", false, "P6\n101 1\n255\n", "s.ppm: width 101 is out of range (1 to 100)"},
        BadFile{"ppm_huge", false, "P6\n1 99999999999999999999999\n255\n",
                "s.ppm: height 99999999999999999999999 is out of range (1 to 100)"},
        BadFile{"ppm_maxval_16bit", false, "P6\n1 1\n65535\n\0\0\0\0\0\0"s,
                "s.ppm: maxval 65535 is not supported (only 255)"},
        BadFile{"ppm_maxval_15", false, "P6\n1 1\n15\nabc", "s.ppm: maxval 15 is not supported (only 255)"},
        BadFile{"ppm_no_data", false, "P6\n1 1\n255", "s.ppm: the pixel data is missing"},
        BadFile{"ppm_truncated", false, "P6\n2 2\n255\nabcdefghijk",
                "s.ppm: the pixel data ends early (2 x 2 pixels expected)"},
        BadFile{"pam_ppm_magic", true, "P6\n1 1\n255\nabc", "c.pam: not a PAM (P7) picture"},
        BadFile{"pam_no_newline", true, "P7 WIDTH 1\n", "c.pam: malformed header after P7"},
        BadFile{"pam_no_endhdr", true, kPamHead + "TUPLTYPE RGB_ALPHA\n", "c.pam: the header ends before ENDHDR"},
        BadFile{"pam_unknown_line", true, kPamHead + "COLOURS 4\nENDHDR\n", "c.pam: unknown header line 'COLOURS 4'"},
        BadFile{"pam_twice", true, kPamHead + "WIDTH 2\nENDHDR\n", "c.pam: WIDTH is given twice"},
        BadFile{"pam_no_value", true, "P7\nWIDTH\n", "c.pam: WIDTH has no value"},
        BadFile{"pam_no_tupltype", true, kPamHead + "ENDHDR\nabcdefgh", "c.pam: the header lacks TUPLTYPE"},
        BadFile{"pam_no_height", true, "P7\nWIDTH 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\nabcd",
                "c.pam: the header lacks HEIGHT"},
        BadFile{"pam_width_word", true, "P7\nWIDTH two\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
                "c.pam: WIDTH 'two' is not a whole number"},
        BadFile{"pam_width_zero", true, "P7\nWIDTH 0\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
                "c.pam: WIDTH 0 is out of range (1 to 100)"},
        BadFile{"pam_depth_3", true, "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\nabc",
                "c.pam: DEPTH 3 is not supported (only 4)"},
        BadFile{"pam_maxval", true, "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 65535\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
                "c.pam: MAXVAL 65535 is not supported (only 255)"},
        BadFile{"pam_tupltype", true, kPamHead + "TUPLTYPE CMYK\nENDHDR\nabcdefgh",
                "c.pam: TUPLTYPE CMYK is not supported (only RGB_ALPHA)"},
        BadFile{"pam_long_line", true, "P7\nTUPLTYPE " + std::string(300, 'A') + "\n",
                "c.pam: header line too long"},
        BadFile{"pam_endhdr_at_eof", true, kPamHead + "TUPLTYPE RGB_ALPHA\nENDHDR", "c.pam: the pixel data is missing"},
        BadFile{"pam_truncated", true, kPamHead + "TUPLTYPE RGB_ALPHA\nENDHDR\nabcdefg",
                "c.pam: the pixel data ends early (2 x 1 pixels expected)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadPam, LongCommentLinesAreSkipped) {
  // A comment of 5000 characters passes, while the TUPLTYPE line with 300 letters in pam_long_line
  // is refused. The pixel abcd gives 0x64616263, with d as alpha.
  const Picture p = Pam("P7\n#" + std::string(5000, 'x') + "\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\n"
                        "TUPLTYPE RGB_ALPHA\nENDHDR\nabcd");
  EXPECT_EQ(p.At(0, 0), 0x64616263u);
}

TEST(ReadFile, MissingFileAndFolderAreNamed) {
  try {
    ReadPpmFile("/nonexistent/vizo/s.ppm", 100);
    FAIL() << "no error";
  } catch (const FrameError& e) {
    EXPECT_STREQ(e.what(), "cannot open /nonexistent/vizo/s.ppm: No such file or directory");
  }
  try {
    // On Linux a folder can be opened for reading and the read then fails, so this message says
    // "cannot read" where the missing file says "cannot open".
    ReadPamFile("/", 100);
    FAIL() << "no error";
  } catch (const FrameError& e) {
    EXPECT_STREQ(e.what(), "cannot read /: Is a directory");
  }
}

TEST(WriteNetpbm, WhatIsWrittenReadsBack) {
  Picture src{3, 2, {0x00010203u, 0xFFFFFFFFu, 0x80000000u, 0x7F00FF00u, 0x00ABCDEFu, 0x01000001u}};
  const RowSource rows = [&](int32_t y) { return &src.pixels[static_cast<size_t>(y) * 3]; };
  for (const bool pam : {false, true}) {
    File f(std::tmpfile());
    ASSERT_TRUE(pam ? WritePam(f.get(), 3, 2, rows) : WritePpm(f.get(), 3, 2, rows));
    // C requires a repositioning call between writing to a stream and reading from it; rewind also
    // flushes what was written.
    std::rewind(f.get());
    const Picture back = pam ? ReadPam(f.get(), "t", 100) : ReadPpm(f.get(), "t", 100);
    ASSERT_EQ(back.width, 3);
    ASSERT_EQ(back.height, 2);
    for (size_t i = 0; i < src.pixels.size(); ++i) {
      // PPM has no fourth byte; PAM carries it as alpha.
      EXPECT_EQ(back.pixels[i], pam ? src.pixels[i] : src.pixels[i] & 0x00FFFFFFu) << pam << " " << i;
    }
  }
}

TEST(WritePpm, HeaderIsTheOneOtherToolsExpect) {
  Picture src{2, 1, {0x00112233u, 0x00445566u}};
  File f(std::tmpfile());
  ASSERT_TRUE(WritePpm(f.get(), 2, 1, [&](int32_t) { return src.pixels.data(); }));
  std::rewind(f.get());
  char buf[64] = {};
  // The buffer is larger than the 17 bytes expected (11 of header, 6 of pixels), so stray bytes
  // after the picture would show.
  const size_t n = std::fread(buf, 1, sizeof buf, f.get());
  EXPECT_EQ(std::string(buf, n), std::string("P6\n2 1\n255\n\x11\x22\x33\x44\x55\x66"));
}

}  // namespace
}  // namespace vizo::app
