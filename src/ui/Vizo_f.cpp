#include "ui/Vizo_f.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "forms/Application.h"
#include "forms/IniFile.h"
#include "util/Version.h"
#include "util/Vypocty.h"

namespace vizo::ui {

using forms::TheApplication;

TVizoForm* VizoForm = nullptr;

namespace {

forms::TMenuItem* AddItem(forms::TPopupMenu* menu, forms::TComponent* owner, const std::string& caption,
                          int group, bool radio, bool checked) {
  auto* item = new forms::TMenuItem(owner);
  item->SetCaption(caption);
  item->SetGroupIndex(group);
  item->SetRadioItem(radio);
  item->SetChecked(checked);
  menu->Items()->Add(item);
  return item;
}

TScrollBarW* MakeBar(TVizoForm* form, const std::string& hint, int tabOrder) {
  auto* bar = new TScrollBarW(form);
  bar->SetKind(forms::sbVertical);
  bar->SetParams(0, -20, 20);
  bar->SetSmallChange(1);
  bar->SetLargeChange(5);
  bar->SetPageSize(0);
  bar->SetHint(hint);
  // A bar has no text of its own: a screen reader would announce it unnamed.
  bar->SetAccessibleName(hint);
  bar->SetTabOrder(tabOrder);
  bar->SetWheelSens(50);
  bar->WheelRevers = false;
  bar->SetParent(form);
  return bar;
}

// A bar's width at the window's density: the design's 16 pixels in the
// proportion of the system's own bars here to its bars at 96.
int BarWidth(const platform::ScrollBarMetrics& here, const platform::ScrollBarMetrics& design, int scaled) {
  if (here.Width <= 0 || design.Width <= 0) return scaled;
  return static_cast<int>((int64_t{16} * here.Width + design.Width / 2) / design.Width);
}

}  // namespace

// The window's design: every component with its design values, in the order
// the window's description creates them.
TVizoForm::TVizoForm(forms::TComponent* AOwner)
    : TForm(AOwner), TMagnifier(TheApplication().Platform(), *this) {
  SetCaption(std::string("Vizo ver.") + kVersion + " FREE");
  // The design's sizes at the density of the monitor the window is made on.
  SetBounds(225, 110, Scaled(309), Scaled(212));
  SetHint("menu - pravé tlačítko");
  ShowHint = true;

  LiJas = MakeBar(this, "jas", 0);
  LiJas->OnScroll = [this](TObject* s, forms::TScrollCode c, int& p) { LiJasScroll(s, c, p); };
  LiKontrast = MakeBar(this, "kontrast", 1);
  LiKontrast->OnScroll = [this](TObject* s, forms::TScrollCode c, int& p) { LiKontrastScroll(s, c, p); };
  TlReset = new forms::TButton(this);
  TlReset->SetCaption("Reset");
  TlReset->SetHint("výchozí jas a kontrast");
  TlReset->SetTabOrder(2);
  TlReset->OnClick = [this](TObject* s) { TlResetClick(s); };
  TlReset->SetParent(this);
  LayOut();

  Timer1 = new forms::TTimer(this);
  Timer1->SetEnabled(false);
  Timer1->SetInterval(70);
  Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };

