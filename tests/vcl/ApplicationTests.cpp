/*
 * Checks how a default title is cut from a program's path: folders go, the name ends at its first
 * full stop, its first character stays as typed and the rest turns lower case.
 */
#include "Application.h"

#include <gtest/gtest.h>

namespace
{

TEST(ApplicationTitle, IsTheFileNameUpToItsFirstFullStopInLowerCaseAfterTheFirst)
{
    struct Case
    {
        const wchar_t* path;
        const wchar_t* title;
    };
    const Case cases[] = {
        {L"C:\\Program Files\\Zafirel\\Zafirel.exe", L"Zafirel"},
        {L"C:\\APPS\\ZAFIREL.EXE", L"Zafirel"},
        {L"D:\\Tools\\deLaVelta.test.exe", L"delavelta"},
        {L"X:\\noextension", L"noextension"},
        {L"X:\\.hidden.exe", L""},
        {L"relative.exe", L"relative"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vcl::DefaultApplicationTitle(c.path), c.title) << c.path;
}

} // namespace
