// The application object and the program's unit list: the message loop, the
// main form, the list of forms in the order of their focus, and the start-up
// and end of the program around them.
#pragma once
#include "Classes.h"
#include "Units.h"

#include <windows.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace vcl
{

class TForm;

// A failure's text, for the user; the sender is the application object.
using TFailureEvent = TMethod<void(TObject* Sender, const std::wstring& Text)>;

class TApplication : public TComponent
{
public:
    TApplication();
    ~TApplication() override;

    void Initialize();

    // Creates a form that the application owns; the first becomes the main form.
    template <class T>
    void CreateForm(T*& Reference)
    {
        Reference = Create<T>(*this);
        if (!FMainForm)
            FMainForm = Reference;
    }

    // Shows the main form and runs the message loop until Terminate.
    void Run();
    void ShowMainForm();
    void Terminate();
    // Handles one message, waiting for it; false once the loop must end.
    bool HandleMessage();

    // What the program does with a failure the layers could not handle
    // (ReportFailure below): bound by the program; while it is not, the
    // failure reaches the debug output alone.
    TFailureEvent OnFailure;

    // Tells the user of a failure in the plain message box (Dialogs.h). Once
    // the main form is on the screen the program runs from its message loop,
    // and the box waits for it, posted to the main form, rather than open
    // inside the click, the runtime's callback or the window creation that
    // failed. Until then the program is starting, and the box comes at once,
    // in order with the start-up's own boxes. Either way boxes come in the
    // order of their failures, one at a time: a failure that comes while a
    // box is up waits until that box is closed, and no box opens inside
    // another's modal loop.
    void ShowFailure(std::wstring Text);

    TForm* MainForm() const { return FMainForm; }
    const std::wstring& Title() const { return FTitle; }
    HICON Icon() const { return FIcon; }

    // Every form, the one that had the focus most recently first; forms that
    // never had it after those, in the order they were created.
    int FormCount() const { return static_cast<int>(FForms.size()); }
    TForm* Forms(int Index) const { return FForms.at(static_cast<size_t>(Index)); }

    // The end of the run: the main form's window goes first, and every window
    // inside it with it, at once; then the forms are freed, the newest first.
    void DestroyForms();

private:
    friend class TForm;
    void AddForm(TForm* Form);
    void RemoveForm(TForm* Form);
    void FormFocused(TForm* Form);
    void DispatchOne(MSG& Msg);
    void ShowFailures();

    std::wstring FTitle;
    HICON FIcon = nullptr;
    TForm* FMainForm = nullptr;
    std::vector<TForm*> FForms;
    // Failures not yet shown, oldest first, and whether one is being shown.
    std::vector<std::wstring> FFailures;
    bool FShowingFailure = false;
    bool FTerminated = false;
    HRESULT FOleResult = E_FAIL;
};

// The application object, from the platform's start-up to its end.
extern TApplication* Application;

// How the layers record a failure they cannot handle: a line of the debug
// output, then the application's OnFailure, if there is an application and
// the program bound it. The program decides what the user is told.
void ReportFailure(const std::wstring& Text);

// The executable's file name up to its first full stop, every character
// after the first in lower case: what the application is called by default.
std::wstring DefaultApplicationTitle(const std::wstring& ExePath);

// The platform's start-up and end: creates the application object, then runs
// the units' start-up sections in the order given. At the end the
// application frees its forms, the units' end sections run in reverse
// order, and the application object goes.
class TProgramUnits
{
public:
    explicit TProgramUnits(std::initializer_list<TUnit> Units);
    ~TProgramUnits();
    TProgramUnits(const TProgramUnits&) = delete;
    TProgramUnits& operator=(const TProgramUnits&) = delete;

private:
    std::unique_ptr<TApplication> FApplication;
    std::vector<TUnit> FUnits;
};

} // namespace vcl
