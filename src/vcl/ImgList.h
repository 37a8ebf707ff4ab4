// A list of same-sized images with a transparency mask, as toolbars draw them.
#pragma once
#include "Classes.h"

#include <windows.h>
#include <commctrl.h>

namespace vcl
{

class TImageList : public TComponent
{
public:
    explicit TImageList(TComponent* AOwner) : TComponent(AOwner) {}
    ~TImageList() override;

    void SetSize(int AWidth, int AHeight);
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // Appends the images of a strip of 32-bit colour with a 1-bit mask, both
    // bitmap resources of the executable.
    bool AddFromResources(UINT ColourBitmapId, UINT MaskBitmapId);
    int Count() const;
    HIMAGELIST Handle();

private:
    int FWidth = 16;
    int FHeight = 16;
    HIMAGELIST FHandle = nullptr;
};

} // namespace vcl
