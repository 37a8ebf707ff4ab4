// The events a browser registers with the runtime's objects (its web view, its
// controller), declared as rows of a table; they are removed when their owner
// goes, so no handler of a freed browser stays registered.
#pragma once
#include "WebView2.h"

#include <wrl/client.h>

#include <array>
#include <bit>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

namespace wv
{

// An event's name as a row spells it: text kept in the row's type, so that the
// name sits in the same line as the methods it names. A template argument is
// made when the program is built anyway: the constructor needs only to be
// constexpr (MSVC's consteval has had bugs in conversions like this one).
template <std::size_t N>
struct TEventName
{
    constexpr TEventName(const wchar_t (&AText)[N])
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
// and remove_ methods, its name for messages, what it raises on our side (a
// pointer to the event member it is passed on to) and, where the receiver
// keeps something of the event for itself, the member function that does so
// before the event is passed on (none by default). A row whose methods
// belong to different sources, or whose add_ takes another interface, does
// not compile. Two rows that share an interface differ only in their methods,
// names and events: a mix-up of those compiles, and only raising each event
// shows it.
template <class AInterface, auto AddMethod, auto RemoveMethod, TEventName AName, auto ARaises,
          auto AKeeps = nullptr>
struct TEventRow
{
    using Interface = AInterface;
    using Source = typename TAddMethod<decltype(AddMethod)>::Source;
    static constexpr auto Add = AddMethod;
    static constexpr auto Remove = RemoveMethod;
    static constexpr const wchar_t* Name = AName.Text;
    static constexpr auto Raises = ARaises;
    static constexpr auto Keeps = AKeeps;
    static constexpr bool KeepsAnything = !std::is_null_pointer_v<decltype(AKeeps)>;

    static_assert(std::is_same_v<typename TAddMethod<decltype(AddMethod)>::Interface, AInterface>,
                  "the row's interface is the one its add_ method takes");
    static_assert(std::is_same_v<typename TRemoveMethod<decltype(RemoveMethod)>::Source, Source>,
                  "the row's add_ and remove_ methods belong to one source");
};

// The rows of a table, in the order their events are added. A table is best
// declared as a class of its own that derives from this: what is named after
// it (the handler's interfaces, in the program's type information) then
// carries its short name rather than every row.
template <class... Rows>
struct TEventTable
{
    static constexpr std::size_t Size = sizeof...(Rows);
    template <std::size_t Index>
    using Row = std::tuple_element_t<Index, std::tuple<Rows...>>;
    // The rows' names in their order, for the message about one that could not be added.
    static constexpr const wchar_t* Names[] = {Rows::Name...};
};

// The sources held once each and a token per row of `Table`; what to remove
// each with is fixed in its row when the program is built, so a browser
// window keeps only the tokens. The sources are the only references their
// owner keeps to them (a browser's web view and controller): it reaches them
// through Source.
template <class Table, class... Sources>
class TEventRegistrations
{
public:
    TEventRegistrations() = default;
    TEventRegistrations(const TEventRegistrations&) = delete;
    TEventRegistrations& operator=(const TEventRegistrations&) = delete;
    ~TEventRegistrations() { Remove(); }

    // Keeps `ASource` as the source of its rows' events until Remove, in
    // place of the one before (set it before Add).
    template <class Source>
    void Hold(Microsoft::WRL::ComPtr<Source> ASource)
    {
        std::get<Microsoft::WRL::ComPtr<Source>>(FSources) = std::move(ASource);
    }
    template <class Source>
    Source* Get() const
    {
        return std::get<Microsoft::WRL::ComPtr<Source>>(FSources).Get();
    }

    // Adds the rows' events to the sources held, in order, each with the
    // interface that `AHandler.ForRow<Index>()` gives for its row, and stops
    // at the first a source refuses (or a source missing): its result comes
    // back and Added() says which row it was. The ones added before it stay
    // until Remove.
    template <class Handler>
    HRESULT Add(Handler& AHandler)
    {
        RemoveRows(FSources, std::exchange(FAdded, 0), std::make_index_sequence<Table::Size>{});
        return AddRows(AHandler, std::make_index_sequence<Table::Size>{});
    }

    // How many events are registered: after a refused Add, the index of the refused row.
    std::size_t Added() const { return FAdded; }

    // Removes every registration now and lets go of the sources; then this holds none.
    void Remove()
    {
        const TSources sources = std::move(FSources);
        const std::size_t added = std::exchange(FAdded, 0);
        RemoveRows(sources, added, std::make_index_sequence<Table::Size>{});
    }

private:
    using TSources = std::tuple<Microsoft::WRL::ComPtr<Sources>...>;
    template <std::size_t Index>
    using TRow = typename Table::template Row<Index>;

    template <std::size_t Index>
    static typename TRow<Index>::Source* SourceOf(const TSources& FromSources)
    {
        return std::get<Microsoft::WRL::ComPtr<typename TRow<Index>::Source>>(FromSources).Get();
    }

    template <class Handler, std::size_t... Index>
    HRESULT AddRows(Handler& AHandler, std::index_sequence<Index...>)
    {
        HRESULT result = S_OK;
        static_cast<void>((AddRow<Index>(AHandler.template ForRow<Index>(), result) && ...));
        return result;
    }

    template <std::size_t Index>
    bool AddRow(typename TRow<Index>::Interface* AHandler, HRESULT& Result)
    {
        EventRegistrationToken token{};
        typename TRow<Index>::Source* source = SourceOf<Index>(FSources);
        Result = source ? (source->*TRow<Index>::Add)(AHandler, &token) : E_POINTER;
        if (FAILED(Result))
            return false;
        FTokens[FAdded++] = std::bit_cast<TKeptToken>(token);
        return true;
    }

    template <std::size_t... Index>
    void RemoveRows(const TSources& FromSources, std::size_t Count, std::index_sequence<Index...>)
    {
        static_cast<void>(((Index < Count ? (SourceOf<Index>(FromSources)->*TRow<Index>::Remove)(
                                                std::bit_cast<EventRegistrationToken>(FTokens[Index]))
                                          : S_OK),
                           ...));
    }

    // A token as bytes: kept as the runtime's struct, its 64-bit value would
    // align the whole browser to eight bytes, and its padding would cost
    // every browser eight bytes, which the benchmark's memory per window
    // counts.
    using TKeptToken = std::array<unsigned char, sizeof(EventRegistrationToken)>;
    std::array<TKeptToken, Table::Size> FTokens{};
    TSources FSources;
    unsigned char FAdded = 0;
};

} // namespace wv
