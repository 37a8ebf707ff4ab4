// The double's COM plumbing: reference-counted objects behind C-style
// vtables, counted references, and the counters tests read back.
#pragma once
#include "WebView2Abi.h"

#include <atomic>
#include <new>
#include <string_view>
#include <utility>

namespace wv2fake
{

// One per object of the double and per reference held on a host's handler,
// so a test can see everything drop back to zero once the host lets go.
class LiveToken
{
public:
    LiveToken() noexcept;
    LiveToken(const LiveToken&) noexcept;
    LiveToken& operator=(const LiveToken&) noexcept { return *this; }
    ~LiveToken();
};
long LiveCount() noexcept;

// One per environment or controller request whose completion is still due.
class PendingToken
{
public:
    PendingToken() noexcept;
    PendingToken(const PendingToken&) = delete;
    PendingToken& operator=(const PendingToken&) = delete;
    ~PendingToken();
};
int PendingCount() noexcept;

// A counted reference on anything reached through a C-style vtable.
template <class T>
class Ref
{
public:
    Ref() = default;
    explicit Ref(T* object) noexcept : FObject(object)
    {
        if (FObject)
            FObject->lpVtbl->AddRef(FObject);
    }
    static Ref Adopt(T* object) noexcept
    {
        Ref ref;
        ref.FObject = object;
        return ref;
    }
    Ref(const Ref& other) noexcept : Ref(other.FObject) {}
    Ref(Ref&& other) noexcept : FObject(std::exchange(other.FObject, nullptr)) {}
    Ref& operator=(Ref other) noexcept
    {
        std::swap(FObject, other.FObject);
        return *this;
    }
    ~Ref()
    {
        if (FObject)
            FObject->lpVtbl->Release(FObject);
    }

    T* get() const noexcept { return FObject; }
    T* operator->() const noexcept { return FObject; }
    explicit operator bool() const noexcept { return FObject != nullptr; }
    // Hands the reference to an [out] parameter.
    T* Detach() noexcept { return std::exchange(FObject, nullptr); }

private:
    T* FObject = nullptr;
};

// A reference the double holds on one of the host's objects; counted as live.
template <class T>
class HostRef
{
public:
    explicit HostRef(T* object) noexcept : FRef(object) {}
    T* get() const noexcept { return FRef.get(); }

private:
    Ref<T> FRef;
    LiveToken FLive;
};

template <class Derived>
struct UnknownSlots;

// An object of the double seen by the host through `Interface`. Derived
// classes hand their vtable in; the IUnknown slots come from UnknownSlots.
template <class Derived, class Interface>
class ComObject : public Interface
{
public:
    using InterfaceType = Interface;

    static Derived* From(Interface* object) noexcept { return static_cast<Derived*>(object); }
    Interface* AsInterface() noexcept { return this; }

    ULONG AddRefObject() noexcept { return ++FRefs; }
    ULONG ReleaseObject() noexcept
    {
        const ULONG left = --FRefs;
        if (left == 0)
            delete static_cast<Derived*>(this);
        return left;
    }

protected:
    explicit ComObject(const typename Interface::Vtbl* vtbl) noexcept { this->lpVtbl = vtbl; }
    ~ComObject() = default;

private:
    std::atomic<ULONG> FRefs{1};
    LiveToken FLive;
};

template <class Derived>
struct UnknownSlots
{
    using Interface = typename Derived::InterfaceType;

    static HRESULT STDMETHODCALLTYPE QueryInterface(Interface* self, REFIID riid, void** object)
    {
        if (!object)
            return E_POINTER;
        if (IsEqualGUID(riid, wv2::IID_Unknown) || IsEqualGUID(riid, Interface::iid))
        {
            Derived::From(self)->AddRefObject();
            *object = self;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    static ULONG STDMETHODCALLTYPE AddRef(Interface* self) { return Derived::From(self)->AddRefObject(); }
    static ULONG STDMETHODCALLTYPE Release(Interface* self) { return Derived::From(self)->ReleaseObject(); }
};

// A new object of the double, owned by the returned reference.
template <class T, class... Args>
Ref<T> MakeObject(Args&&... args)
{
    return Ref<T>::Adopt(new T(std::forward<Args>(args)...));
}

// A vtable slot that forwards to a member function; nothing thrown gets past
// it into the host.
template <auto Method>
struct Forward;

template <class C, class... A, HRESULT (C::*Method)(A...)>
struct Forward<Method>
{
    static HRESULT STDMETHODCALLTYPE Call(typename C::InterfaceType* self, A... args) noexcept
    {
        try
        {
            return (C::From(self)->*Method)(args...);
        }
        catch (const std::bad_alloc&)
        {
            return E_OUTOFMEMORY;
        }
        catch (...)
        {
            return E_UNEXPECTED;
        }
    }
};

template <auto Method>
inline constexpr auto Forwarded = &Forward<Method>::Call;

// A slot the double does not support. Its parameter list is deduced from the
// slot it fills, so the callee pops exactly what the caller pushed.
template <class Self, class... A>
HRESULT STDMETHODCALLTYPE NotImplemented(Self*, A...)
{
    return E_NOTIMPL;
}

// HRESULT_FROM_WIN32(ERROR_INVALID_STATE): what a closed view answers, one
// whose browser process is gone, and a controller request still pending when
// that process ended, in its completion.
inline constexpr HRESULT kClosed = static_cast<HRESULT>(0x8007139F);
// RPC_E_DISCONNECTED, "the object invoked has disconnected from its clients":
// what a COM caller meets once the server's process is gone. An environment
// whose browser process ended answers it to CreateCoreWebView2Controller, at
// once.
inline constexpr HRESULT kBrowserGone = static_cast<HRESULT>(0x80010108);

// A copy for an [out] LPWSTR*, which the caller frees with CoTaskMemFree.
HRESULT CopyToCaller(std::wstring_view text, LPWSTR* out);

} // namespace wv2fake
