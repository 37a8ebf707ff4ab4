/*
 * Keeps the ownership tree: an owner holds its first component, each component holds its next
 * sibling, and removal relinks that chain. Freeing runs in a fixed order: the component leaves the
 * list, its remaining siblings are told, then its outside listeners, then it is destroyed, and
 * last the owner is told. Links between components of different owners are kept on both sides, so
 * either may go first. Notifications may free further components, so the loops here reread their
 * state after each call.
 */
#include "Classes.h"

#include <algorithm>

namespace vcl
{

TComponent::~TComponent()
{
    // Components still owned go first. NotifyFreed then serves a component that was destroyed
    // without BeforeDestruction; after a normal free its list is already empty and the call does
    // nothing.
    DestroyComponents();
    NotifyFreed();
}

void TComponent::BeforeDestruction()
{
    NotifyFreed();
}

int TComponent::ComponentCount() const
{
    int count = 0;
    for (const TComponent* c = FFirstComponent.get(); c; c = c->FNextComponent.get())
        ++count;
    return count;
}

TComponent* TComponent::Components(int Index) const
{
    TComponent* c = Index < 0 ? nullptr : FFirstComponent.get();
    for (; c && Index > 0; --Index)
        c = c->FNextComponent.get();
    return c;
}

void TComponent::NotifyFreed()
{
    // Taken from the list one at a time: a listener freed by another's
    // Notification takes itself off the list as it goes.
    while (FFreeNotifies)
    {
        TComponent* listener = FFreeNotifies->front();
        // Both sides forget each other before the listener is told, so neither keeps a pointer to
        // a freed component. Erasing the last entry also resets the list, which is why the loop
        // tests the pointer.
        EraseFreeNotify(listener);
        listener->EraseFreeNotify(this);
        listener->Notification(this, opRemove);
    }
}

void TComponent::AddFreeNotify(TComponent* AComponent)
{
    if (!FFreeNotifies)
        FFreeNotifies = std::make_unique<std::vector<TComponent*>>();
    // Asking twice leaves one entry, so one removal is enough to undo it.
    if (std::find(FFreeNotifies->begin(), FFreeNotifies->end(), AComponent) == FFreeNotifies->end())
        FFreeNotifies->push_back(AComponent);
}

void TComponent::EraseFreeNotify(TComponent* AComponent)
{
    if (!FFreeNotifies)
        return;
    std::vector<TComponent*>& list = *FFreeNotifies;
    list.erase(std::remove(list.begin(), list.end(), AComponent), list.end());
    if (list.empty())
        FFreeNotifies.reset();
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
    AddFreeNotify(AComponent);
    AComponent->AddFreeNotify(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent)
{
    if (!AComponent)
        return;
    EraseFreeNotify(AComponent);
    AComponent->EraseFreeNotify(this);
}

void TComponent::NotifyOwned(TComponent* Freed)
{
    TOwnedWalk walk{FWalks, FFirstComponent.get()};
    FWalks = &walk;
    struct TEndWalk
    {
        TComponent& Owner;
        TOwnedWalk* Outer;
        // Runs on an exception too, so FWalks is not left pointing at a walk whose stack frame has
        // gone.
        ~TEndWalk() { Owner.FWalks = Outer; }
    } end{*this, walk.Outer};
    while (TComponent* told = walk.Next)
    {
        // Next moves on before the call, as the component told may be freed during it. With A, B,
        // C, if A's Notification frees B, TakeComponent moves Next from B to C, and the walk goes
        // on there.
        walk.Next = told->FNextComponent.get();
        told->Notification(Freed, opRemove);
    }
}

std::unique_ptr<TComponent>& TComponent::LinkTo(const TComponent* Component)
{
    // Walks the links rather than the components, so the first one needs no special case and the
    // caller can replace what the link holds. Passing null gives the empty link at the end, where
    // InsertComponent appends.
    std::unique_ptr<TComponent>* link = &FFirstComponent;
    while (*link && link->get() != Component)
        link = &(*link)->FNextComponent;
    return *link;
}

TComponent* TComponent::LastComponent() const
{
    TComponent* last = FFirstComponent.get();
    while (last && last->FNextComponent)
        last = last->FNextComponent.get();
    return last;
}

std::unique_ptr<TComponent> TComponent::TakeComponent(TComponent* Component)
{
    std::unique_ptr<TComponent>& link = LinkTo(Component);
    if (!link)
        return nullptr;
    std::unique_ptr<TComponent> taken = std::move(link);
    // The rest of the chain passes to the link that held the component. Left inside it, the later
    // siblings would be destroyed along with it.
    link = std::move(taken->FNextComponent);
    for (TOwnedWalk* walk = FWalks; walk; walk = walk->Outer)
        if (walk->Next == Component)
            walk->Next = link.get();
    return taken;
}

void TComponent::InsertComponent(std::unique_ptr<TComponent> Component)
{
    LinkTo(nullptr) = std::move(Component);
}

void TComponent::FreeComponent(TComponent* Component)
{
    // Out of the list before it dies: its destructor may look at its owner.
    std::unique_ptr<TComponent> doomed = Component ? TakeComponent(Component) : nullptr;
    if (!doomed)
        return;
    NotifyOwned(Component);
    doomed->BeforeDestruction();
    doomed.reset();
    // The object is already gone here, so an override may compare this pointer but must not look
    // through it.
    Notification(Component, opRemove);
}

void TComponent::DestroyComponents()
{
    // The last component is looked up afresh each time, because a Notification may have freed or
    // added some. When this runs from ~TComponent, the owner's own override of Notification is no
    // longer reached.
    while (TComponent* newest = LastComponent())
    {
        std::unique_ptr<TComponent> doomed = TakeComponent(newest);
        NotifyOwned(newest);
        doomed->BeforeDestruction();
        doomed.reset();
        Notification(newest, opRemove);
    }
}

} // namespace vcl
