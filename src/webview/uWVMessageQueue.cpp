/*
 * Posts calls through a window made on first use, which the overridden creation parameters turn
 * into a message-only one.
 */
#include "uWVMessageQueue.h"

#include "uWVSystem.h"

namespace wv
{

bool TMessageQueue::Post(vcl::TPostedCall Call)
{
    Handle();
    return PostCall(Call);
}

void TMessageQueue::CreateParams(vcl::TCreateParams& Params)
{
    vcl::TWinControl::CreateParams(Params);
    Params.WindowClass = L"TWVMessageQueue";
    Params.Style = 0;
    // A message-only window is never shown and gets no broadcasts.
    Params.WndParent = HWND_MESSAGE;
}

void TMessageQueue::CreationFailed(std::wstring Reason)
{
    DebugLine(L"WebView2: " + Reason);
}

} // namespace wv
