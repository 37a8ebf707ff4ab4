// Component ownership, the base of everything the forms are made of: an owner
// frees the components it owns, newest first, as the forms' designer expects.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vcl
{

class TObject
{
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

// An event: a handler and the one object it runs on, two words like the
// designer's method pointers, copied as they are and never allocating (every
// browser window has a dozen). It takes a callable that fits in one pointer
// and copies as plain bytes: a handler bound with Bind below, or a lambda that
// captures one pointer. Anything larger is refused when the program is built.
// A call posted for later (Controls.h) is the same with room for two words:
// its object and one argument.
template <class Signature, std::size_t Words = 1>
class TMethod;

template <std::size_t Words, class... Args>
class TMethod<void(Args...), Words>
{
public:
    TMethod() = default;
    TMethod(std::nullptr_t) {}
    template <class Call, class = std::enable_if_t<!std::is_same_v<std::decay_t<Call>, TMethod> &&
                                                   std::is_invocable_v<const Call&, Args...>>>
    TMethod(Call ACall) : FCode(&Run<Call>)
    {
        static_assert(sizeof(Call) <= sizeof(FData) && alignof(Call) <= alignof(void*),
                      "an event holds one pointer, a posted call two: capture no more");
        static_assert(std::is_trivially_copyable_v<Call> && std::is_trivially_destructible_v<Call>,
                      "an event is copied as plain bytes");
        ::new (static_cast<void*>(FData)) Call(ACall);
    }

    explicit operator bool() const { return FCode != nullptr; }
    void operator()(Args... args) const { FCode(FData, std::forward<Args>(args)...); }

private:
    template <class Call>
    static void Run(const unsigned char* Data, Args... args)
    {
        (*std::launder(reinterpret_cast<const Call*>(Data)))(std::forward<Args>(args)...);
    }

    alignas(void*) unsigned char FData[Words * sizeof(void*)] = {};
    void (*FCode)(const unsigned char*, Args...) = nullptr;
};

using TNotifyEvent = TMethod<void(TObject* Sender)>;

// Text of the program's forms: a component's name, a window class name, a
// property's text. Either the program's own static text, held by pointer (a
// layout's names and values, a start page: no copy), or a copy of text made
// while the program runs. A constant wchar_t array is held by pointer: a
// string literal, a layout table's text, a constant at namespace scope. A
// constant array on the stack is too, as the compiler cannot tell it from one
// that lasts: only text that lasts as long as the program may be passed so.
// A std::wstring and a mutable buffer (filled while the program runs) are
// copied, the buffer up to its first null or its end; a copy of a text made
// at run time has its own block.
//
// One word either way, as every component keeps one (its name) and every
// browser window seven: a wchar_t takes two bytes, so the text's address is
// even, and its lowest bit says whether the text is a copy held here (one
// block of the heap, the characters and their null). A std::wstring is 24
// bytes here and puts more than seven characters in a block of its own: as
// std::wstring the three property texts alone would cost every browser window
// 60 bytes more and two blocks (its start page and its browser's designed
// version), which the benchmark's memory per window counts.
class TText
{
public:
    constexpr TText() = default;
    template <std::size_t N>
    constexpr TText(const wchar_t (&Text)[N]) : FText(Text)
    {
    }
    template <std::size_t N>
    TText(wchar_t (&Text)[N]) : FText(Copy(UpToNull(std::wstring_view(Text, N))))
    {
    }
    TText(const std::wstring& Text) : FText(Copy(Text)) {}
    TText(const TText& Other) : FText(Other.IsCopy() ? Copy(Other.View()) : Other.FText) {}
    TText(TText&& Other) noexcept : FText(std::exchange(Other.FText, L"")) {}
    TText& operator=(const TText& Other)
    {
        if (this != &Other)
            *this = TText(Other);
        return *this;
    }
    TText& operator=(TText&& Other) noexcept
    {
        if (this != &Other)
        {
            Free();
            FText = std::exchange(Other.FText, L"");
        }
        return *this;
    }
    ~TText() { Free(); }

    const wchar_t* c_str() const
    {
        return reinterpret_cast<const wchar_t*>(reinterpret_cast<std::uintptr_t>(FText) & ~CopyMark);
    }
    std::wstring_view View() const { return c_str(); }
    bool empty() const { return *c_str() == L'\0'; }

private:
    static_assert(alignof(wchar_t) >= 2, "the lowest bit of a text's address is free");
    static constexpr std::uintptr_t CopyMark = 1;

    static std::wstring_view UpToNull(std::wstring_view Buffer)
    {
        return Buffer.substr(0, Buffer.find(L'\0'));
    }
    static const wchar_t* Copy(std::wstring_view Text)
    {
        if (Text.empty())
            return L"";
        auto copy = std::make_unique<wchar_t[]>(Text.size() + 1);
        Text.copy(copy.get(), Text.size());
        return reinterpret_cast<const wchar_t*>(reinterpret_cast<std::uintptr_t>(copy.release()) | CopyMark);
    }
    bool IsCopy() const { return reinterpret_cast<std::uintptr_t>(FText) & CopyMark; }
    void Free()
    {
        if (IsCopy())
        {
            // Back in the owner type it was made by, which frees it.
            const std::unique_ptr<wchar_t[]> copy(const_cast<wchar_t*>(c_str()));
        }
        FText = L"";
    }

    // The text's address, with CopyMark set for a copy held here: never read
    // through as it is.
    const wchar_t* FText = L"";
};

// What a component hears of another: only that it is being freed.
enum TOperation
{
    opRemove
};

class TComponent : public TObject
{
public:
    explicit TComponent(TComponent* AOwner) : FOwner(AOwner) {}
    ~TComponent() override;

    TComponent* Owner() const { return FOwner; }
    int ComponentCount() const;
    // The owned component at `Index`, in the order they were made; none out of range.
    TComponent* Components(int Index) const;

    std::wstring_view Name() const { return FName.View(); }
    void SetName(TText Value) { FName = std::move(Value); }

    // Frees an owned component now; a component that is not owned here is left alone.
    void FreeComponent(TComponent* Component);
    void DestroyComponents();

    // Runs once the component is constructed and owned; forms show themselves here.
    virtual void AfterConstruction() {}
    // Runs when its owner frees the component, just before the destructor,
    // while the whole object still exists: whoever asked to hear of its end
    // hears it now, before the component lets go of what it holds.
    virtual void BeforeDestruction();

    // Asks to be told (Notification with opRemove) when `AComponent` is freed,
    // so a reference to a component owned elsewhere never dangles. Components
    // of one owner need not ask: they hear of each other's end from it.
    void FreeNotification(TComponent* AComponent);
    void RemoveFreeNotification(TComponent* AComponent);

protected:
    // An owner hears of every component it frees, its other components just
    // before it goes; any other component after FreeNotification.
    virtual void Notification(TComponent* /*AComponent*/, TOperation /*Operation*/) {}

private:
    template <class T, class... Args>
    friend T* Create(TComponent& AOwner, Args&&... args);
    void InsertComponent(std::unique_ptr<TComponent> Component);

    void NotifyFreed();
    // Tells the components still owned here that `Freed` is going.
    void NotifyOwned(TComponent* Freed);
    // Takes an owned component out of the list, keeping the walks of NotifyOwned in step.
    std::unique_ptr<TComponent> TakeComponent(TComponent* Component);
    // The link that holds `Component` (the first link, or a sibling's next),
    // or the empty link at the end when it is not owned here.
    std::unique_ptr<TComponent>& LinkTo(const TComponent* Component);
    TComponent* LastComponent() const;
    void AddFreeNotify(TComponent* AComponent);
    void EraseFreeNotify(TComponent* AComponent);

    // A walk of NotifyOwned over the owned components, on its stack: the next
    // one to tell. A Notification may free components of this owner, and
    // their removal moves the walks on, so none is told after it is freed
    // and none is left out; walks nest when a Notification frees another.
    // (A Notification must not free the owner itself.)
    struct TOwnedWalk
    {
        TOwnedWalk* Outer;
        TComponent* Next;
    };

    TComponent* FOwner;
    TText FName;
    // The components owned here, in the order they were made, as a list
    // through the components themselves: the owner holds the first, each
    // holds the next. Two words a component and no block of the heap, where
    // a list of its own cost every component three words and every owner a
    // block (every browser window owns two components, and the application
    // all windows): 12 bytes and a block less a browser window, which the
    // benchmark's memory per window counts.
    std::unique_ptr<TComponent> FFirstComponent;
    std::unique_ptr<TComponent> FNextComponent;
    // Who asked to hear of this one's end, and whom this one asked: made on
    // first use, gone again when empty. Few components ever ask (components
    // of one owner need not), and an empty list would cost every one three
    // words.
    std::unique_ptr<std::vector<TComponent*>> FFreeNotifies;
    TOwnedWalk* FWalks = nullptr;
};

// Creates a component that `AOwner` owns and frees; the pointer stays valid
// until the owner frees it.
template <class T, class... Args>
T* Create(TComponent& AOwner, Args&&... args)
{
    auto component = std::make_unique<T>(&AOwner, std::forward<Args>(args)...);
    T* result = component.get();
    AOwner.InsertComponent(std::move(component));
    result->AfterConstruction();
    return result;
}

template <class Method>
struct TMethodTraits;
template <class Obj, class... Args>
struct TMethodTraits<void (Obj::*)(Args...)>
{
    using Event = TMethod<void(Args...)>;
};

// Binds a handler method of `Object` to an event of the matching signature.
template <auto Handler, class Obj>
typename TMethodTraits<decltype(Handler)>::Event Bind(Obj* Object)
{
    return [Object](auto&&... args) { (Object->*Handler)(std::forward<decltype(args)>(args)...); };
}

} // namespace vcl
