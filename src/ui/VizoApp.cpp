#include "ui/VizoApp.h"

#include "ui/Vizo_f.h"

namespace vizo::ui {

std::unique_ptr<forms::TApplication> StartVizo(platform::Platform& platform) {
  auto app = std::make_unique<forms::TApplication>(platform);
  app->Initialize();
  app->Title = kApplicationTitle;
  app->CreateForm(VizoForm);
  return app;
}

int RunVizo(platform::Platform& platform) {
  std::unique_ptr<forms::TApplication> app = StartVizo(platform);
  app->Run();
  app.reset();
  return 0;
}

}  // namespace vizo::ui
