// Popup menu and its entries: captions, check marks, radio groups, enabled
// state, click handlers. A caption of exactly "-" is a separator line.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "forms/Component.h"

namespace vizo::forms {

class TPopupMenu;

class TMenuItem : public TComponent {
 public:
  explicit TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}
  ~TMenuItem() override;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  bool Checked() const { return checked_; }
  // Checking a radio entry clears every other radio entry of its group in the menu.
  void SetChecked(bool checked);
  bool RadioItem() const { return radioItem_; }
  void SetRadioItem(bool radio);
  int GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int group);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool IsLine() const { return caption_ == "-"; }

  TNotifyEvent OnClick;
  // What choosing the entry does: OnClick, when the entry is enabled. The
  // entry's own check mark is left alone.
  virtual void Click();

  // Sub-entries; the menu's root holds the entries shown.
  void Add(TMenuItem* item);
  void Remove(TMenuItem* item);
  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int index) const { return items_.at(static_cast<size_t>(index)); }
  TMenuItem* Parent() const { return parent_; }

 private:
  friend class TPopupMenu;
  void TurnSiblingsOff();
  void Changed();

  std::string caption_;
  bool checked_ = false;
  bool radioItem_ = false;
  int groupIndex_ = 0;
  bool enabled_ = true;
  TMenuItem* parent_ = nullptr;
  TPopupMenu* menu_ = nullptr;  // set on the root only
  std::vector<TMenuItem*> items_;
};

class TPopupMenu : public TComponent {
 public:
  explicit TPopupMenu(TComponent* AOwner);
  ~TPopupMenu() override;

  // The root entry; add the entries to it in menu order.
  TMenuItem* Items() const { return items_; }
  bool AutoPopup = true;
  // Raised before the menu is shown.
  TNotifyEvent OnPopup;
  // Raises OnPopup, then shows the menu at a screen point.
  virtual void Popup(int X, int Y);

  platform::NativeMenu& Native() const { return *native_; }

 private:
  friend class TMenuItem;
  friend class TApplication;
  void Sync();
  // The user chose entry index.
  void Chosen(int index);

  std::unique_ptr<platform::NativeMenu> native_;
  TMenuItem* items_;
};

}  // namespace vizo::forms