  PopupMenu1 = new forms::TPopupMenu(this);
  PopupMenu1->OnPopup = [this](TObject* s) { PopupMenu1Popup(s); };
  Me4x = AddItem(PopupMenu1, this, "      4 x", 1, true, true);
  Me4x->OnClick = [this](TObject* s) { Me4xClick(s); };
  Me16x = AddItem(PopupMenu1, this, "     16 x", 1, true, false);
  Me16x->OnClick = [this](TObject* s) { Me16xClick(s); };
  MeROko = AddItem(PopupMenu1, this, "  Rybí oko", 1, true, false);
  MeROko->OnClick = [this](TObject* s) { MeROkoClick(s); };
  Mesep321 = AddItem(PopupMenu1, this, "-", 1, false, false);
  MeOnIdle = AddItem(PopupMenu1, this, "V době nečinnosti", 2, true, true);
  MeOnIdle->OnClick = [this](TObject* s) { MeOnIdleClick(s); };
  MeCasovac = AddItem(PopupMenu1, this, "Časovač (70ms)", 2, true, false);
  MeCasovac->OnClick = [this](TObject* s) { MeCasovacClick(s); };
  MeSep51 = AddItem(PopupMenu1, this, "-", 3, false, false);
  MeResample = AddItem(PopupMenu1, this, "Použít převzorkování", 3, false, true);
  MeResample->OnClick = [this](TObject* s) { MeResampleClick(s); };
  MeKurzor = AddItem(PopupMenu1, this, "Zobrazit kurzor", 3, false, false);
  MeKurzor->OnClick = [this](TObject* s) { MeKurzorClick(s); };
  MeKriz = AddItem(PopupMenu1, this, "Zobrazit kříž", 3, false, true);
  MeKriz->OnClick = [this](TObject* s) { MeKrizClick(s); };
  MeTucnyKriz = AddItem(PopupMenu1, this, "Výrazný kříž", 3, false, false);
  MeTucnyKriz->OnClick = [this](TObject* s) { MeTucnyKrizClick(s); };
  MeOnTop = AddItem(PopupMenu1, this, "Vždy navrchu", 3, false, false);
  MeOnTop->OnClick = [this](TObject* s) { MeOnTopClick(s); };
  MeSep65 = AddItem(PopupMenu1, this, "-", 3, false, false);
  MeSep54 = AddItem(PopupMenu1, this, "", 3, false, false);
  MeXXX1 = AddItem(PopupMenu1, this, kMakerCredit, 3, false, false);
  MeXXX1->OnClick = [this](TObject* s) { MeXXX2Click(s); };
  MeXXX2 = AddItem(PopupMenu1, this, kMakerUrl, 3, false, false);
  MeXXX2->OnClick = [this](TObject* s) { MeXXX2Click(s); };
  PopupMenu = PopupMenu1;

  // The idle driver runs from here on; its ticks do nothing until WMStart.
  DXTimer1 = new forms::TDXTimer(this);
  DXTimer1->SetActiveOnly(false);
  DXTimer1->SetInterval(20);
  DXTimer1->OnTimer = [this](TObject* s, int lag) { DXTimer1Timer(s, lag); };
  DXTimer1->SetEnabled(true);

  ActionList1 = new forms::TActionList(this);
  AcFPS = new forms::TAction(this);
  AcFPS->Caption = "AcFPS";
  AcFPS->ShortCut = 16462;  // Ctrl+N
  AcFPS->OnExecute = [this](TObject* s) { AcFPSExecute(s); };
  AcFPS->SetActionList(ActionList1);
  AcDefVelik = new forms::TAction(this);
  AcDefVelik->Caption = "AcDefVelik";
  AcDefVelik->ShortCut = 16470;  // Ctrl+V
  AcDefVelik->OnExecute = [this](TObject* s) { AcDefVelikExecute(s); };
  AcDefVelik->SetActionList(ActionList1);
  AcSavePicture = new forms::TAction(this);
  AcSavePicture->Caption = "AcSavePicture";
  AcSavePicture->ShortCut = 16467;  // Ctrl+S
  AcSavePicture->OnExecute = [this](TObject* s) { AcSavePictureExecute(s); };
  AcSavePicture->SetActionList(ActionList1);
  AcCopyPicture = new forms::TAction(this);
  AcCopyPicture->Caption = "AcCopyPicture";
  AcCopyPicture->ShortCut = 16451;  // Ctrl+C
  AcCopyPicture->OnExecute = [this](TObject* s) { AcCopyPictureExecute(s); };
  AcCopyPicture->SetActionList(ActionList1);
  AcCopyColour = new forms::TAction(this);
  AcCopyColour->Caption = "AcCopyColour";
  AcCopyColour->ShortCut = 24643;  // Ctrl+Shift+C
  AcCopyColour->OnExecute = [this](TObject* s) { AcCopyColourExecute(s); };
  AcCopyColour->SetActionList(ActionList1);
  AcColourView = new forms::TAction(this);
  AcColourView->Caption = "AcColourView";
  AcColourView->ShortCut = 16454;  // Ctrl+F
  AcColourView->OnExecute = [this](TObject* s) { AcColourViewExecute(s); };
  AcColourView->SetActionList(ActionList1);

  AcAllDisplays = new forms::TAction(this);
  AcAllDisplays->Caption = "AcAllDisplays";
  AcAllDisplays->ShortCut = 16452;  // Ctrl+D
  AcAllDisplays->OnExecute = [this](TObject* s) { AcAllDisplaysExecute(s); };
  AcAllDisplays->SetActionList(ActionList1);

