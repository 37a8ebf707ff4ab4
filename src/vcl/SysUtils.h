// What the program knows of its own process.
#pragma once
#include <string>

namespace vcl
{

// The full path of the running executable; empty if the system cannot say.
std::wstring ExecutablePath();

} // namespace vcl
