// Real input for the scenarios where no X display carries it (on Windows):
// SendInput's mouse and key events enter the same input stream as a device's,
// so the program sees them exactly as it sees a person's hand, focus,
// foreground, hit testing and all.
#pragma once
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace e2e
{

// A chord as the scenarios write it, in xdotool's spelling ("ctrl+shift+F6",
// "ctrl+c"): its virtual keys, the modifiers first and the key last. Empty for
// a name nobody here needs.
std::optional<std::vector<WORD>> ParseChord(const std::wstring& chord);

// The events of one chord: every key goes down in order, then up in reverse.
std::vector<INPUT> ChordEvents(const std::vector<WORD>& keys);

// SendInput's normalised absolute coordinate (0 to 65535 across `extent`
// pixels from `origin`) that the system maps back onto `pixel` exactly: it
// takes the pixel as coordinate * extent / 65536, rounded down.
LONG AbsoluteCoordinate(int pixel, int origin, int extent);

// Each returns what went wrong, nothing when the events went in.
std::optional<std::wstring> MovePointer(POINT to);
std::optional<std::wstring> PressLeftButton(bool down);
std::optional<std::wstring> PressChords(const std::vector<std::wstring>& chords);
// Whether input sent from here reaches the desktop this process shows its
// windows on: not on a locked screen, a screen saver or a desktop nobody sees.
std::optional<std::wstring> CheckInputReachesDesktop();

} // namespace e2e
