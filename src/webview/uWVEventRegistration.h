// One event handler registered with the runtime; the registration is removed
// when its owner goes, so no handler of a freed browser stays registered.
#pragma once
#include "WebView2.h"

#include <functional>
#include <utility>

namespace wv
{

class TEventRegistration
{
public:
    using TRemove = std::function<void(EventRegistrationToken)>;

    TEventRegistration(TRemove Remove, EventRegistrationToken Token)
        : FRemove(std::move(Remove)), FToken(Token)
    {
    }
    TEventRegistration(const TEventRegistration&) = delete;
    TEventRegistration& operator=(const TEventRegistration&) = delete;
    ~TEventRegistration()
    {
        if (FRemove)
            FRemove(FToken);
    }

private:
    TRemove FRemove;
    EventRegistrationToken FToken;
};

} // namespace wv
