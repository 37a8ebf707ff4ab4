// Watches, from a thread of its own, for the message boxes this process
// shows; reads each one and presses its OK button. The thread showing the box
// sits in the box's modal loop meanwhile, as it would for a user.
//
// The watching thread reads boxes as it finds them, so it cannot tell the
// order of two boxes up at once. The thread that made the watcher also counts,
// as they are made and destroyed, the boxes it has up: a box opened inside
// another's modal loop is always counted with it.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace testing_support
{

struct SeenBox
{
    std::wstring Caption;
    std::wstring Text;
    bool HasIcon = false;
    int ButtonCount = 0;
    bool HasOkButton = false;
    HWND Owner = nullptr;
    RECT Bounds{};
    // Captions of this process's other visible top-level windows while the box was up.
    std::vector<std::wstring> OtherWindows;
};

class ModalBoxWatcher
{
public:
    ModalBoxWatcher();
    ~ModalBoxWatcher();
    ModalBoxWatcher(const ModalBoxWatcher&) = delete;
    ModalBoxWatcher& operator=(const ModalBoxWatcher&) = delete;

    std::vector<SeenBox> Boxes() const;
    size_t Count() const { return Boxes().size(); }
    // The most boxes the watcher's own thread had up at once (one while they
    // come one at a time).
    size_t MostUpAtOnce() const;

private:
    static DWORD WINAPI ThreadProc(void* self);
    static LRESULT CALLBACK CountBoxes(int code, WPARAM wParam, LPARAM lParam);
    void Watch();
    void Inspect(HWND box);
    void BoxMade(HWND box);
    void BoxGone(HWND box);

    mutable CRITICAL_SECTION FLock;
    std::vector<SeenBox> FBoxes;
    std::vector<HWND> FHandled;
    // The boxes of the watcher's thread that are up now, and the most so far.
    std::vector<HWND> FUp;
    size_t FMostUp = 0;
    HHOOK FCounting = nullptr;
    ModalBoxWatcher* FPreviousCounting = nullptr;
    HANDLE FStop;
    HANDLE FThread;
};

} // namespace testing_support
