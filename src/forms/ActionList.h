// Actions reached by keyboard shortcuts while their form has the focus.
#pragma once

#include <string>
#include <vector>

#include "forms/Component.h"

namespace vizo::forms {

class TActionList;

class TAction : public TComponent {
 public:
  explicit TAction(TComponent* AOwner) : TComponent(AOwner) {}
  ~TAction() override;

  std::string Caption;
  TShortCut ShortCut = 0;
  bool Enabled = true;
  TNotifyEvent OnExecute;

  TActionList* ActionList() const { return list_; }
  void SetActionList(TActionList* list);
  // Runs OnExecute when enabled; true when it ran.
  virtual bool Execute();

 private:
  friend class TActionList;
  TActionList* list_ = nullptr;
};

class TActionList : public TComponent {
 public:
  explicit TActionList(TComponent* AOwner) : TComponent(AOwner) {}
  ~TActionList() override;

  int ActionCount() const { return static_cast<int>(actions_.size()); }
  TAction* Actions(int index) const { return actions_.at(static_cast<size_t>(index)); }
  // Executes the first enabled action with this shortcut; true when one ran.
  bool IsShortCut(TShortCut shortCut);

 private:
  friend class TAction;
  std::vector<TAction*> actions_;
};

}  // namespace vizo::forms
