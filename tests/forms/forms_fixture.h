// An application with one empty main form on the headless platform.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "forms/Application.h"
#include "forms/Form.h"
#include "platform/headless/Headless.h"

namespace vizo::forms::test {

using platform::HeadlessNativeWindow;
using platform::HeadlessPlatform;

class FormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform.SetTickCount(1'000'000);
    app = std::make_unique<TApplication>(platform);
    app->Initialize();
    app->Title = "Vizo";
    app->CreateForm(form);
  }

  HeadlessNativeWindow& Win() const { return static_cast<HeadlessNativeWindow&>(*form->Handle()); }

  // Shows the main form and starts the loop.
  void Run() { app->Run(); }

  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& b : platform.MessageBoxes()) texts.push_back(b.text);
    return texts;
  }

  HeadlessPlatform platform;
  std::unique_ptr<TApplication> app;
  TForm* form = nullptr;
};

}  // namespace vizo::forms::test
