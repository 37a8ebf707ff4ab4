// What the program knows of its own process.
#pragma once
#include <string>

namespace vcl
{

// The full path of the running executable; empty if the system cannot say.
std::wstring ExecutablePath();

// The system's text for an error code, without its closing full stop; empty
// where the system has none.
std::wstring SysErrorMessage(unsigned long Code);

} // namespace vcl
