// The main frame: the MDI frame whose children are the browser windows, its
// toolbar, and the gate that opens the first browser window once the web-view
// runtime is ready.
#pragma once
#include "ComCtrls.h"
#include "Forms.h"
#include "ImgList.h"
#include "Units.h"

#include <string>

class TMainForm : public vcl::TForm
{
public:
    explicit TMainForm(vcl::TComponent* AOwner);
    ~TMainForm() override;

    // Components, in the order the layout declares them.
    vcl::TToolBar* ToolBar2 = nullptr;
    vcl::TToolButton* ToolButton9 = nullptr;
    vcl::TImageList* ImageList1 = nullptr;
    vcl::TToolButton* ToolButton1 = nullptr;
    vcl::TToolButton* ToolButton2 = nullptr;
    vcl::TToolButton* ToolButton3 = nullptr;
    vcl::TToolButton* ToolButton4 = nullptr;
    vcl::TToolButton* ToolButton5 = nullptr;
    vcl::TToolButton* ToolButton6 = nullptr;
    vcl::TToolButton* ToolButton7 = nullptr;
    vcl::TToolButton* ToolButton8 = nullptr;
    vcl::TToolButton* ToolButton10 = nullptr;

    // Handlers.
    void FileNew1Execute(vcl::TObject* Sender);
    void FormShow(vcl::TObject* Sender);
    void VentanasNormales();
    void CascadaClick(vcl::TObject* Sender);
    void HorizontalClick(vcl::TObject* Sender);
    void VerticalClick(vcl::TObject* Sender);
    void MinimizarClick(vcl::TObject* Sender);

private:
    // Builds the designed form (uMainForm.layout.cpp).
    void LoadLayout();
};

// The one main frame, empty until the main block has created it.
extern TMainForm* MainForm;

// Called by the loader once the browser environment exists.
void LoaderEnvironmentCreated(vcl::TObject* Sender);

// The browser profile's folder: the executable's folder followed by "\CustomCache".
std::wstring ProfileFolder(const std::wstring& ExePath);

// Start-up: binds the application's failures to their box, then the
// process-wide loader, pointed at the profile folder, given its recovery
// (uBrowserRecovery.h) and started.
// End: lets go of the start-up's reference to the environment callable.
extern const vcl::TUnit uMainFormUnit;