  // One line per option of the program's own section.
  FVizoSection.Add<bool>("AllDisplays", [this] { return FAllDisplays; }, [this](bool v) { FAllDisplays = v; });
  FVizoSection.Add<bool>("Readout", [this] { return FReadout; }, [this](bool v) { FReadout = v; });
  FVizoSection.Add<bool>("Grid", [this] { return FGrid; }, [this](bool v) { FGrid = v; });
  // A name this version does not know leaves the view normal.
  FVizoSection.Add<std::string>("View", [this] { return std::string(ViewName(FView)); }, [this](std::string v) {
    if (const std::optional<TView> view = ViewFromName(v)) FView = *view;
  });

  TmNotice = new forms::TTimer(this);
  TmNotice->SetEnabled(false);
  TmNotice->SetInterval(kNoticeMs);
  TmNotice->OnTimer = [this](TObject* s) { TmNoticeTimer(s); };
  CreateLoupeActions();

  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnShow = [this](TObject* s) { FormShow(s); };
  OnDestroy = [this](TObject* s) { FormDestroy(s); };
  OnResize = [this](TObject* s) { FormResize(s); };
  OnDpiChange = [this](TObject* s) { FormDpiChange(s); };
  OnMouseMove = [this](TObject* s, forms::TShiftState sh, int x, int y) { FormMouseMove(s, sh, x, y); };
  OnMouseWheel = [this](TObject* s, forms::TShiftState sh, int d, TPoint p, bool& h) {
    FormMouseWheel(s, sh, d, p, h);
  };
  SetMessageHandler(forms::WM_USER, [this](forms::TMessage& m) { WMStart(m); });
}

TVizoForm::~TVizoForm() {
  if (forms::Application) forms::Application->OnSaveState = nullptr;
  if (WheelTarget == this) WheelTarget = nullptr;
  if (VizoForm == this) VizoForm = nullptr;
}

// ---- start-up and shutdown

void TVizoForm::FormCreate(TObject*) {
  Create();  // zoom 4, the buffers, the inverting pen, PrepareBuffers, the activity stamp
  FSavedCaption = Caption();
  LoadSettings();
  BringIntoView();
  TheApplication().OnMinimize = [this](TObject* s) { AppMinimize(s); };
  TheApplication().OnRestore = [this](TObject* s) { AppRestore(s); };
  // A monitor removed may take the window with it.
  TheApplication().OnDisplayChange = [this](TObject*) { BringIntoView(); };
  // A lost display or the session's end: the settings, as closing would save them.
  TheApplication().OnSaveState = [this](TObject*) { SaveSettings(); };
}

void TVizoForm::FormShow(TObject*) { forms::PostMessage(Handle(), forms::WM_USER, 0, 0); }

void TVizoForm::WMStart(forms::TMessage&) {
  FRunning = -1;
  if (MeTucnyKriz->Checked()) FZoomDib->Canvas().Pen.Width = 2;
}

void TVizoForm::FormDestroy(TObject*) {
  // No tick may run from here on: the buffers go next, and the error box of a
  // failed settings write runs a message loop of its own.
  Timer1->SetEnabled(false);
  DXTimer1->SetEnabled(false);
  FreeBuffers();
  SaveSettings();
}

void TVizoForm::FormResize(TObject*) { PrepareBuffers(); }

// The picture itself is always in device pixels and follows the client size.
void TVizoForm::FormDpiChange(TObject*) { LayOut(); }

void TVizoForm::LayOut() {
  Constraints.SetMinWidth(Scaled(190));
  Constraints.SetMinHeight(Scaled(170));
  // The bars long enough that beside the system's arrows and thumb the
  // thumb still has a pixel of travel for each of the 41 positions (at 96);
  // what they grow by, the second bar and the button move aside for.
  const platform::ScrollBarMetrics here = VerticalScrollBar(PixelsPerInch()), design = VerticalScrollBar(96);
  const int width = BarWidth(here, design, Scaled(16));
  const int64_t needed = 2 * int64_t{here.Arrow} + here.Thumb + Scaled(41);
  const int height = static_cast<int>(std::clamp<int64_t>(needed, Scaled(105), INT32_MAX / 2));
  const int wider = width - Scaled(16), longer = height - Scaled(105);
  LiJas->SetBounds(Scaled(6), Scaled(4), width, height);
  LiKontrast->SetBounds(Scaled(28) + wider, Scaled(4), width, height);
  TlReset->SetBounds(Scaled(4), Scaled(112) + longer, Scaled(41) + 2 * wider, Scaled(17));
}

// ---- the frame tick and its drivers

void TVizoForm::Timer1Timer(TObject*) {
  TMagnifier::Timer1Timer();
  if (FReadout) UpdateReadout();
}

