// The plain message box: modal, the text with one OK button and no icon,
// titled with the application's title, centred on the screen.
#pragma once
#include <string>

namespace vcl
{

void ShowMessage(const std::wstring& Msg);

} // namespace vcl
