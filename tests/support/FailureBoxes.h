// For tests of the component layer: the failures it reports are told as the
// program tells them, each in the plain message box, in its turn.
#pragma once
#include "Application.h"

#include <string>

namespace testing_support
{

inline void BoxFailuresAsTheProgramDoes()
{
    vcl::Application->OnFailure = [](vcl::TObject*, const std::wstring& Text) {
        vcl::Application->ShowFailure(Text);
    };
}

} // namespace testing_support
