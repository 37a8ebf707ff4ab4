#include "Classes.h"

#include <algorithm>

namespace vcl
{

namespace
{
void Erase(std::vector<TComponent*>& list, TComponent* item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}
} // namespace

TComponent::~TComponent()
{
    DestroyComponents();
    NotifyFreed();
}

void TComponent::BeforeDestruction()
{
    NotifyFreed();
}

void TComponent::NotifyFreed()
{
    // Taken from the list one at a time: a listener freed by another's
    // Notification takes itself off the list as it goes.
    while (!FFreeNotifies.empty())
    {
        TComponent* listener = FFreeNotifies.front();
        FFreeNotifies.erase(FFreeNotifies.begin());
        Erase(listener->FFreeNotifies, this);
        listener->Notification(this, opRemove);
    }
}

void TComponent::FreeNotification(TComponent* AComponent)
{
    if (!AComponent || AComponent == this)
        return;
    // Components of one owner hear of each other's end from it (every browser
    // window's host and browser do): nothing to keep for them.
    if (FOwner && AComponent->FOwner == FOwner)
        return;
    // Both ways: whichever of the two goes first tells the other.
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end())
        FFreeNotifies.push_back(AComponent);
    if (std::find(AComponent->FFreeNotifies.begin(), AComponent->FFreeNotifies.end(), this) ==
        AComponent->FFreeNotifies.end())
        AComponent->FFreeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent)
{
    if (!AComponent)
        return;
    Erase(FFreeNotifies, AComponent);
    Erase(AComponent->FFreeNotifies, this);
}

void TComponent::NotifyOwned(TComponent* Freed)
{
    TOwnedWalk walk{FWalks, 0};
    FWalks = &walk;
    struct TEndWalk
    {
        TComponent& Owner;
        const TOwnedWalk& Walk;
        ~TEndWalk() { Owner.FWalks = Walk.Outer; }
    } end{*this, walk};
    while (walk.Next < FComponents.size())
        FComponents[walk.Next++]->Notification(Freed, opRemove);
}

std::unique_ptr<TComponent> TComponent::TakeComponent(std::size_t Index)
{
    std::unique_ptr<TComponent> taken = std::move(FComponents[Index]);
    FComponents.erase(FComponents.begin() + static_cast<std::ptrdiff_t>(Index));
    for (TOwnedWalk* walk = FWalks; walk; walk = walk->Outer)
        if (Index < walk->Next)
            --walk->Next;
    return taken;
}

void TComponent::InsertComponent(std::unique_ptr<TComponent> Component)
{
    FComponents.push_back(std::move(Component));
}

void TComponent::FreeComponent(TComponent* Component)
{
    auto it = std::find_if(FComponents.begin(), FComponents.end(),
                           [Component](const auto& owned) { return owned.get() == Component; });
    if (it == FComponents.end())
        return;
    // Out of the list before it dies: its destructor may look at its owner.
    std::unique_ptr<TComponent> doomed = TakeComponent(static_cast<std::size_t>(it - FComponents.begin()));
    NotifyOwned(Component);
    doomed->BeforeDestruction();
    doomed.reset();
    Notification(Component, opRemove);
}

void TComponent::DestroyComponents()
{
    while (!FComponents.empty())
    {
        std::unique_ptr<TComponent> doomed = TakeComponent(FComponents.size() - 1);
        TComponent* freed = doomed.get();
        NotifyOwned(freed);
        doomed->BeforeDestruction();
        doomed.reset();
        Notification(freed, opRemove);
    }
}

} // namespace vcl
