/*
 * Turns a text of KEY=VALUE items separated by semicolons into a Script that says how the double
 * should behave. The text is the one given to SetScript, or else the environment variable
 * WV2FAKE_SCRIPT. ParseScript cuts out the items and ApplyItem stores each in its field, so an
 * item that is unknown or unreadable leaves the default standing. Nothing is cached: CurrentScript
 * parses anew on each call and returns an independent copy, and the generation number tells
 * holders of such a copy that a newer script was set.
 */
#include "Script.h"

#include "NeverDestroyed.h"

#include <atomic>
#include <cwchar>

namespace wv2fake
{

namespace
{
// An optional, so that a script set to an empty text still counts as set and hides the environment
// variable; only reset() brings the variable back.
NeverDestroyed<std::optional<std::wstring>> scriptOverride;
std::atomic<unsigned> generation{0};

bool ReadNumber(std::wstring_view text, int base, unsigned long& value)
{
    const std::wstring copy(text);
    // wcstoul takes an empty text for 0 and stops at its end, which the test below would accept as
    // a number.
    if (copy.empty())
        return false;
    wchar_t* end = nullptr;
    value = std::wcstoul(copy.c_str(), &end, base);
    // The whole text must be the number: "50" is accepted, "50ms" is not. The value may have been
    // changed even when this returns false.
    return *end == L'\0';
}

Outcome ReadOutcome(std::wstring_view value)
{
    const size_t colon = value.find(L':');
    // Without a colon the position is npos and the kind is the whole value. A kind not listed
    // below stays Ok.
    const std::wstring_view kind = value.substr(0, colon);
    Outcome outcome;
    if (kind == L"fail-now")
        outcome.kind = Outcome::Kind::FailNow;
    else if (kind == L"fail-late")
        outcome.kind = Outcome::Kind::FailLate;
    else if (kind == L"null")
        outcome.kind = Outcome::Kind::Null;
    else if (kind == L"twice")
        outcome.kind = Outcome::Kind::Twice;
    if (outcome.kind == Outcome::Kind::FailNow || outcome.kind == Outcome::Kind::FailLate)
    {
        unsigned long hr = 0;
        // The npos test must come first: npos + 1 wraps to 0, and the kind itself would be read as
        // the number. "fail-late:80004005" gives FailLate with 0x80004005, plain "fail-late" gives
        // E_FAIL.
        const bool given = colon != std::wstring_view::npos && ReadNumber(value.substr(colon + 1), 16, hr);
        outcome.hr = given ? static_cast<HRESULT>(hr) : E_FAIL;
    }
    return outcome;
}

// NAME[:HR], the result E_FAIL when not given.
void ReadRefusedEvent(Script& script, std::wstring_view value)
{
    const size_t colon = value.find(L':');
    unsigned long hr = 0;
    const bool given = colon != std::wstring_view::npos && ReadNumber(value.substr(colon + 1), 16, hr);
    // The name is stored unchecked; View::Add compares it with the event's name, so a misspelt one
    // refuses nothing.
    script.refusedEvent = value.substr(0, colon);
    script.refusedEventResult = given ? static_cast<HRESULT>(hr) : E_FAIL;
}

// "environment-3" names the third environment request: true with its number.
bool ReadNumbered(std::wstring_view key, std::wstring_view name, unsigned& request)
{
    unsigned long number = 0;
    // The length test guards the index after it and demands at least one character behind the
    // dash. In "environment-3" the name takes 11 characters, the dash is at index 11 and the
    // number starts at 12. Zero is refused because requests count from 1.
    if (key.size() <= name.size() + 1 || key.substr(0, name.size()) != name || key[name.size()] != L'-' ||
        !ReadNumber(key.substr(name.size() + 1), 10, number) || number == 0)
        return false;
    request = static_cast<unsigned>(number);
    return true;
}

const Outcome& OutcomeOf(const std::map<unsigned, Outcome>& numbered, unsigned request, const Outcome& other)
{
    // Returns a reference to one of the arguments, so the map and the fallback must outlive its
    // use.
    const auto found = numbered.find(request);
    return found == numbered.end() ? other : found->second;
}

void ApplyItem(Script& script, std::wstring_view key, std::wstring_view value)
{
    unsigned long number = 0;
    unsigned request = 0;
    // Numbered keys are tried first. One with a bad number, such as "environment-x", equals none
    // of the plain names below either and is ignored. When a key occurs twice, the later item
    // wins.
    if (ReadNumbered(key, L"environment", request))
        script.environmentAt[request] = ReadOutcome(value);
    else if (ReadNumbered(key, L"controller", request))
        script.controllerAt[request] = ReadOutcome(value);
    else if (key == L"environment")
        script.environment = ReadOutcome(value);
    else if (key == L"controller")
        script.controller = ReadOutcome(value);
    else if (key == L"webview")
        script.webViewFails = value == L"fail";
    else if (key == L"settings")
        script.settingsFail = value == L"fail";
    else if (key == L"delay-ms" && ReadNumber(value, 10, number))
        script.delayMs = number;
    else if (key == L"frames" && ReadNumber(value, 10, number))
        script.frames = number;
    else if (key == L"refuse-add")
        ReadRefusedEvent(script, value);
    else if (key == L"title")
        script.title = std::wstring(value);
    else if (key == L"link")
        script.link = value;
    else if (key == L"record")
        script.recordPath = value;
    else if (key == L"runtime-version")
        script.runtimeVersion = value;
}

std::wstring EnvironmentScript()
{
    // This call returns the size with the terminator, the second one the length without it, and
    // the resize drops the spare character: a value of 8 characters gives 9, then 8.
    const DWORD size = GetEnvironmentVariableW(L"WV2FAKE_SCRIPT", nullptr, 0);
    if (size == 0)
        return {};
    std::wstring text(size, L'\0');
    text.resize(GetEnvironmentVariableW(L"WV2FAKE_SCRIPT", text.data(), size));
    return text;
}
} // namespace

const Outcome& Script::EnvironmentOutcome(unsigned request) const
{
    return OutcomeOf(environmentAt, request, environment);
}

const Outcome& Script::ControllerOutcome(unsigned request) const
{
    return OutcomeOf(controllerAt, request, controller);
}

Script ParseScript(std::wstring_view text)
{
    Script script;
    while (!text.empty())
    {
        const size_t end = text.find(L';');
        const std::wstring_view item = text.substr(0, end);
        // Only the first equals sign divides the item, so a link may contain more of them in its
        // query. A semicolon cannot be part of a value.
        const size_t equals = item.find(L'=');
        if (equals != std::wstring_view::npos)
            ApplyItem(script, item.substr(0, equals), item.substr(equals + 1));
        // After the last item the text becomes empty and ends the loop; end + 1 would wrap to 0
        // there and read the same item for ever.
        text = end == std::wstring_view::npos ? std::wstring_view() : text.substr(end + 1);
    }
    return script;
}

Script CurrentScript()
{
    const std::optional<std::wstring>& set = scriptOverride.Get();
    return ParseScript(set ? *set : EnvironmentScript());
}

void SetScript(const wchar_t* text)
{
    if (text)
        scriptOverride.Get() = std::wstring(text);
    else
        scriptOverride.Get().reset();
    // Raised after the text is replaced, and also when the script is forgotten, since that changes
    // the behaviour as well.
    ++generation;
}

unsigned ScriptGeneration() noexcept
{
    return generation;
}

} // namespace wv2fake
