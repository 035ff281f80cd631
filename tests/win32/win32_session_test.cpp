// The whole program on the Windows backend: the session's lock, unlock,
// disconnect and reconnect notices stop and restart the update drivers, and
// the controls carry the names a screen reader announces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <memory>
#include <vector>
#include <string>

#include "forms/Application.h"
#include "platform/win32/Win32Platform.h"
#include "support/temp_folder.h"
#include "ui/VizoApp.h"
#include "ui/Vizo_f.h"
#include "win32_session_send.h"

namespace vizo {
namespace {

using testing::SendSessionChange;
using testing::SessionCode;

std::string U8(const std::filesystem::path& p) {
  const std::u8string s = p.u8string();
  return {s.begin(), s.end()};
}

class Win32Session : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::win32::UseDibSections();
    platform::win32::Win32Options options;
    options.settingsFolder = U8(dir.Path() / L"Vizo");
    options.legacySettingsFolder = U8(dir.Path());
    platform_ = platform::win32::ConnectWin32(options);
    app_ = ui::StartVizo(*platform_);
    form_ = ui::VizoForm;
    hwnd_ = platform::win32::NativeHandleOf(*form_->Handle());
  }
  void TearDown() override {
    app_.reset();
    platform_.reset();
    SetPixelMemoryFactory(nullptr);
  }
  void Send(SessionCode code) { SendSessionChange(hwnd_, code); }
  // Which driver runs: 'i' idle, 't' timer, '-' none, '2' both.
  char Running() const {
    const bool idle = form_->DXTimer1->Enabled(), timer = form_->Timer1->Enabled();
    return idle && timer ? '2' : idle ? 'i' : timer ? 't' : '-';
  }

  testfs::TempFolder dir;
  std::unique_ptr<platform::Platform> platform_;
  std::unique_ptr<forms::TApplication> app_;
  ui::TVizoForm* form_ = nullptr;
  void* hwnd_ = nullptr;
};

TEST_F(Win32Session, LockAndUnlockStopAndRestartTheIdleDriver) {
  ASSERT_EQ(Running(), 'i');
  Send(SessionCode::Lock);
  EXPECT_EQ(Running(), '-');
  Send(SessionCode::Lock);  // told twice: still once away
  Send(SessionCode::Logon);  // not a change of being away
  EXPECT_EQ(Running(), '-');
  Send(SessionCode::Unlock);
  EXPECT_EQ(Running(), 'i');
  EXPECT_FALSE(app_->SessionAway());
}

TEST_F(Win32Session, DisconnectedOrLockedTheFixedTimerRestsUntilBoth) {
  form_->MeCasovacClick(form_);
  ASSERT_EQ(Running(), 't');
  Send(SessionCode::RemoteDisconnect);
  EXPECT_EQ(Running(), '-');
  Send(SessionCode::Lock);
  Send(SessionCode::RemoteConnect);  // back, but the lock screen shows
  EXPECT_EQ(Running(), '-');
  Send(SessionCode::Unlock);
  EXPECT_EQ(Running(), 't');
  Send(SessionCode::ConsoleDisconnect);
  EXPECT_EQ(Running(), '-');
  Send(SessionCode::ConsoleConnect);
  EXPECT_EQ(Running(), 't');
}

// What a screen reader reads: the bars' window texts and the button's.
TEST_F(Win32Session, TheControlsCarryTheirAccessibleNames) {
  std::vector<std::wstring> bars, buttons;
  for (const auto& c : testing::ChildTexts(hwnd_)) {
    if (_wcsicmp(c.cls.c_str(), L"ScrollBar") == 0) bars.push_back(c.text);
    if (_wcsicmp(c.cls.c_str(), L"Button") == 0) buttons.push_back(c.text);
  }
  std::sort(bars.begin(), bars.end());
  EXPECT_EQ(bars, (std::vector<std::wstring>{L"jas", L"kontrast"}));
  EXPECT_EQ(buttons, (std::vector<std::wstring>{L"Reset"}));
}

TEST_F(Win32Session, TheScreenIsAccessibleOnTheUsersDesktop) {
  EXPECT_TRUE(platform_->ScreenAccessible());
}

}  // namespace
}  // namespace vizo
