// The events a browser registers with one of the runtime's objects (its web
// view, its controller); they are removed when their owner goes, so no handler
// of a freed browser stays registered.
#pragma once
#include "WebView2.h"

#include <wrl/client.h>

#include <array>
#include <cstddef>
#include <utility>

namespace wv
{

// One event of a source: its add_ and remove_ methods, side by side.
template <auto AddMethod, auto RemoveMethod>
struct TEvent
{
    static constexpr auto Add = AddMethod;
    static constexpr auto Remove = RemoveMethod;
};

// The source held once and a token per event; what to remove each with is
// fixed when the program is built, so a browser window keeps only the tokens.
template <class Source, class... Events>
class TEventRegistrations
{
public:
    TEventRegistrations() = default;
    TEventRegistrations(const TEventRegistrations&) = delete;
    TEventRegistrations& operator=(const TEventRegistrations&) = delete;
    ~TEventRegistrations() { Remove(); }

    // Adds the events in order, each with its handler (one per event, in the
    // order of Events), and stops at the first the source refuses: its result
    // comes back and Added() names it. The ones added before it stay until Remove.
    template <class... Handlers>
    HRESULT Add(Microsoft::WRL::ComPtr<Source> ASource, Handlers*... AHandlers)
    {
        static_assert(sizeof...(Handlers) == sizeof...(Events), "one handler for each event");
        Remove();
        FSource = std::move(ASource);
        HRESULT result = S_OK;
        static_cast<void>((AddOne<Events>(AHandlers, result) && ...));
        return result;
    }

    // How many events are registered: after a refused Add, the index of the refused one.
    std::size_t Added() const { return FAdded; }

    // Removes every registration now; then this holds none.
    void Remove()
    {
        Microsoft::WRL::ComPtr<Source> source = std::move(FSource);
        const std::size_t added = FAdded;
        FAdded = 0;
        if (!source)
            return;
        for (std::size_t i = 0; i < added; ++i)
            (source.Get()->*RemoveMethods[i])(FTokens[i]);
    }

private:
    using TRemove = HRESULT (STDMETHODCALLTYPE Source::*)(EventRegistrationToken);
    static constexpr TRemove RemoveMethods[] = {Events::Remove...};

    template <class Event, class Handler>
    bool AddOne(Handler* AHandler, HRESULT& Result)
    {
        EventRegistrationToken token{};
        Result = (FSource.Get()->*Event::Add)(AHandler, &token);
        if (FAILED(Result))
            return false;
        FTokens[FAdded++] = token;
        return true;
    }

    std::array<EventRegistrationToken, sizeof...(Events)> FTokens{};
    Microsoft::WRL::ComPtr<Source> FSource;
    unsigned char FAdded = 0;
};

} // namespace wv
