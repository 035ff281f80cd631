// The main window: the magnified picture, its popup menu, the brightness and
// contrast bars, the two update drivers and the settings file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/Magnifier.h"
#include "forms/ActionList.h"
#include "forms/Button.h"
#include "forms/DXTimer.h"
#include "forms/Form.h"
#include "forms/Menu.h"
#include "forms/Timer.h"
#include "ui/MyComp.h"
#include "ui/VizoSection.h"

namespace vizo::ui {

using forms::TObject;

// The maker's web page, opened by the last two menu entries.
inline constexpr const char* kMakerUrl = "https://vizo.example.org/";
inline constexpr const char* kMakerCredit = "© 2026 Vizo";
inline constexpr const char* kSettingsFile = "Vizo_84a9.ini";
inline constexpr const char* kFpsCaption = "Vizo  -  FPS: ";
inline constexpr unsigned kNoticeMs = 2000;
inline constexpr const char* kAllDisplaysNotice = "všechny obrazovky";
inline constexpr const char* kPrimaryDisplayNotice = "jen hlavní obrazovka";
inline constexpr const char* kNoColourNotice = "barva pod ukazatelem nebyla zachycena";

// "Vizo-YYYYMMDD-HHMMSS.png" for the first try (1), then "-2", "-3"... before
// the extension.
std::string PictureFileName(const platform::LocalTime& t, int attempt);
// Whether some display shows at least 50 x 30 pixels of the window: enough of
// its title bar to see it and drag it.
bool CanBeReached(const platform::WindowRect& window, const std::vector<platform::WindowRect>& displays);

// What the notice says of a saved picture: the folder's own name and the
// file's ("Obrázky/Vizo-….png"), with the folder path's own separator.
std::string PictureNotice(const std::string& folder, const std::string& name);
// "#RRGGBB" of a 0x00RRGGBB word.
std::string ColourText(uint32_t rgb);
// The readout's line for the screen pixel at p: "x, y  #RRGGBB  R G B", or
// the position alone with "mimo snímek" where no pixel was captured.
std::string ReadoutText(TPoint p, std::optional<uint32_t> rgb);
// The help panel's lines: every keyboard action with its key, and the state
// of each toggle.
std::string HelpText(bool allDisplays, bool readout, bool grid, bool frozen, TView view = TView::Normal);

class TVizoForm : public forms::TForm, private engine::TickHost, public engine::TMagnifier {
 public:
  explicit TVizoForm(forms::TComponent* AOwner);
  ~TVizoForm() override;

  // Components, in declaration order.
  forms::TTimer* Timer1 = nullptr;
  forms::TPopupMenu* PopupMenu1 = nullptr;
  forms::TMenuItem* Me4x = nullptr;
  forms::TMenuItem* Me16x = nullptr;
  forms::TMenuItem* Mesep321 = nullptr;
  forms::TMenuItem* MeCasovac = nullptr;
  forms::TMenuItem* MeOnIdle = nullptr;
  forms::TMenuItem* MeSep51 = nullptr;
  forms::TMenuItem* MeResample = nullptr;
  forms::TDXTimer* DXTimer1 = nullptr;
  forms::TMenuItem* MeKriz = nullptr;
  TScrollBarW* LiJas = nullptr;
  TScrollBarW* LiKontrast = nullptr;
  forms::TMenuItem* MeOnTop = nullptr;
  forms::TButton* TlReset = nullptr;
  forms::TMenuItem* MeSep65 = nullptr;
  forms::TMenuItem* MeSep54 = nullptr;
  forms::TMenuItem* MeXXX1 = nullptr;
  forms::TMenuItem* MeXXX2 = nullptr;
  forms::TActionList* ActionList1 = nullptr;
  forms::TAction* AcFPS = nullptr;
  forms::TAction* AcDefVelik = nullptr;
  forms::TMenuItem* MeROko = nullptr;
  forms::TMenuItem* MeTucnyKriz = nullptr;
  forms::TMenuItem* MeKurzor = nullptr;
  // Taking the picture and the colour out of the window.
  forms::TAction* AcSavePicture = nullptr;
  forms::TAction* AcCopyPicture = nullptr;
  forms::TAction* AcCopyColour = nullptr;
  forms::TAction* AcColourView = nullptr;  // steps through the colour views
  forms::TTimer* TmNotice = nullptr;  // hides the window's notice
  // Every monitor magnified, or only the primary display.
  forms::TAction* AcAllDisplays = nullptr;
  // The pixel loupe: readout, grid, freeze with its steps, help.
  forms::TAction* AcReadout = nullptr;
  forms::TAction* AcGrid = nullptr;
  forms::TAction* AcFreeze = nullptr;
  forms::TAction* AcFreezeCtrlP = nullptr;
  forms::TAction* AcStepBack = nullptr;
  forms::TAction* AcStepForward = nullptr;
  forms::TAction* AcHelp = nullptr;
  forms::TAction* AcHelpClose = nullptr;

