// The MDI frame (FormStyle fsMDIForm): a form whose MDI client window holds
// the MDI children, arranges them on request and tells them when the frame
// moves, is minimised or comes back.
#pragma once
#include "Forms.h"

#include <memory>

namespace vcl
{

class TMDIClient;

class TMDIFrameBehaviour : public TFormBehaviour
{
public:
    TMDIFrameBehaviour();
    ~TMDIFrameBehaviour() override;

    // The MDI client window, once the frame's window exists.
    HWND ClientHandle() const;
    // The MDI children whose windows exist, the most recently focused first.
    int MDIChildCount() const;
    TForm* MDIChildren(int Index) const;
    TTileMode TileMode() const { return FTileMode; }
    void SetTileMode(TTileMode Value) { FTileMode = Value; }
    void Tile();
    void Cascade();
    // The MDI key a child took from another process's window (TakeMDIKey,
    // MDIChild.h), until it is released; 0 for none. The frame keeps it: the
    // press may activate another child, whose window then gets the repeats.
    UINT TakenMDIKey() const { return FTakenMDIKey; }
    void SetTakenMDIKey(UINT Key) { FTakenMDIKey = Key; }

    void CreateWnd(TForm& Form) override;
    bool WndProc(TForm& Form, UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) override;
    LRESULT DefaultHandler(TForm& Form, UINT Msg, WPARAM WParam, LPARAM LParam) override;
    void DestroyWnd(TForm& Form) override;
    void ShowingChanged(TForm& Form) override;

private:
    void NotifyMDIChildren(UINT Msg);

    std::unique_ptr<TMDIClient> FClient;
    TTileMode FTileMode = tbHorizontal;
    UINT FTakenMDIKey = 0;
};

} // namespace vcl
