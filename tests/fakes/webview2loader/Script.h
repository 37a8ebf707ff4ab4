// What a test asked the double to do (see WV2FakeControl.h for the syntax).
#pragma once
#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace wv2fake
{

struct Outcome
{
    enum class Kind
    {
        Ok,
        FailNow,  // the call itself returns the HRESULT
        FailLate, // the completion carries it
        Null,     // S_OK without an object
        Twice,    // a second success, one message later
    };
    Kind kind = Kind::Ok;
    HRESULT hr = S_OK;
};

struct Script
{
    Outcome environment;
    Outcome controller;
    // Outcomes of single requests, by their number since the library was
    // loaded (1 for the first); every other request gets the one above.
    std::map<unsigned, Outcome> environmentAt;
    std::map<unsigned, Outcome> controllerAt;
    bool webViewFails = false;
    bool settingsFail = false;
    UINT delayMs = 0;
    std::optional<std::wstring> title;
    std::wstring link = L"https://example.org/link";
    unsigned frames = 0;
    // add_<refusedEvent> returns refusedEventResult and keeps nothing.
    std::wstring refusedEvent;
    HRESULT refusedEventResult = E_FAIL;
    std::wstring recordPath;
    std::wstring runtimeVersion = L"120.0.2210.91";

    const Outcome& EnvironmentOutcome(unsigned request) const;
    const Outcome& ControllerOutcome(unsigned request) const;
};

// Items the double does not know are ignored, as are values it cannot read.
Script ParseScript(std::wstring_view text);

// The script set with WV2Fake_SetScript, else the one in WV2FAKE_SCRIPT.
Script CurrentScript();
// nullptr forgets the script set earlier and falls back to WV2FAKE_SCRIPT.
void SetScript(const wchar_t* text);
// Changes with every SetScript, so an environment can tell its script is old.
unsigned ScriptGeneration() noexcept;

} // namespace wv2fake
