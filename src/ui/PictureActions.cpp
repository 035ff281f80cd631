// The picture and the colour out of the window: Ctrl+S saves the picture as
// a new PNG in the pictures folder, Ctrl+C copies it, Ctrl+Shift+C copies the
// colour under the pointer; each success shows a short notice.
#include <cstdio>
#include <stdexcept>
#include <string>

#include "forms/Application.h"
#include "ui/Vizo_f.h"

namespace vizo::ui {

using forms::TheApplication;

std::string PictureFileName(const platform::LocalTime& t, int attempt) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", static_cast<int>(t.Year),
                static_cast<int>(t.Month), static_cast<int>(t.Day), static_cast<int>(t.Hour),
                static_cast<int>(t.Minute), static_cast<int>(t.Second));
  std::string name = "Vizo-";
  name += stamp;
  if (attempt > 1) {
    name += '-';
    name += std::to_string(attempt);
  }
  name += ".png";
  return name;
}

std::string PictureNotice(const std::string& folder, const std::string& name) {
  size_t end = folder.find_last_not_of("/\\");
  if (end == std::string::npos) return name;
  const size_t start = folder.find_last_of("/\\", end);
  const size_t at = start == std::string::npos ? 0 : start + 1;
  const char separator = start == std::string::npos ? '/' : folder[start];
  return folder.substr(at, end + 1 - at) + separator + name;
}

std::string ColourText(uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(rgb & 0x00FFFFFFu));
  return text;
}

void TVizoForm::AcSavePictureExecute(TObject*) {
  platform::Platform& system = TheApplication().Platform();
  const platform::PixelView picture = ClientPicture();
  if (!picture.Pixels) throw std::runtime_error("Zatím není žádný obrázek k uložení");
  const std::string folder = system.PicturesFolder();
  if (folder.empty()) throw std::runtime_error("Složka s obrázky není známa");
  const std::optional<platform::LocalTime> now = system.LocalNow();
  if (!now) throw std::runtime_error("Místní čas není znám");
  // A bound on the suffixes, so a folder full of them ends in an error.
  constexpr int kMaxAttempts = 1000;
  for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
    const std::string name = PictureFileName(*now, attempt);
    std::string error;
    switch (system.WritePngFile(folder, name, picture, error)) {
      case platform::NewFileResult::Written:
        ShowNotice(PictureNotice(folder, name), std::nullopt);
        return;
      case platform::NewFileResult::Exists:
        break;
      case platform::NewFileResult::Failed:
        throw std::runtime_error("Obrázek nelze uložit do " + folder + ".\n" + error);
    }
  }
  throw std::runtime_error("Ve složce " + folder + " už není volné jméno pro obrázek");
}

void TVizoForm::AcCopyPictureExecute(TObject*) {
  const platform::PixelView picture = ClientPicture();
  if (!picture.Pixels) throw std::runtime_error("Zatím není žádný obrázek ke zkopírování");
  std::string error;
  if (!TheApplication().Platform().SetClipboardImage(picture, error))
    throw std::runtime_error("Obrázek nelze zkopírovat do schránky.\n" + error);
  ShowNotice("obrázek zkopírován", std::nullopt);
}

void TVizoForm::AcCopyColourExecute(TObject*) {
  const std::optional<uint32_t> rgb = PixelUnderPointer();
  if (!rgb) {
    // The pointer lies off the capture (beyond the display the capture is
    // kept on): nothing to copy, and nothing wrong either.
    ShowNotice(kNoColourNotice, std::nullopt);
    return;
  }
  const std::string text = ColourText(*rgb);
  std::string error;
  if (!TheApplication().Platform().SetClipboardText(text, error))
    throw std::runtime_error("Barvu nelze zkopírovat do schránky.\n" + error);
  ShowNotice(text, *rgb);
}

void TVizoForm::ShowNotice(const std::string& text, std::optional<uint32_t> swatch) {
  // Restarted, so each notice gets its full two seconds.
  TmNotice->SetEnabled(false);
  TmNotice->SetEnabled(true);
  Handle()->ShowNotice(text, swatch);
}

void TVizoForm::TmNoticeTimer(TObject*) {
  TmNotice->SetEnabled(false);
  Handle()->HideNotice();
}

}  // namespace vizo::ui
