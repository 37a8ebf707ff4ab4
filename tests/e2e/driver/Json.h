// A small writer of one-line JSON objects: the driver answers every command
// with one line, which the end-to-end scripts read with their json module.
#pragma once
#include <windows.h>

#include <string>
#include <string_view>

namespace e2e
{

std::string Utf8(std::wstring_view text);
std::wstring Wide(std::string_view utf8);

class JsonWriter
{
public:
    JsonWriter& BeginObject(std::string_view key = {});
    JsonWriter& EndObject();
    JsonWriter& BeginArray(std::string_view key = {});
    JsonWriter& EndArray();
    JsonWriter& Field(std::string_view key, std::wstring_view text);
    JsonWriter& Field(std::string_view key, const wchar_t* text)
    {
        return Field(key, std::wstring_view(text));
    }
    JsonWriter& Field(std::string_view key, long long number);
    JsonWriter& Field(std::string_view key, bool flag);
    // A window handle as the test double writes it: eight upper-case hex digits.
    JsonWriter& Handle(std::string_view key, HWND wnd);
    JsonWriter& Point(std::string_view key, POINT point);
    JsonWriter& Rect(std::string_view key, const RECT& rect);

    const std::string& Text() const { return FText; }

private:
    void Key(std::string_view key);
    void Quoted(std::string_view utf8);

    std::string FText;
    bool FNeedComma = false;
};

} // namespace e2e
