// The events a browser registers with the runtime's objects (its web view, its
// controller), declared as rows of a table; they are removed when their owner
// goes, so no handler of a freed browser stays registered.
#pragma once
#include "WebView2.h"

#include <wrl/client.h>

#include <array>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

namespace wv
{

// An event's name as a row spells it: text kept in the row's type, so that the
// name sits in the same line as the methods it names.
template <std::size_t N>
struct TEventName
{
    consteval TEventName(const wchar_t (&AText)[N])
    {
        for (std::size_t i = 0; i < N; ++i)
            Text[i] = AText[i];
    }
    wchar_t Text[N]{};
};

// What a source's add_ and remove_ methods take: the source, and the interface
// a handler of that event implements.
template <class Method>
struct TAddMethod;
template <class ASource, class AInterface>
struct TAddMethod<HRESULT (STDMETHODCALLTYPE ASource::*)(AInterface*, EventRegistrationToken*)>
{
    using Source = ASource;
    using Interface = AInterface;
};
template <class Method>
struct TRemoveMethod;
template <class ASource>
struct TRemoveMethod<HRESULT (STDMETHODCALLTYPE ASource::*)(EventRegistrationToken)>
{
    using Source = ASource;
};

// One event: the interface the runtime raises it through, its source's add_
// and remove_ methods, its name for messages, and what it raises on our side
// (a pointer to the event member it is passed on to). A row whose methods
// belong to different sources, or whose add_ takes another interface, does
// not compile. Two rows that share an interface differ only in their methods,
// names and events: a mix-up of those compiles, and only raising each event
// shows it.
template <class AInterface, auto AddMethod, auto RemoveMethod, TEventName AName, auto ARaises>
struct TEventRow
{
    using Interface = AInterface;
    using Source = typename TAddMethod<decltype(AddMethod)>::Source;
    static constexpr auto Add = AddMethod;
    static constexpr auto Remove = RemoveMethod;
    static constexpr const wchar_t* Name = AName.Text;
    static constexpr auto Raises = ARaises;

    static_assert(std::is_same_v<typename TAddMethod<decltype(AddMethod)>::Interface, AInterface>,
                  "the row's interface is the one its add_ method takes");
    static_assert(std::is_same_v<typename TRemoveMethod<decltype(RemoveMethod)>::Source, Source>,
                  "the row's add_ and remove_ methods belong to one source");
};

// The rows of a table, in the order their events are added.
template <class... Rows>
struct TEventTable
{
    // The rows' names in their order, for the message about one that could not be added.
    static constexpr const wchar_t* Names[] = {Rows::Name...};
};

// The sources held once each and a token per row; what to remove each with is
// fixed in its row when the program is built, so a browser window keeps only
// the tokens.
template <class Table, class... Sources>
class TEventRegistrations;

template <class... Rows, class... Sources>
class TEventRegistrations<TEventTable<Rows...>, Sources...>
{
public:
    TEventRegistrations() = default;
    TEventRegistrations(const TEventRegistrations&) = delete;
    TEventRegistrations& operator=(const TEventRegistrations&) = delete;
    ~TEventRegistrations() { Remove(); }

    // Adds the rows' events in order, each with the interface that
    // `AHandler.For<Row>()` gives for its row, and stops at the first a source
    // refuses: its result comes back and Added() says which row it was. The
    // ones added before it stay until Remove.
    template <class Handler>
    HRESULT Add(Handler& AHandler, Microsoft::WRL::ComPtr<Sources>... ASources)
    {
        Remove();
        FSources = std::tuple<Microsoft::WRL::ComPtr<Sources>...>(std::move(ASources)...);
        HRESULT result = S_OK;
        static_cast<void>((AddOne<Rows>(AHandler.template For<Rows>(), result) && ...));
        return result;
    }

    // How many events are registered: after a refused Add, the index of the refused row.
    std::size_t Added() const { return FAdded; }

    // Removes every registration now; then this holds none.
    void Remove()
    {
        std::tuple<Microsoft::WRL::ComPtr<Sources>...> sources = std::move(FSources);
        const std::size_t added = std::exchange(FAdded, 0);
        RemoveFirst(sources, added, std::index_sequence_for<Rows...>{});
    }

private:
    template <class Row>
    typename Row::Source* SourceOf(const std::tuple<Microsoft::WRL::ComPtr<Sources>...>& FromSources) const
    {
        return std::get<Microsoft::WRL::ComPtr<typename Row::Source>>(FromSources).Get();
    }

    template <class Row>
    bool AddOne(typename Row::Interface* AHandler, HRESULT& Result)
    {
        EventRegistrationToken token{};
        typename Row::Source* source = SourceOf<Row>(FSources);
        Result = source ? (source->*Row::Add)(AHandler, &token) : E_POINTER;
        if (FAILED(Result))
            return false;
        FTokens[FAdded++] = token;
        return true;
    }

    template <std::size_t... Index>
    void RemoveFirst(const std::tuple<Microsoft::WRL::ComPtr<Sources>...>& FromSources, std::size_t Count,
                     std::index_sequence<Index...>)
    {
        static_cast<void>(((Index < Count ? RemoveOne<Rows>(FromSources, FTokens[Index]) : void()), ...));
    }

    template <class Row>
    void RemoveOne(const std::tuple<Microsoft::WRL::ComPtr<Sources>...>& FromSources,
                   EventRegistrationToken Token)
    {
        (SourceOf<Row>(FromSources)->*Row::Remove)(Token);
    }

    std::array<EventRegistrationToken, sizeof...(Rows)> FTokens{};
    std::tuple<Microsoft::WRL::ComPtr<Sources>...> FSources;
    unsigned char FAdded = 0;
};

} // namespace wv
