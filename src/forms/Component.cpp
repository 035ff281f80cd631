#include "forms/Component.h"

#include <algorithm>

namespace vizo::forms {

TComponent::TComponent(TComponent* AOwner) : owner_(AOwner) {
  if (owner_) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
  DestroyComponents();
  // Also when a derived constructor threw: the owner must not keep a dangling entry.
  if (owner_) std::erase(owner_->components_, this);
}

void TComponent::Free() {
  BeforeDestruction();
  delete this;
}

void TComponent::DestroyComponents() {
  while (!components_.empty()) {
    TComponent* c = components_.back();
    components_.pop_back();
    c->owner_ = nullptr;
    c->Free();
  }
}

}  // namespace vizo::forms
