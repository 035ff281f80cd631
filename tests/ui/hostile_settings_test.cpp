// Settings files that a user, a disk or another program could leave behind.
// For each: the program starts, runs ticks in every mode and closes without a
// crash or hang; a value that cannot be read gives its default; the end of
// the run leaves either the complete new file or, after the error box, the
// old file as it was.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <functional>
#include <random>
#include <system_error>

#include "platform/profile/ProfileFile.h"
#include "support/file_size_limit.h"
#include "vizo_fixture.h"

namespace vizo::ui::test {
namespace {

namespace fs = std::filesystem;

constexpr uint16_t kCtrlN = 0x4000 | 'N';

// What the end of the run must leave.
enum class Save {
  Complete,  // every key holds the value of the run, no error box
  Refused,   // the error box, and the old bytes (or folder) untouched
};

struct Hostile {
  const char* name;
  std::function<std::string()> file;  // the old file's bytes
  std::function<void(TVizoForm&)> check;
  Save save = Save::Complete;
  // Made after the file is written, before the start (e.g. read-only).
  std::function<void(const fs::path&, HeadlessPlatform&)> prepare = nullptr;
};

void PrintTo(const Hostile& c, std::ostream* os) { *os << c.name; }

// The defaults of everything the check does not name.
void Defaults(TVizoForm& f) {
  EXPECT_EQ(f.Left(), 100);
  EXPECT_EQ(f.Top(), 100);
  EXPECT_EQ(f.Width(), 310);
  EXPECT_EQ(f.Height(), 210);
  EXPECT_TRUE(f.MeOnTop->Checked());
  EXPECT_TRUE(f.Me4x->Checked());
  EXPECT_TRUE(f.MeOnIdle->Checked());
  EXPECT_TRUE(f.MeResample->Checked());
  EXPECT_TRUE(f.MeKriz->Checked());
  EXPECT_FALSE(f.MeTucnyKriz->Checked());
  EXPECT_TRUE(f.MeKurzor->Checked());
  EXPECT_EQ(f.FJas, 0);
  EXPECT_EQ(f.FKontrast, 0);
}

std::string Garbage(size_t bytes, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(bytes, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

std::string Utf16(const std::string& ascii) {
  std::string s = "\xFF\xFE";
  for (char c : ascii) s += std::string{c, '\0'};
  return s;
}

void ReadOnly(const fs::path& file, HeadlessPlatform&) { fs::permissions(file, fs::perms::owner_read); }

const Hostile kHostile[] = {
    {"empty", [] { return std::string(); }, Defaults},
    {"binary_garbage", [] { return Garbage(4096, 7); }, Defaults},
    {"ten_megabytes",
     [] {
       std::string s;
       while (s.size() < 10'000'000) s += "; filler line of a settings file that grew without end\r\n";
       return s + "[Window]\r\nLeft=42\r\n";
     },
     [](TVizoForm& f) { EXPECT_EQ(f.Left(), 42); }},
    {"a_line_of_one_megabyte",
     [] { return "[Window]\r\nTop=" + std::string(1 << 20, '9') + "\r\nLeft=42\r\n" + std::string(1 << 20, 'x'); },
     [](TVizoForm& f) {
       EXPECT_EQ(f.Left(), 42);
       EXPECT_EQ(f.Top(), 100);
     }},
    {"nul_bytes",
     [] {
       static const char bytes[] = "[Window]\0\r\nLeft=4\0\r\nTop=50\r\n\0\0\0\r\nWidth=400\r\n";
       return std::string(bytes, sizeof bytes - 1);
     },
     [](TVizoForm& f) {
       EXPECT_EQ(f.Left(), 100);
       EXPECT_EQ(f.Top(), 50);
       EXPECT_EQ(f.Width(), 400);
     }},
    {"utf16_with_bom", [] { return Utf16("[Window]\r\nLeft=42\r\n[State]\r\nJas=5\r\n"); }, Defaults},
    {"utf8_with_bom", [] { return std::string("\xEF\xBB\xBF[Window]\r\nLeft=42\r\n"); },
     [](TVizoForm& f) { EXPECT_EQ(f.Left(), 42); }},
    {"only_cr_line_ends", [] { return std::string("[Window]\rLeft=42\rTop=43\r[State]\rJas=5\r"); }, Defaults},
    {"keys_repeated", [] { return std::string("[Window]\r\nLeft=42\r\nLeft=43\r\nleft=44\r\n"); },
     [](TVizoForm& f) { EXPECT_EQ(f.Left(), 42); }},
    {"sections_repeated",
     [] { return std::string("[Window]\r\nLeft=42\r\n[State]\r\nJas=3\r\n[WINDOW]\r\nTop=43\r\n[State]\r\nJas=4\r\n"); },
     [](TVizoForm& f) {
       EXPECT_EQ(f.Left(), 42);
       EXPECT_EQ(f.Top(), 100);
       EXPECT_EQ(f.FJas, 3);
     }},
    {"sizes_zero", [] { return std::string("[Window]\r\nWidth=0\r\nHeight=0\r\n"); },
     [](TVizoForm& f) {
       EXPECT_EQ(f.Width(), 190);
       EXPECT_EQ(f.Height(), 170);
     }},
    {"sizes_negative", [] { return std::string("[Window]\r\nWidth=-5\r\nHeight=-2147483648\r\n"); },
     [](TVizoForm& f) {
       EXPECT_EQ(f.Width(), 190);
       EXPECT_EQ(f.Height(), 170);
     }},
    {"sizes_largest", [] { return std::string("[Window]\r\nWidth=2147483647\r\nHeight=2147483647\r\n"); },
     [](TVizoForm& f) {
       EXPECT_EQ(f.Width(), INT_MAX);
       EXPECT_EQ(f.Height(), INT_MAX);
     }},
    {"place_far_off_every_screen", [] { return std::string("[Window]\r\nLeft=2147483647\r\nTop=-2147483648\r\n"); },
     [](TVizoForm& f) {
       // No display shows any of it: it comes back where it can be reached.
       EXPECT_EQ(f.Left(), 100);
       EXPECT_EQ(f.Top(), 100);
       EXPECT_EQ(f.Handle()->ClientOrigin().X, 104);
     }},
    {"tone_at_the_limits", [] { return std::string("[State]\r\nJas=-2147483648\r\nKontrast=2147483647\r\n"); },
     [](TVizoForm& f) {
       EXPECT_EQ(f.FJas, INT_MIN);
       EXPECT_EQ(f.FKontrast, INT_MAX);
       EXPECT_EQ(f.LiJas->Position(), -20);
       EXPECT_EQ(f.LiKontrast->Position(), 20);
     }},
    {"tone_at_the_limits_reversed", [] { return std::string("[State]\r\nJas=2147483647\r\nKontrast=-2147483648\r\n"); },
     [](TVizoForm& f) {
       EXPECT_EQ(f.FJas, INT_MAX);
       EXPECT_EQ(f.FKontrast, INT_MIN);
     }},
    {"read_only_file", [] { return std::string("[Window]\r\nLeft=42\r\n"); },
     [](TVizoForm& f) { EXPECT_EQ(f.Left(), 42); }, Save::Refused, ReadOnly},
    {"folder_in_its_place", nullptr, Defaults, Save::Refused,
     [](const fs::path& file, HeadlessPlatform&) { fs::create_directory(file); }},
    {"write_refused_at_the_first_key", [] { return std::string("[Window]\r\nLeft=42\r\n"); },
     [](TVizoForm& f) { EXPECT_EQ(f.Left(), 42); }, Save::Refused,
     [](const fs::path&, HeadlessPlatform& p) { p.RefuseProfileWritesOf("Left"); }},
};

class HostileSettings : public VizoTest, public ::testing::WithParamInterface<Hostile> {
 protected:
  // Ticks in every zoom mode, filter, driver and the frame-rate mode, with
  // the pointer inside the window, far off and at the extremes.
  void RunEveryMode() {
    const auto tick = [&] {
      for (TPoint p : {TPoint{512, 384}, TPoint{INT_MAX, INT_MIN}, TPoint{INT_MIN, INT_MAX}, TPoint{0, 0}}) {
        platform.SetPointer(p);
        platform.AdvanceClock(30);
      }
    };
    using Handler = void (TVizoForm::*)(TObject*);
    tick();
    for (Handler h : {&TVizoForm::Me16xClick, &TVizoForm::MeROkoClick, &TVizoForm::MeResampleClick,
                      &TVizoForm::Me4xClick, &TVizoForm::MeResampleClick, &TVizoForm::MeKurzorClick,
                      &TVizoForm::MeTucnyKrizClick, &TVizoForm::MeCasovacClick, &TVizoForm::MeOnIdleClick,
                      &TVizoForm::MeKurzorClick}) {
      TVizoForm* f = form;
      app->Guard([f, h] { (f->*h)(f); });
      tick();
    }
    platform.PressShortCut(kCtrlN, &Win());
    tick();
    app->Guard([&] { form->MeOnIdleClick(form); });
    tick();
  }

  // The values the run ends with, as the file must hold them.
  std::vector<std::array<std::string, 3>> Expected() const {
    const auto b = [](bool v) { return std::string(v ? "1" : "0"); };
    return {{"Window", "Left", std::to_string(form->Left())},
            {"Window", "Top", std::to_string(form->Top())},
            {"Window", "Width", std::to_string(form->Width())},
            {"Window", "Height", std::to_string(form->Height())},
            {"Window", "StayOnTop", b(form->MeOnTop->Checked())},
            {"State", "ROko", b(form->MeROko->Checked())},
            {"State", "Zoom4x", b(form->Me4x->Checked())},
            {"State", "OnIdle", b(form->MeOnIdle->Checked())},
            {"State", "Resample", b(form->MeResample->Checked())},
            {"State", "Kriz", b(form->MeKriz->Checked())},
            {"State", "VyraznyKriz", b(form->MeTucnyKriz->Checked())},
            {"State", "ZobrKurzor", b(form->MeKurzor->Checked())},
            {"State", "Jas", std::to_string(form->FJas)},
            {"State", "Kontrast", std::to_string(form->FKontrast)}};
  }

  size_t WriteErrors() const {
    size_t n = 0;
    for (const auto& box : platform.MessageBoxes()) {
      // The file where the user can find it, then the system's reason.
      if (box.text.rfind("Unable to write to " + SettingsPath().string() + ".\n", 0) == 0) {
        EXPECT_EQ(box.title, "Vizo");
        ++n;
      }
    }
    return n;
  }
};

TEST_P(HostileSettings, StartsRunsAndCloses) {
  const Hostile& c = GetParam();
  std::optional<std::string> old;
  if (c.file) {
    old = c.file();
    WriteSettings(*old);
  }
  if (c.prepare) c.prepare(SettingsPath(), platform);

  Start();
  ASSERT_NE(form, nullptr);
  c.check(*form);
  RunEveryMode();
  const auto expected = Expected();
  Close();

  if (c.save == Save::Complete) {
    EXPECT_EQ(WriteErrors(), 0u);
    for (const auto& [section, key, value] : expected) {
      EXPECT_EQ(platform::ReadProfileKey(SettingsPath(), section, key), value) << section << "/" << key;
    }
  } else {
    EXPECT_EQ(WriteErrors(), 1u);
    if (old) {
      EXPECT_EQ(Settings(), *old);
    } else {
      EXPECT_TRUE(fs::is_directory(SettingsPath()));
    }
  }
  // Nothing half-written left beside it.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"Vizo_84a9.ini"});
  std::error_code ec;
  fs::permissions(SettingsPath(), fs::perms::owner_all, ec);  // so the folder can go
}

INSTANTIATE_TEST_SUITE_P(Files, HostileSettings, ::testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32
// A disk that fills up while the settings are written: the old file stays
// whole, the error box says where and why, and no temporary file is left.
TEST_F(VizoTest, FullDiskLeavesAWholeFile) {
  const std::string old = "[Window]\r\nLeft=42\r\n" + std::string(6000, ';') + "\r\n";
  WriteSettings(old);
  Start();
  form->SetLeft(43);

  {
    const vizo::testing::FileSizeLimit full(old.size() + 40);  // room for about one more key
    ASSERT_TRUE(full.Active());
    Close();
  }

  ASSERT_EQ(platform.MessageBoxes().size(), 1u);
  EXPECT_EQ(platform.MessageBoxes()[0].text,
            "Unable to write to " + SettingsPath().string() + ".\n" + std::generic_category().message(EFBIG) + ".");
  // The save is one replacement of the file: it did not fit, so the old
  // file is there as it was.
  EXPECT_EQ(Settings(), old);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"Vizo_84a9.ini"});
}
#endif

}  // namespace
}  // namespace vizo::ui::test
