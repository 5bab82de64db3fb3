/*
 * Keeps the ownership tree: a component enters its owner's list when built and leaves it when
 * destroyed.
 */
#include "vanmoro/platform/TComponent.h"

#include <algorithm>

namespace vanmoro {

TComponent::TComponent(TComponent* Owner) : owner_(Owner)
{
    if (owner_)
        owner_->components_.push_back(this);
}

TComponent::~TComponent()
{
    DestroyComponents();
    if (owner_)
        owner_->Remove(this);
}

void TComponent::Free()
{
    // Stops a second Free, made from BeforeDestruction for instance, from deleting twice.
    if (freeing_)
        return;
    freeing_ = true;
    BeforeDestruction();
    delete this;
}

void TComponent::DestroyComponents()
{
    // Each destructor removes its component from this list, which is what moves the loop on.
    while (!components_.empty())
        components_.back()->Free();
}

void TComponent::Remove(TComponent* component)
{
    const auto at = std::find(components_.begin(), components_.end(), component);
    if (at == components_.end())
        return;
    components_.erase(at);
    ComponentRemoved(component);
}

}  // namespace vanmoro
