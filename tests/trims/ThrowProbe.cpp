// The probe: the release program, linked from its own objects, libraries,
// size trims and options, plus this hook, which makes a standard library
// error where the program stops every failure, on a test's word:
//
// - in a window procedure: a browser window given the registered window
//   message named after the error (TForm::WndProc, which a browser window's
//   own window procedure passes the messages it does not handle on to);
// - in a COM callback: a document title that is the error's name, read by
//   the title's and the navigation's event handlers (wv::TakeCoTaskString,
//   which takes every string the runtime hands over).
//
// Nothing the program does can make such an error from outside (its indexes
// are bounded and no text it is given comes near a string's maximum size),
// so the hook steps in at two calls between the program's own objects: the
// linker's --wrap sends them here (tests/trims/CMakeLists.txt names them),
// and the real function runs for everything else. The error is thrown by the
// library's code (std::vector::at, std::wstring::reserve) through whichever
// throw functions the program links; on its way to the program's catch it is
// named in a debug-output line, with its type, so a test can tell the trims'
// error from the library's own.
#include <windows.h>

#include <array>
#include <cstring>
#include <exception>
#include <iterator>
#include <string>
#include <typeinfo>
#include <vector>

namespace vcl
{
class TForm;
}

namespace
{
void VectorAtOutOfRange(WPARAM Index)
{
    const std::vector<int> none;
    static_cast<void>(none.at(Index));
}

void WStringTooLong(WPARAM Extra)
{
    std::wstring text;
    text.reserve(text.max_size() + 1 + Extra);
}

struct TProbeError
{
    const char* Name; // the window message's name and the title
    void (*Throw)(WPARAM);
};

constexpr TProbeError ProbeErrors[] = {
    {"ZafirelProbe.VectorAtOutOfRange", &VectorAtOutOfRange},
    {"ZafirelProbe.WStringTooLong", &WStringTooLong},
};

// Throws the error, and names its type in a debug-output line on its way out.
void ThrowWatched(const TProbeError& Error, WPARAM Argument)
{
    try
    {
        Error.Throw(Argument);
    }
    catch (const std::exception& Thrown)
    {
        const std::string line =
            std::string("ZafirelProbe: ") + Error.Name + " threw " + typeid(Thrown).name() + "\n";
        OutputDebugStringA(line.c_str());
        throw;
    }
    OutputDebugStringA((std::string("ZafirelProbe: ") + Error.Name + " threw nothing\n").c_str());
}

const TProbeError* ErrorOfMessage(UINT Msg)
{
    static const auto messages = [] {
        std::array<UINT, std::size(ProbeErrors)> ids{};
        for (size_t i = 0; i < ids.size(); ++i)
            ids[i] = RegisterWindowMessageA(ProbeErrors[i].Name);
        return ids;
    }();
    for (size_t i = 0; i < messages.size(); ++i)
        if (messages[i] != 0 && Msg == messages[i])
            return &ProbeErrors[i];
    return nullptr;
}

const TProbeError* ErrorOfTitle(const std::wstring& Title)
{
    for (const TProbeError& error : ProbeErrors)
        if (Title == std::wstring(error.Name, error.Name + std::strlen(error.Name)))
            return &error;
    return nullptr;
}
} // namespace

// The linker's names for the wrapped functions and the real ones:
// vcl::TForm::WndProc(UINT, WPARAM, LPARAM), a member, and
// wv::TakeCoTaskString(LPWSTR). The member is called as members are on x86,
// the object in ECX: GCC applies thiscall to a function that is no member
// as documented, and warns that it is meant for members.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
extern "C"
{
    LRESULT __attribute__((thiscall))
    __real__ZN3vcl5TForm7WndProcEjjl(vcl::TForm* Form, UINT Msg, WPARAM WParam, LPARAM LParam);
    std::wstring __real__ZN2wv16TakeCoTaskStringB5cxx11EPw(LPWSTR Text);

    LRESULT __attribute__((thiscall))
    __wrap__ZN3vcl5TForm7WndProcEjjl(vcl::TForm* Form, UINT Msg, WPARAM WParam, LPARAM LParam)
    {
        if (const TProbeError* error = ErrorOfMessage(Msg))
            ThrowWatched(*error, WParam);
        return __real__ZN3vcl5TForm7WndProcEjjl(Form, Msg, WParam, LParam);
    }

    std::wstring __wrap__ZN2wv16TakeCoTaskStringB5cxx11EPw(LPWSTR Text)
    {
        std::wstring text = __real__ZN2wv16TakeCoTaskStringB5cxx11EPw(Text);
        if (const TProbeError* error = ErrorOfTitle(text))
            ThrowWatched(*error, 0);
        return text;
    }
}
#pragma GCC diagnostic pop