void TVizoForm::DXTimer1Timer(TObject*, int) {
  Timer1Timer(this);
  if (FShowFps != 0 && DXTimer1->Enabled()) {
    SetCaption(kFpsCaption + std::to_string(DXTimer1->FramesPerSecond()));
  }
}

void TVizoForm::MeOnIdleClick(TObject*) {
  MeOnIdle->SetChecked(true);
  Timer1->SetEnabled(false);
  DXTimer1->SetEnabled(true);
  FShowFps = 0;
  SetCaption(FSavedCaption);
}

void TVizoForm::MeCasovacClick(TObject*) {
  MeCasovac->SetChecked(true);
  Timer1->SetEnabled(true);
  DXTimer1->SetEnabled(false);
  FShowFps = 0;
  SetCaption(FSavedCaption);
}

void TVizoForm::AppMinimize(TObject*) {
  Timer1->SetEnabled(false);
  DXTimer1->SetEnabled(false);
}

void TVizoForm::AppRestore(TObject*) {
  if (MeOnIdle->Checked()) {
    DXTimer1->SetEnabled(true);
  } else {
    Timer1->SetEnabled(true);
  }
}

void TVizoForm::AcFPSExecute(TObject*) {
  MeOnIdleClick(this);
  FShowFps = -1;
  SetWidth(Scaled(600));
  SetHeight(Scaled(300));
  DXTimer1->SetInterval(5);
  Me4xClick(this);
  MeResample->SetChecked(true);
  TlReset->Click();
  FJas = -1;
  LiJas->SetPosition(-1);
}

// ---- the popup menu and the keyboard actions

void TVizoForm::Me4xClick(TObject*) {
  Me4x->SetChecked(true);
  SetZoom(4);
}

void TVizoForm::Me16xClick(TObject*) {
  Me16x->SetChecked(true);
  SetZoom(16);
}

void TVizoForm::MeROkoClick(TObject*) {
  MeROko->SetChecked(true);
  SetZoom(4);
}

void TVizoForm::MeResampleClick(TObject*) { MeResample->SetChecked(!MeResample->Checked()); }
void TVizoForm::MeKurzorClick(TObject*) { MeKurzor->SetChecked(!MeKurzor->Checked()); }
void TVizoForm::MeKrizClick(TObject*) { MeKriz->SetChecked(!MeKriz->Checked()); }

void TVizoForm::MeTucnyKrizClick(TObject*) {
  MeTucnyKriz->SetChecked(!MeTucnyKriz->Checked());
  FZoomDib->Canvas().Pen.Width = MeTucnyKriz->Checked() ? 2 : 1;
}

void TVizoForm::MeOnTopClick(TObject*) {
  MeOnTop->SetChecked(!MeOnTop->Checked());
  SetFormStyle(MeOnTop->Checked() ? forms::fsStayOnTop : forms::fsNormal);
}

void TVizoForm::PopupMenu1Popup(TObject*) { MeTucnyKriz->SetEnabled(MeKriz->Checked()); }

void TVizoForm::MeXXX2Click(TObject*) {
  // A click that opens nothing says so, with the address to copy by hand.
  if (!OpenUrl(TheApplication().Platform(), kMakerUrl))
    throw std::runtime_error(std::string("Nelze otevřít stránku ") + kMakerUrl);
}

void TVizoForm::AcDefVelikExecute(TObject*) {
  SetWidth(Scaled(310));
  SetHeight(Scaled(210));
}

// ---- the colour view

void TVizoForm::AcColourViewExecute(TObject*) {
  FView = NextView(FView);
  FVizoSection.Changed();
  ShowNotice(std::string("barvy: ") + ViewCaption(FView), std::nullopt);
  RefreshHelp();
}

// ---- brightness and contrast

void TVizoForm::FormMouseMove(TObject*, forms::TShiftState, int, int) {
  FLastMoveTick = platform_.TickCount();
  LiJas->SetVisible(true);
  LiKontrast->SetVisible(true);
  TlReset->SetVisible(true);
  WheelTarget = this;
}

void TVizoForm::FormMouseWheel(TObject*, forms::TShiftState, int WheelDelta, TPoint, bool& Handled) {
  if (auto* bar = dynamic_cast<TScrollBarW*>(WheelTarget)) bar->DoWheel(WheelDelta);
  Handled = true;
}

void TVizoForm::LiJasScroll(TObject*, forms::TScrollCode, int& ScrollPos) {
  FLastMoveTick = platform_.TickCount();
  FJas = ScrollPos;
  Timer1Timer(this);
}

