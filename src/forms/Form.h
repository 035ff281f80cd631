// The form: a top-level window with caption, outer place and size, size
// constraints, stay-on-top style, popup menu, posted messages and a canvas.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "forms/Control.h"

namespace vizo::forms {

class TPopupMenu;
class TForm;

// The form's own window as the seam knows it (not a Win32 HWND).
using TWindowHandle = platform::NativeWindow*;

// Queues a message for the window; false when it cannot be posted.
bool PostMessage(TWindowHandle window, uint32_t Msg, uintptr_t WParam, intptr_t LParam);

enum TFormStyle { fsNormal, fsStayOnTop };

// Least outer size; every size the form takes keeps it: assignments, the
// user's dragging, the settings.
class TSizeConstraints {
 public:
  explicit TSizeConstraints(TForm& form) : form_(form) {}
  int MinWidth() const { return minWidth_; }
  int MinHeight() const { return minHeight_; }
  void SetMinWidth(int v);
  void SetMinHeight(int v);
  // An outer size brought within the limits.
  TSize Apply(TSize size) const;

 private:
  TForm& form_;
  int minWidth_ = 0;
  int minHeight_ = 0;
};

// Draws straight onto the window's client area.
class TWindowCanvas {
 public:
  explicit TWindowCanvas(TForm& form) : form_(form) {}
  // Copies the buffer one to one with its top-left at client (x, y); an
  // empty buffer paints nothing.
  void Draw(int x, int y, const TDIB& buffer);
  void Draw(int x, int y, const TDIB* buffer) {
    if (buffer) Draw(x, y, *buffer);
  }

 private:
  TForm& form_;
};

class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* AOwner);
  ~TForm() override;

  TWindowHandle Handle() const { return native_.get(); }

  const std::string& Caption() const { return caption_; }
  // The native title is rewritten only when the text differs.
  void SetCaption(const std::string& caption);
  // The tool tip over the picture, where no control lies.
  void SetHint(const std::string& hint) override;

  // Outer place and size; each assignment takes effect at once, keeps the
  // constraints and raises OnResize when the client size changes.
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  int ClientWidth() const;
  int ClientHeight() const;
  void SetClientWidth(int v);
  void SetClientHeight(int v);
  TSizeConstraints Constraints{*this};

  // Pixels per inch of the monitor the window is on (96 at 100 %).
  int PixelsPerInch() const { return native_->PixelsPerInch(); }
  // A length of the design, made at 96 pixels per inch, in the window's own
  // pixels: to the nearest pixel, halves to even.
  int Scaled(int designPixels) const;
  // The system's vertical scroll bar at ppi pixels per inch.
  platform::ScrollBarMetrics VerticalScrollBar(int ppi) const { return native_->VerticalScrollBar(ppi); }

  TFormStyle FormStyle() const { return formStyle_; }
  // Keeps the place and size.
  void SetFormStyle(TFormStyle style);

  // Showing raises OnShow (each time the form becomes visible).
  void SetVisible(bool visible) override;
  // Ends the application for the main form; hides any other form.
  void Close();

  TPopupMenu* PopupMenu = nullptr;
  TWindowCanvas* Canvas() { return &canvas_; }

  // The handler of a posted message (WM_USER and above).
  void SetMessageHandler(uint32_t msg, std::function<void(TMessage&)> handler);

  TNotifyEvent OnCreate;
  TNotifyEvent OnShow;
  TNotifyEvent OnDestroy;
  // Raised from creation on; design sizes set in the constructor raise nothing.
  TNotifyEvent OnResize;
  // The window's pixels per inch changed: the handler lays the form out for
  // the new density, then the form takes the place and size the system
  // suggests.
  TNotifyEvent OnDpiChange;

  // Wheel turns that reach the form (OnMouseWheel) are handled here at last.
  // Called by the application when the form is made, after its constructor.
  void DoCreate();

 protected:
  // Hides the window, then runs OnDestroy; the components go afterwards.
  void BeforeDestruction() override;

 private:
  friend class TControl;
  friend class TApplication;
  void AddChild(TControl* c) { children_.push_back(c); }
  void RemoveChild(TControl* c);
  void CheckResize();
  void ApplyConstraints();
  void FocusFirst();
  // Events from the platform, routed by the application.
  void UserMoved(platform::NativeControl* over, TShiftState shift, TPoint point);
  void UserWheel(platform::NativeControl* focus, TShiftState shift, int delta, TPoint screen);
  void UserContextMenu(TPoint screen);
  // From the keyboard: at the pointer when it is over the client area,
  // otherwise at the client area's centre.
  void UserContextMenuKey();
  bool UserShortCut(TShortCut shortCut);
  void UserResized();
  void UserDpiChanged(const platform::WindowRect& suggested);
  void Dispatch(TMessage& message);

  friend class TSizeConstraints;
  std::unique_ptr<platform::NativeWindow> native_;
  std::string caption_;
  TFormStyle formStyle_ = fsNormal;
  TSize clientSize_;
  bool created_ = false;
  TWindowCanvas canvas_{*this};
  std::vector<TControl*> children_;
  std::map<uint32_t, std::function<void(TMessage&)>> handlers_;
};

}  // namespace vizo::forms
