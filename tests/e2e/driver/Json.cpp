/*
 * Converts between UTF-16 and UTF-8 and builds JSON by appending to one string. Each value writes
 * its comma and key through Key, and FNeedComma carries from call to call whether something
 * precedes it at the current level. Nothing checks the nesting, so the caller must pair each Begin
 * with its End and give keys inside objects but not inside arrays.
 */
#include "Json.h"

#include <cstdio>

namespace e2e
{

std::string Utf8(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int length = static_cast<int>(text.size());
    // The first call only measures the bytes; the second fills a string of exactly that size.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string bytes(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

std::wstring Wide(std::string_view utf8)
{
    const int length = static_cast<int>(utf8.size());
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    std::wstring text(size, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, text.data(), size);
    return text;
}

// An empty key writes the comma alone, as array elements and the outermost object need. Two fields
// a and b in an object give {"a":1,"b":2}.
void JsonWriter::Key(std::string_view key)
{
    if (FNeedComma)
        FText += ',';
    FNeedComma = true;
    if (!key.empty())
    {
        Quoted(key);
        FText += ':';
    }
}

void JsonWriter::Quoted(std::string_view utf8)
{
    FText += '"';
    for (const char c : utf8)
    {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters; as unsigned they go out unchanged as UTF-8.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
        {
            FText += '\\';
            FText += c;
        }
        else if (byte < 0x20)
        {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            FText += escaped;
        }
        else
            FText += c;
    }
    FText += '"';
}

JsonWriter& JsonWriter::BeginObject(std::string_view key)
{
    Key(key);
    FText += '{';
    FNeedComma = false;
    return *this;
}

JsonWriter& JsonWriter::EndObject()
{
    FText += '}';
    // The closed object is itself a value of the level around it, so whatever follows needs a
    // comma.
    FNeedComma = true;
    return *this;
}

JsonWriter& JsonWriter::BeginArray(std::string_view key)
{
    Key(key);
    FText += '[';
    FNeedComma = false;
    return *this;
}

JsonWriter& JsonWriter::EndArray()
{
    FText += ']';
    FNeedComma = true;
    return *this;
}

JsonWriter& JsonWriter::Field(std::string_view key, std::wstring_view text)
{
    Key(key);
    Quoted(Utf8(text));
    return *this;
}

JsonWriter& JsonWriter::Field(std::string_view key, long long number)
{
    Key(key);
    FText += std::to_string(number);
    return *this;
}

JsonWriter& JsonWriter::Field(std::string_view key, bool flag)
{
    Key(key);
    FText += flag ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::Handle(std::string_view key, HWND wnd)
{
    char text[16];
    // Only the low 32 bits are written, which hold all of a window handle's significant bits.
    // 0x1A2B becomes "00001A2B".
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(wnd)));
    Key(key);
    Quoted(text);
    return *this;
}

JsonWriter& JsonWriter::Point(std::string_view key, POINT point)
{
    // Gives "drag":[10,20] for the key drag. The casts are needed, since a LONG converts equally
    // well to long long and to bool and the call would be ambiguous.
    return BeginArray(key)
        .Field({}, static_cast<long long>(point.x))
        .Field({}, static_cast<long long>(point.y))
        .EndArray();
}

JsonWriter& JsonWriter::Rect(std::string_view key, const RECT& rect)
{
    BeginArray(key);
    for (const LONG value : {rect.left, rect.top, rect.right, rect.bottom})
        Field({}, static_cast<long long>(value));
    return EndArray();
}

} // namespace e2e