void TVizoForm::LiKontrastScroll(TObject*, forms::TScrollCode, int& ScrollPos) {
  FLastMoveTick = platform_.TickCount();
  FKontrast = ScrollPos;
  Timer1Timer(this);
}

void TVizoForm::TlResetClick(TObject*) {
  FLastMoveTick = platform_.TickCount();
  LiJas->SetPosition(0);
  LiKontrast->SetPosition(0);
  FJas = 0;
  FKontrast = 0;
}

// ---- settings

void TVizoForm::LoadSettings() {
  forms::TIniFile ini(TheApplication().Platform(), kSettingsFile);
  SetLeft(ini.ReadInteger("Window", "Left", 100));
  SetTop(ini.ReadInteger("Window", "Top", 100));
  // Stored sizes are the window's own pixels; only the default follows the density.
  SetWidth(ini.ReadInteger("Window", "Width", Scaled(310)));
  SetHeight(ini.ReadInteger("Window", "Height", Scaled(210)));
  // The handler toggles, and the mark is clear at this point.
  if (ini.ReadBool("Window", "StayOnTop", true)) MeOnTopClick(this);
  if (ini.ReadBool("State", "ROko", false)) {
    MeROkoClick(this);
  } else if (!ini.ReadBool("State", "Zoom4x", true)) {
    Me16xClick(this);
  }
  if (!ini.ReadBool("State", "OnIdle", true)) MeCasovacClick(this);
  MeResample->SetChecked(ini.ReadBool("State", "Resample", true));
  MeKriz->SetChecked(ini.ReadBool("State", "Kriz", true));
  MeTucnyKriz->SetChecked(ini.ReadBool("State", "VyraznyKriz", false));
  MeKurzor->SetChecked(ini.ReadBool("State", "ZobrKurzor", true));
  // Stored as read; the bars show the nearest end of their range.
  FJas = ini.ReadInteger("State", "Jas", 0);
  LiJas->SetPosition(FJas);
  FKontrast = ini.ReadInteger("State", "Kontrast", 0);
  LiKontrast->SetPosition(FKontrast);
  FVizoSection.Load(ini);
}

void TVizoForm::SaveSettings() {
  forms::TIniFile ini(TheApplication().Platform(), kSettingsFile);
  // All fourteen keys or, past a refused one, those before it; never a mix
  // with another instance saving at the same moment.
  forms::TIniUpdate update(ini);
  ini.WriteInteger("Window", "Left", Left());
  ini.WriteInteger("Window", "Top", Top());
  ini.WriteInteger("Window", "Width", Width());
  ini.WriteInteger("Window", "Height", Height());
  ini.WriteBool("Window", "StayOnTop", MeOnTop->Checked());
  ini.WriteBool("State", "ROko", MeROko->Checked());
  ini.WriteBool("State", "Zoom4x", Me4x->Checked());
  ini.WriteBool("State", "OnIdle", MeOnIdle->Checked());
  ini.WriteBool("State", "Resample", MeResample->Checked());
  ini.WriteBool("State", "Kriz", MeKriz->Checked());
  ini.WriteBool("State", "VyraznyKriz", MeTucnyKriz->Checked());
  ini.WriteBool("State", "ZobrKurzor", MeKurzor->Checked());
  ini.WriteInteger("State", "Jas", FJas);
  ini.WriteInteger("State", "Kontrast", FKontrast);
  FVizoSection.Save(ini);
  update.Commit();
}

// ---- what the frame tick needs of the window

bool TVizoForm::Checked(engine::Switch s) const {
  switch (s) {
    case engine::Switch::ROko: return MeROko->Checked();
    case engine::Switch::Resample: return MeResample->Checked();
    case engine::Switch::Kurzor: return MeKurzor->Checked();
    case engine::Switch::Kriz: return MeKriz->Checked();
    case engine::Switch::Grid: return FGrid;
  }
  return false;
}

void TVizoForm::HideControls() {
  LiJas->SetVisible(false);
  LiKontrast->SetVisible(false);
  TlReset->SetVisible(false);
}

TPoint TVizoForm::ClientOrigin() const { return Handle()->ClientOrigin(); }

TSize TVizoForm::ClientSize() const { return {ClientWidth(), ClientHeight()}; }

void TVizoForm::Paint(const TDIB& buffer) { Canvas()->Draw(0, 0, buffer); }

}  // namespace vizo::ui