  // Event handlers.
  void Timer1Timer(TObject* Sender);
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormResize(TObject* Sender);
  void FormDpiChange(TObject* Sender);
  void Me4xClick(TObject* Sender);
  void Me16xClick(TObject* Sender);
  void MeOnIdleClick(TObject* Sender);
  void MeCasovacClick(TObject* Sender);
  void MeResampleClick(TObject* Sender);
  void MeKrizClick(TObject* Sender);
  void DXTimer1Timer(TObject* Sender, int LagCount);
  void FormMouseWheel(TObject* Sender, forms::TShiftState Shift, int WheelDelta, TPoint MousePos,
                      bool& Handled);
  void FormMouseMove(TObject* Sender, forms::TShiftState Shift, int X, int Y);
  void MeOnTopClick(TObject* Sender);
  void LiJasScroll(TObject* Sender, forms::TScrollCode ScrollCode, int& ScrollPos);
  void LiKontrastScroll(TObject* Sender, forms::TScrollCode ScrollCode, int& ScrollPos);
  void TlResetClick(TObject* Sender);
  void MeXXX2Click(TObject* Sender);
  void AcFPSExecute(TObject* Sender);
  void AcDefVelikExecute(TObject* Sender);
  void MeROkoClick(TObject* Sender);
  void PopupMenu1Popup(TObject* Sender);
  void MeKurzorClick(TObject* Sender);
  void MeTucnyKrizClick(TObject* Sender);
  void FormShow(TObject* Sender);
  void AcSavePictureExecute(TObject* Sender);
  void AcCopyPictureExecute(TObject* Sender);
  void AcCopyColourExecute(TObject* Sender);
  void AcColourViewExecute(TObject* Sender);
  void TmNoticeTimer(TObject* Sender);
  void AcAllDisplaysExecute(TObject* Sender);
  void AcReadoutExecute(TObject* Sender);
  void AcGridExecute(TObject* Sender);
  void AcFreezeExecute(TObject* Sender);
  void AcStepBackExecute(TObject* Sender);
  void AcStepForwardExecute(TObject* Sender);
  void AcHelpExecute(TObject* Sender);

  // The rest of the magnifier state (the engine holds the buffers, sizes,
  // zoom, activity stamp, brightness, contrast and the running flag).
  std::string FSavedCaption;
  int32_t FShowFps = 0;  // -1 in frame-rate mode
  // The options beyond the fourteen keys, in the settings file's "[Vizo]".
  TVizoSection FVizoSection;
  bool FReadout = false;  // the live readout of the pixel under the pointer
  bool FGrid = false;     // the pixel grid over repeated pixels

 private:
  void AppMinimize(TObject* Sender);
  void AppRestore(TObject* Sender);
  void LoadSettings();
  void SaveSettings();
  // A window that no monitor shows a title bar's worth of is moved onto the
  // primary display; one that can be seen and reached stays where it is.
  void BringIntoView();
  void WMStart(forms::TMessage& Message);
  // The size constraints and the controls' places and sizes: the design's, at
  // the window's pixels per inch.
  void LayOut();
  // Shows a notice over the picture for two seconds.
  void ShowNotice(const std::string& text, std::optional<uint32_t> swatch);
  void CreateLoupeActions();
  // After each frame: the readout of that frame's pointer, redrawn only when
  // what it shows changed.
  void UpdateReadout();
  void RefreshHelp();
  struct ReadoutShown {
    bool visible = false;
    std::string text;
    std::optional<uint32_t> swatch;
    bool atTop = false;
    bool operator==(const ReadoutShown&) const = default;
  } readoutShown_;
  bool helpShown_ = false;

  // What the frame tick needs of the window.
  bool Checked(engine::Switch s) const override;
  void HideControls() override;
  TPoint ClientOrigin() const override;
  TSize ClientSize() const override;
  void Paint(const TDIB& buffer) override;
};

// The one main window, or null.
extern TVizoForm* VizoForm;

}  // namespace vizo::ui
