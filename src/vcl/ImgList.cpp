/*
 * Makes a common-controls image list on demand: the handle is created at first need from the
 * current size, and strips are then copied into it from bitmap resources. Changing the size
 * destroys the handle along with its pictures, so the size has to be set before strips are added.
 */
#include "ImgList.h"

namespace vcl
{

namespace
{
class TBitmapHandle
{
public:
    explicit TBitmapHandle(UINT Id)
        : FBitmap(static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(Id),
                                                  IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)))
    {
    }
    ~TBitmapHandle()
    {
        if (FBitmap)
            DeleteObject(FBitmap);
    }
    TBitmapHandle(const TBitmapHandle&) = delete;
    TBitmapHandle& operator=(const TBitmapHandle&) = delete;
    HBITMAP Get() const { return FBitmap; }

private:
    HBITMAP FBitmap;
};
} // namespace

TImageList::~TImageList()
{
    if (FHandle)
        ImageList_Destroy(FHandle);
}

void TImageList::SetSize(int AWidth, int AHeight)
{
    FWidth = AWidth;
    FHeight = AHeight;
    if (FHandle)
    {
        ImageList_Destroy(FHandle);
        FHandle = nullptr;
    }
}

HIMAGELIST TImageList::Handle()
{
    // The list starts empty and grows by 4 images at a time; a failed creation leaves null, so the
    // next call tries again.
    if (!FHandle)
        FHandle = ImageList_Create(FWidth, FHeight, ILC_COLOR32 | ILC_MASK, 0, 4);
    return FHandle;
}

bool TImageList::AddFromResources(UINT ColourBitmapId, UINT MaskBitmapId)
{
    TBitmapHandle colour(ColourBitmapId), mask(MaskBitmapId);
    if (!colour.Get() || !mask.Get() || !Handle())
        return false;
    // The image list copies the pictures; the bitmaps go with this scope.
    return ImageList_Add(FHandle, colour.Get(), mask.Get()) >= 0;
}

int TImageList::Count() const
{
    return FHandle ? ImageList_GetImageCount(FHandle) : 0;
}

} // namespace vcl
