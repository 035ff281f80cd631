// Win32 popup menus: Platform::CreatePopupMenu and the NativeMenu members.
#include <windows.h>

#include "platform/win32/win32_backend.h"

namespace vizo::platform::win32 {
namespace {

class Win32Menu final : public NativeMenu {
 public:
  explicit Win32Menu(Win32Backend& backend) : backend_(backend), menu_(::CreatePopupMenu()) {
    if (!menu_) throw std::runtime_error("Win32: a popup menu could not be made");
    id_ = backend_.AddMenu(this);
  }
  ~Win32Menu() override {
    backend_.RemoveMenu(id_);
    DestroyMenu(menu_);
  }
  Win32Menu(const Win32Menu&) = delete;
  Win32Menu& operator=(const Win32Menu&) = delete;

  void SetItems(const std::vector<MenuItemInfo>& items) override {
    while (GetMenuItemCount(menu_) > 0) DeleteMenu(menu_, 0, MF_BYPOSITION);
    UINT pos = 0;
    for (const MenuItemInfo& item : items) {
      // Kept alive until the item is inserted; the menu copies the text.
      std::wstring text = WideText(item.Caption);
      MENUITEMINFOW mi{};
      mi.cbSize = sizeof(mi);
      mi.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE;
      // Command 0 means "nothing chosen" to TrackPopupMenu: entry i is i + 1.
      mi.wID = pos + 1;
      if (item.Caption == "-") {
        mi.fType = MFT_SEPARATOR;
      } else {
        mi.fMask |= MIIM_STRING;
        mi.fType = MFT_STRING | (item.RadioItem ? MFT_RADIOCHECK : 0);
        mi.fState = (item.Checked ? MFS_CHECKED : MFS_UNCHECKED) | (item.Enabled ? MFS_ENABLED : MFS_GRAYED);
        mi.dwTypeData = text.data();
        mi.cch = static_cast<UINT>(text.size());
      }
      if (!InsertMenuItemW(menu_, pos, TRUE, &mi)) throw std::runtime_error("Win32: a menu entry could not be added");
      ++pos;
    }
  }

  void Popup(TPoint screen) override {
    HWND owner = backend_.MenuOwner();
    if (!owner) return;
    // Without the owner in front the menu would not close when the user
    // clicks elsewhere.
    SetForegroundWindow(owner);
    const UINT cmd = static_cast<UINT>(TrackPopupMenu(menu_, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN,
                                                     screen.X, screen.Y, 0, owner, nullptr));
    PostMessageW(owner, WM_NULL, 0, 0);
    if (cmd == 0) return;  // dismissed
    backend_.PostMenuCommand(id_, static_cast<int32_t>(cmd - 1));
  }

  HMENU Handle() const { return menu_; }

 private:
  Win32Backend& backend_;
  HMENU menu_;
  uint32_t id_ = 0;
};

}  // namespace

uint32_t Win32Backend::AddMenu(NativeMenu* menu) {
  const uint32_t id = nextMenuId_++;
  menus_[id] = menu;
  return id;
}

std::unique_ptr<NativeMenu> Win32Backend::CreatePopupMenu() { return std::make_unique<Win32Menu>(*this); }

void* NativeHandleOf(NativeMenu& menu) { return static_cast<Win32Menu&>(menu).Handle(); }

}  // namespace vizo::platform::win32
