// Qt popup menus: Platform::CreatePopupMenu and the NativeMenu members
// (SetItems, Popup), and the sink's MenuCommand.
//
// Consecutive radio entries form one exclusive group, drawn with bullets; a
// "-" caption is a separator. The chosen entry is reported after the menu has
// closed, so that the handler may rebuild the menu it came from.
#include <QActionGroup>

#include "platform/qt/qt_internal.h"

namespace vizo::platform {

QtMenu::QtMenu(QtPlatform& platform) : platform_(platform), menu_(std::make_unique<QMenu>()) {}

QtMenu::~QtMenu() = default;

void QtMenu::SetItems(const std::vector<MenuItemInfo>& items) {
  if (built_ && items == items_) return;
  items_ = items;
  Rebuild();
}

void QtMenu::Rebuild() {
  built_ = true;
  menu_->clear();
  for (QActionGroup* g : menu_->findChildren<QActionGroup*>(Qt::FindDirectChildrenOnly)) delete g;
  QActionGroup* group = nullptr;
  for (size_t i = 0; i < items_.size(); ++i) {
    const MenuItemInfo& item = items_[i];
    if (item.Caption == "-") {
      menu_->addSeparator();
      group = nullptr;
      continue;
    }
    QAction* action = menu_->addAction(QString::fromUtf8(item.Caption));
    if (item.RadioItem) {
      if (!group) {
        group = new QActionGroup(menu_.get());
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
      }
      action->setCheckable(true);
      action->setActionGroup(group);
    } else {
      group = nullptr;
      // An unchecked toggle looks like any entry, as on Windows.
      action->setCheckable(item.Checked);
    }
    action->setChecked(item.Checked);
    action->setEnabled(item.Enabled);
    const auto index = static_cast<int32_t>(i);
    QObject::connect(action, &QAction::triggered, menu_.get(), [this, index] {
      QMetaObject::invokeMethod(
          menu_.get(),
          [this, index] {
            if (EventSink* sink = platform_.Sink()) sink->MenuCommand(*this, index);
          },
          Qt::QueuedConnection);
    });
  }
}

void QtMenu::Popup(TPoint screen) {
  if (!built_) Rebuild();
  menu_->popup(QPoint(screen.X, screen.Y));
}

std::unique_ptr<NativeMenu> QtPlatform::CreatePopupMenu() { return std::make_unique<QtMenu>(*this); }

}  // namespace vizo::platform
