#include "forms/ActionList.h"

#include <algorithm>

namespace vizo::forms {

TAction::~TAction() { SetActionList(nullptr); }

void TAction::SetActionList(TActionList* list) {
  if (list == list_) return;
  if (list_) std::erase(list_->actions_, this);
  list_ = list;
  if (list_) list_->actions_.push_back(this);
}

bool TAction::Execute() {
  if (!Enabled || !OnExecute) return false;
  OnExecute(this);
  return true;
}

TActionList::~TActionList() {
  for (TAction* a : actions_) a->list_ = nullptr;
}

bool TActionList::IsShortCut(TShortCut shortCut) {
  if (shortCut == 0) return false;
  for (TAction* a : actions_) {
    if (a->ShortCut == shortCut && a->Enabled) return a->Execute();
  }
  return false;
}

}  // namespace vizo::forms
