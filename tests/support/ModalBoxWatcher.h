// Watches, from a thread of its own, for the message boxes this process
// shows; reads each one and presses its OK button. The thread showing the box
// sits in the box's modal loop meanwhile, as it would for a user.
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

private:
    static DWORD WINAPI ThreadProc(void* self);
    void Watch();
    void Inspect(HWND box);

    mutable CRITICAL_SECTION FLock;
    std::vector<SeenBox> FBoxes;
    std::vector<HWND> FHandled;
    HANDLE FStop;
    HANDLE FThread;
};

} // namespace testing_support
