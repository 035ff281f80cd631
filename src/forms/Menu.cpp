/*
 * Keeps a tree of menu entries and mirrors the root's direct children into the native menu. A
 * change to an entry climbs to the root, whose menu then rebuilds the complete native list in
 * Sync. The user's choice comes back through Chosen as an index into that same list, so separators
 * count as positions too.
 */
#include "forms/Menu.h"

#include <algorithm>

#include "forms/Application.h"

namespace vizo::forms {

// Unlinks both ways, so neither the parent's list nor a sub-entry keeps a dangling pointer;
// sub-entries are detached, not deleted.
TMenuItem::~TMenuItem() {
  if (parent_) parent_->Remove(this);
  for (TMenuItem* child : items_) child->parent_ = nullptr;
}

void TMenuItem::Changed() {
  TMenuItem* root = this;
  while (root->parent_) root = root->parent_;
  // Entries not yet under a menu's root find no menu here and are synced once added.
  if (root->menu_) root->menu_->Sync();
}

void TMenuItem::SetCaption(const std::string& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  Changed();
}

void TMenuItem::TurnSiblingsOff() {
  if (!parent_) return;
  for (TMenuItem* other : parent_->items_) {
    if (other != this && other->radioItem_ && other->groupIndex_ == groupIndex_) {
      other->checked_ = false;
    }
  }
}

void TMenuItem::SetChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  // Siblings are cleared directly in their fields, so the whole switch costs one Sync; unchecking
  // an entry leaves its siblings alone.
  if (checked_ && radioItem_) TurnSiblingsOff();
  Changed();
}

// Entries are made radio and grouped before they are checked, so neither
// change has siblings to clear.
void TMenuItem::SetRadioItem(bool radio) {
  if (radio == radioItem_) return;
  radioItem_ = radio;
  Changed();
}

void TMenuItem::SetGroupIndex(int group) { groupIndex_ = group; }

void TMenuItem::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Changed();
}

void TMenuItem::Click() {
  if (enabled_ && OnClick) OnClick(this);
}

void TMenuItem::Add(TMenuItem* item) {
  if (!item || item->parent_ == this) return;
  // An entry sits in one list at a time, so adding it elsewhere moves it.
  if (item->parent_) item->parent_->Remove(item);
  item->parent_ = this;
  items_.push_back(item);
  Changed();
}

void TMenuItem::Remove(TMenuItem* item) {
  auto it = std::find(items_.begin(), items_.end(), item);
  if (it == items_.end()) return;
  items_.erase(it);
  item->parent_ = nullptr;
  Changed();
}

TPopupMenu::TPopupMenu(TComponent* AOwner)
    : TComponent(AOwner), native_(TheApplication().Platform().CreatePopupMenu()) {
  native_->UserData = this;
  // The root is not a component of the owner: it lives exactly as long as the menu.
  items_ = new TMenuItem(nullptr);
  items_->menu_ = this;
}

TPopupMenu::~TPopupMenu() {
  items_->menu_ = nullptr;
  delete items_;
}

void TPopupMenu::Sync() {
  std::vector<platform::MenuItemInfo> infos;
  infos.reserve(static_cast<size_t>(items_->Count()));
  for (TMenuItem* item : items_->items_) {
    infos.push_back({item->caption_, item->checked_, item->radioItem_, item->enabled_});
  }
  native_->SetItems(infos);
}

void TPopupMenu::Popup(int X, int Y) {
  // Runs before Sync so that what the handler changes is in the menu shown.
  if (OnPopup) OnPopup(this);
  Sync();
  native_->Popup({X, Y});
}

void TPopupMenu::Chosen(int index) {
  if (index < 0 || index >= items_->Count()) return;
  TMenuItem* item = items_->Items(index);
  if (!item->IsLine()) item->Click();
}

}  // namespace vizo::forms
