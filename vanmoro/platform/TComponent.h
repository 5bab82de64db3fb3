#pragma once

#include <vector>

#include "vanmoro/platform/TObject.h"

namespace vanmoro {

// Something with an owner. The owner frees what it owns when it is freed
// itself, the last created first. Free a component with Free(), not delete:
// Free() gives it its last word (BeforeDestruction, where a form runs its
// OnDestroy) while its members are still alive.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* Owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Component(int index) const { return components_[index]; }

    void Free();
    // Frees every owned component, the last created first.
    void DestroyComponents();

protected:
    virtual void BeforeDestruction() {}
    // Told when an owned component goes away.
    virtual void ComponentRemoved(TComponent*) {}

private:
    void Remove(TComponent* component);

    TComponent* owner_;
    std::vector<TComponent*> components_;
    bool freeing_ = false;
};

}  // namespace vanmoro
