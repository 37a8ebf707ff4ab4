// The COM objects the layer hands to the runtime: handlers and options.
#pragma once
#include <windows.h>
#include <unknwn.h>
#include <wrl/client.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "uWVSystem.h"

namespace wv
{

// The count of a COM object that frees itself when the last reference goes.
// The runtime may keep a handler longer than its creator lives, so every object
// we hand it is counted.
class TReferenceCount
{
public:
    ULONG Add() { return ++FCount; }
    template <class Object>
    ULONG Release(Object* Self)
    {
        ULONG remaining = --FCount;
        if (remaining == 0)
            delete Self;
        return remaining;
    }

private:
    std::atomic<ULONG> FCount{1};
};

// IUnknown for one interface.
template <class Interface>
class TComObject : public Interface
{
public:
    TComObject(const TComObject&) = delete;
    TComObject& operator=(const TComObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Riid, void** Object) override
    {
        if (!Object)
            return E_POINTER;
        if (Riid == __uuidof(IUnknown) || Riid == __uuidof(Interface))
        {
            *Object = static_cast<Interface*>(this);
            this->AddRef();
            return S_OK;
        }
        *Object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return FReferences.Add(); }
    ULONG STDMETHODCALLTYPE Release() override { return FReferences.Release(this); }

protected:
    friend class TReferenceCount;
    TComObject() = default;
    virtual ~TComObject() = default;

private:
    TReferenceCount FReferences;
};

// The one place that creates COM objects: the first reference goes straight to
// the ComPtr. Not through Attach: MinGW-w64's WRL adds a reference in Attach,
// Microsoft's does not, and every object would live for ever in one build.
template <class T, class... Args>
Microsoft::WRL::ComPtr<T> MakeComObject(Args&&... args)
{
    Microsoft::WRL::ComPtr<T> result;
    *result.GetAddressOf() = new T(std::forward<Args>(args)...);
    return result;
}

// A completion handler whose Invoke runs a callable, kept in the handler
// itself, at most once (a runtime that completes twice is ignored), and lets
// go of what the callable holds right after. Nothing thrown leaves Invoke.
template <class Interface, class Call, class... Args>
class TCompletionHandler final : public TComObject<Interface>
{
public:
    explicit TCompletionHandler(Call ACall) : FCall(std::move(ACall)) {}

    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override
    {
        try
        {
            if (!FCall)
                return S_OK;
            // Moved out first: the call may release the last reference to this handler.
            Call call = std::move(*FCall);
            FCall.reset();
            call(args...);
        }
        catch (...)
        {
            DebugLine(L"WebView2: an exception left an event handler and was dropped");
        }
        return S_OK;
    }

private:
    std::optional<Call> FCall;
};

// MakeCompletionHandler<Interface, Args...>(callable): the handler of a
// completion with those arguments.
template <class Interface, class... Args, class Call>
Microsoft::WRL::ComPtr<Interface> MakeCompletionHandler(Call ACall)
{
    static_assert(std::is_invocable_v<Call&, Args...>, "the callable takes the completion's arguments");
    return MakeComObject<TCompletionHandler<Interface, Call, Args...>>(std::move(ACall));
}

// How a handler that may outlive its target reaches it: the target cuts the
// link in its destructor, and a late call finds no target instead of a
// dangling pointer.
template <class T>
class TLifeLink
{
public:
    explicit TLifeLink(T* Target) : FTarget(Target) {}
    T* Target() const { return FTarget; }
    void Cut() { FTarget = nullptr; }

private:
    T* FTarget;
};

template <class T>
using TLifeLinkPtr = std::shared_ptr<TLifeLink<T>>;

} // namespace wv
