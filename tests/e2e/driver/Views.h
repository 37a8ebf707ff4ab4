// What a person at the screen sees of the program, read from outside it and
// written as JSON: the frame, its browser windows, the toolbar, tooltips and
// message boxes, with the screen points a user would click.
#pragma once
#include "Json.h"
#include "Target.h"

#include <optional>
#include <vector>

namespace e2e
{

struct ToolbarButton
{
    int Index = 0;
    int Command = 0;
    bool Separator = false;
    bool Enabled = false;
    int Image = -1;
    RECT Screen{}; // where it is on the screen
};

HWND FindToolbar(HWND frame);
std::vector<ToolbarButton> ReadToolbarButtons(const Target& target, HWND toolbar);

// What the toolbar sends its parent when a user clicks the button.
struct ButtonClick
{
    HWND Parent = nullptr;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
};
ButtonClick ClickOf(HWND toolbar, const ToolbarButton& button);

// The frame's browser windows, top of the z-order first.
std::vector<HWND> BrowserWindows(const Target& target);

// The process's message boxes on the screen, and the text one of them shows.
std::vector<HWND> MessageBoxes(const Target& target);
std::wstring MessageBoxText(HWND box);

struct CaptionPoints
{
    POINT Drag{};  // on the caption bar, away from its buttons
    POINT Close{}; // the middle of the close box
};

// Found by asking the window itself where its caption and close box are.
std::optional<CaptionPoints> FindCaptionPoints(HWND wnd);

void WriteState(JsonWriter& json, const Target& target);
// Only the browser windows, for quick polling.
void WriteChildren(JsonWriter& json, const Target& target);
void WriteCounts(JsonWriter& json, const ResourceCounts& counts);

} // namespace e2e
