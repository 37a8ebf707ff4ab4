// The handler's side of an event table (uWVEventRegistration.h): one COM
// object takes every call the runtime makes to its owner (a browser), each
// call through a base of its own, a slot, whose Invoke passes it on to the
// object's Invoked for that call. The calls are the rows of the table and the
// completions that are no events. Nothing here names a row: the slots, their
// interfaces and the answers to QueryInterface follow from the table.
#pragma once
#include "WebView2.h"

#include "uWVSystem.h"

#include <wrl/client.h>

#include <cstddef>
#include <utility>

namespace wv
{

// What an interface's Invoke takes.
template <class Method>
struct TInvokeMethod;
template <class Interface, class... Args>
struct TInvokeMethod<HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)>
{
    using Signature = void(Args...);
};

// Row `AIndex` of a table as a call of the handler.
template <class ATable, std::size_t AIndex>
struct TTableRow
{
    using Row = typename ATable::template Row<AIndex>;
    using Interface = typename Row::Interface;
};

// The base of the handler for one call (a completion, or a row of the
// table): its Invoke passes the call on to the handler's Invoked for `Call`,
// which the handler overloads for each completion and for the rows. An interface that serves two rows is a
// base twice, once per row, each with an Invoke of its own.
template <class Handler, class Call,
          class Signature = typename TInvokeMethod<decltype(&Call::Interface::Invoke)>::Signature>
class TInvokeSlot;

template <class Handler, class Call, class... Args>
class TInvokeSlot<Handler, Call, void(Args...)> : public Call::Interface
{
public:
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override
    {
        // The call may free the handler's owner, and with it every reference but the runtime's.
        Microsoft::WRL::ComPtr<typename Call::Interface> hold(this);
        try
        {
            static_cast<Handler*>(this)->Invoked(Call{}, args...);
        }
        catch (...)
        {
            DebugLine(L"WebView2: an exception left an event handler and was dropped");
        }
        return S_OK;
    }
};

// A slot for each of `Calls`, then one for each row of `Table`, in that order:
// the first call's interface is the object's IUnknown.
template <class Handler, class Table, class RowIndices, class... Calls>
class TInvokeSlotsOf;

template <class Handler, class Table, std::size_t... RowIndex, class... Calls>
class TInvokeSlotsOf<Handler, Table, std::index_sequence<RowIndex...>, Calls...>
    : public TInvokeSlot<Handler, Calls>..., public TInvokeSlot<Handler, TTableRow<Table, RowIndex>>...
{
public:
    // The interface pointer of one call, the one to hand to the runtime for it.
    template <class Call>
    typename Call::Interface* For()
    {
        return static_cast<TInvokeSlot<Handler, Call>*>(this);
    }
    template <std::size_t Index>
    typename Table::template Row<Index>::Interface* ForRow()
    {
        return For<TTableRow<Table, Index>>();
    }

protected:
    // The slot a query for `Riid` gets, or null. An interface served twice
    // (navigation of the document and of frames, focus got and lost) answers
    // with its first row's slot: a query names an interface, not an event,
    // and either slot is a true answer for it. The runtime raises each event
    // through the pointer registered for it (ForRow), so this answer never
    // decides which event runs.
    void* Find(REFIID Riid)
    {
        void* found = nullptr;
        static_cast<void>((Answer<Calls>(Riid, found) || ...) ||
                          (Answer<TTableRow<Table, RowIndex>>(Riid, found) || ...));
        return found;
    }

private:
    template <class Call>
    bool Answer(REFIID Riid, void*& Found)
    {
        if (Riid != __uuidof(typename Call::Interface))
            return false;
        Found = For<Call>();
        return true;
    }
};

template <class Handler, class Table, class... Calls>
using TInvokeSlots = TInvokeSlotsOf<Handler, Table, std::make_index_sequence<Table::Size>, Calls...>;

} // namespace wv
