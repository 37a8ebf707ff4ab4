// Calls that must reach the program later, from the message loop, rather than
// from inside the call that caused them (a box opened inside a runtime
// callback would stall every later callback of the runtime), for a component
// that has no window of its own to post them to (a browser). Its window costs
// nothing until the first call: most browsers never need one.
#pragma once
#include "Controls.h"

#include <string>

namespace wv
{

// A window of no size that only runs the calls posted to it (PostCall in
// Controls.h); calls still queued go with it.
class TMessageQueue : public vcl::TWinControl
{
public:
    TMessageQueue() : TWinControl(nullptr) {}

    // Makes the window if there is none yet and posts `Call` to it; false
    // when either cannot be done.
    bool Post(vcl::TPostedCall Call);

protected:
    void CreateParams(vcl::TCreateParams& Params) override;
    // Whoever posts hears of it from Post; the user is told nothing here.
    void CreationFailed(std::wstring Reason) override;
};

} // namespace wv
