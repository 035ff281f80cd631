// The pixel loupe: the live readout of the pixel under the pointer (Ctrl+I),
// the pixel grid (Ctrl+G), freezing the picture (Pause, Ctrl+P) and stepping
// back and forth through the captures before it (left and right arrows), and
// the help panel (F1, Esc).
#include <cstdio>
#include <functional>

#include "forms/Application.h"
#include "ui/Vizo_f.h"

namespace vizo::ui {

using forms::TheApplication;

namespace {

// Keys as shortcut values: the virtual-key code, plus 4000 hex for Ctrl.
constexpr forms::TShortCut kCtrl = 0x4000;
constexpr forms::TShortCut kPause = 0x13, kEscape = 0x1B, kLeft = 0x25, kRight = 0x27, kF1 = 0x70;

// The readout's strip, and a margin: where the pointer's own picture would
// lie under it, the strip goes to the top.
constexpr int32_t kReadoutReach = 24;

forms::TAction* MakeAction(TVizoForm* form, const char* caption, forms::TShortCut key,
                           std::function<void(TObject*)> run, bool enabled = true) {
  auto* action = new forms::TAction(form);
  action->Caption = caption;
  action->ShortCut = key;
  action->Enabled = enabled;
  action->OnExecute = std::move(run);
  action->SetActionList(form->ActionList1);
  return action;
}

const char* OnOff(bool on) { return on ? "zapnuto" : "vypnuto"; }

}  // namespace

std::string ReadoutText(TPoint p, std::optional<uint32_t> rgb) {
  std::string text = std::to_string(p.X) + ", " + std::to_string(p.Y) + "   ";
  if (!rgb) return text + "mimo snímek";
  char values[32];
  std::snprintf(values, sizeof values, "   %u %u %u", static_cast<unsigned>(*rgb >> 16 & 0xFF),
                static_cast<unsigned>(*rgb >> 8 & 0xFF), static_cast<unsigned>(*rgb & 0xFF));
  return text + ColourText(*rgb) + values;
}

std::string HelpText(bool allDisplays, bool readout, bool grid, bool frozen, TView view) {
  std::string text;
  const auto line = [&](const std::string& keys, const std::string& what) { text += keys + "   " + what + "\n"; };
  line("Ctrl+S", "uložit obrázek do složky obrázků");
  line("Ctrl+C", "kopírovat obrázek");
  line("Ctrl+Shift+C", "kopírovat barvu pod ukazatelem");
  line("Ctrl+D", std::string("všechny obrazovky: ") + OnOff(allDisplays));
  line("Ctrl+I", std::string("údaje o pixelu pod ukazatelem: ") + OnOff(readout));
  line("Ctrl+G", std::string("mřížka pixelů (bez převzorkování): ") + OnOff(grid));
  line("Ctrl+F", std::string("barvy: ") + ViewCaption(view));
  line("Pause, Ctrl+P", std::string("pozastavit obraz: ") + OnOff(frozen));
  line("← →", "o snímek zpět a vpřed (při pozastavení)");
  line("Ctrl+N", "měření snímků za sekundu");
  line("Ctrl+V", "výchozí velikost okna");
  line("F1, Esc", "tato nápověda");
  text.pop_back();
  return text;
}

void TVizoForm::CreateLoupeActions() {
  AcReadout = MakeAction(this, "AcReadout", kCtrl | 'I', [this](TObject* s) { AcReadoutExecute(s); });
  AcGrid = MakeAction(this, "AcGrid", kCtrl | 'G', [this](TObject* s) { AcGridExecute(s); });
  AcFreeze = MakeAction(this, "AcFreeze", kPause, [this](TObject* s) { AcFreezeExecute(s); });
  AcFreezeCtrlP = MakeAction(this, "AcFreezeCtrlP", kCtrl | 'P', [this](TObject* s) { AcFreezeExecute(s); });
  // Only while frozen, so that otherwise the arrows still reach a focused bar.
  AcStepBack = MakeAction(this, "AcStepBack", kLeft, [this](TObject* s) { AcStepBackExecute(s); }, false);
  AcStepForward = MakeAction(this, "AcStepForward", kRight, [this](TObject* s) { AcStepForwardExecute(s); }, false);
  AcHelp = MakeAction(this, "AcHelp", kF1, [this](TObject* s) { AcHelpExecute(s); });
  AcHelpClose = MakeAction(this, "AcHelpClose", kEscape, [this](TObject* s) { AcHelpExecute(s); }, false);
}

void TVizoForm::AcReadoutExecute(TObject*) {
  FReadout = !FReadout;
  FVizoSection.Changed();
  if (FReadout) {
    UpdateReadout();
  } else {
    readoutShown_ = {};
    Handle()->HideReadout();
  }
  RefreshHelp();
}

void TVizoForm::AcGridExecute(TObject*) {
  FGrid = !FGrid;
  FVizoSection.Changed();
  RefreshHelp();
}

void TVizoForm::AcFreezeExecute(TObject*) {
  if (Frozen()) {
    Unfreeze();
    ShowNotice("živý obraz", std::nullopt);
  } else {
    Freeze();
    ShowNotice("pozastaveno", std::nullopt);
  }
  AcStepBack->Enabled = Frozen();
  AcStepForward->Enabled = Frozen();
  RefreshHelp();
}

void TVizoForm::AcStepBackExecute(TObject*) {
  const int32_t back = StepFrozen(1);
  ShowNotice("pozastaveno, snímek -" + std::to_string(back), std::nullopt);
}

void TVizoForm::AcStepForwardExecute(TObject*) {
  const int32_t back = StepFrozen(-1);
  ShowNotice(back == 0 ? std::string("pozastaveno") : "pozastaveno, snímek -" + std::to_string(back), std::nullopt);
}

void TVizoForm::AcHelpExecute(TObject*) {
  helpShown_ = !helpShown_;
  AcHelpClose->Enabled = helpShown_;
  if (helpShown_) {
    RefreshHelp();
  } else {
    Handle()->HideHelp();
  }
}

void TVizoForm::RefreshHelp() {
  if (helpShown_) Handle()->ShowHelp(HelpText(FAllDisplays, FReadout, FGrid, Frozen(), FView));
}

void TVizoForm::UpdateReadout() {
  const TPoint p = FramePointer(), m = FrameCentre();
  // Where the pointer's own pixel shows in the client area: the centre, moved
  // by the zoom wherever the capture was held at the display's edge.
  const int64_t pointerY = FClientH / 2 + (int64_t{p.Y} - m.Y) * FZoom;
  ReadoutShown now;
  now.visible = true;
  now.swatch = PixelUnderPointer();
  now.text = ReadoutText(p, now.swatch);
  now.atTop = !MeROko->Checked() && pointerY >= FClientH - kReadoutReach;
  if (now == readoutShown_) return;
  readoutShown_ = now;
  Handle()->ShowReadout(now.text, now.swatch, now.atTop);
}

}  // namespace vizo::ui
