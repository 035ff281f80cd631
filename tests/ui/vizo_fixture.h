// The whole application on the headless platform: a made-up display, a
// settings folder of its own, and the main window driven through the loop.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/coordinate_screen.h"
#include "support/temp_folder.h"
#include "forms/Application.h"
#include "platform/headless/Headless.h"
#include "ui/VizoApp.h"
#include "ui/Vizo_f.h"

namespace vizo::ui::test {

using platform::HeadlessNativeWindow;
using platform::HeadlessPlatform;
using platform::Picture;

using vizo::testing::CoordinateScreen;

class VizoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform.SetProfileDirectory(dir.Path().string());
    platform.SetScreen(CoordinateScreen(1024, 768));
    platform.SetTickCount(1'000'000);
    platform.SetPointer({1000, 750});  // away from the window
  }
  void TearDown() override { Close(); }

  // The entry point's steps: application, title, main window, message loop.
  void Start() {
    app = StartVizo(platform);
    form = VizoForm;
    app->Run();
  }
  // Closing ends the loop; the application then destroys the window.
  void Close() {
    app.reset();
    form = nullptr;
  }

  HeadlessNativeWindow& Win() const { return static_cast<HeadlessNativeWindow&>(*form->Handle()); }
  TPoint ClientToScreen(int x, int y) const {
    const TPoint o = form->Handle()->ClientOrigin();
    return {o.X + x, o.Y + y};
  }
  bool ControlsVisible() const {
    return form->LiJas->Visible() && form->LiKontrast->Visible() && form->TlReset->Visible();
  }
  bool ControlsHidden() const {
    return !form->LiJas->Visible() && !form->LiKontrast->Visible() && !form->TlReset->Visible();
  }

  std::filesystem::path SettingsPath() const { return dir / "Vizo_84a9.ini"; }
  void WriteSettings(const std::string& text) const { testfs::WriteBytes(SettingsPath(), text); }
  std::string Settings() const { return testfs::ReadBytes(SettingsPath()); }

  testfs::TempFolder dir;
  HeadlessPlatform platform;
  std::unique_ptr<forms::TApplication> app;
  TVizoForm* form = nullptr;
};

}  // namespace vizo::ui::test
