// The program's own start, as its main block does it, but with the test
// holding the message loop: units started, frame created, frame shown.
#pragma once
#include "FakeRuntime.h"
#include "Application.h"
#include "Forms.h"
#include "Pump.h"
#include "TestEnvironment.h"
#include "WindowText.h"
#include "uChildForm.h"
#include "uMainForm.h"
#include "uWVLoader.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <vector>

class ProgramTest : public testing::Test
{
protected:
    // The double's script must be in place before the loader asks for the environment.
    void StartUnits(const std::wstring& script = L"")
    {
        FScript.emplace(L"WV2FAKE_SCRIPT", script);
        FUnits.emplace(std::initializer_list<vcl::TUnit>{wv::uWVLoaderUnit, uMainFormUnit});
    }
    void CreateFrame()
    {
        vcl::Application->Initialize();
        vcl::Application->CreateForm(MainForm);
    }
    void ShowFrame() { vcl::Application->ShowMainForm(); }
    void StartProgram(const std::wstring& script = L"")
    {
        StartUnits(script);
        CreateFrame();
        ShowFrame();
    }
    void StopProgram() { FUnits.reset(); }

    static wv::TWVLoader& Loader() { return *wv::GlobalWebView2Loader(); }
    static bool LoaderSettled() { return Loader().Initialized() || Loader().InitializationError(); }

    static std::vector<TMDIChild*> Children()
    {
        std::vector<TMDIChild*> children;
        for (int i = 0; i < MainForm->MDIChildCount(); ++i)
            children.push_back(static_cast<TMDIChild*>(MainForm->MDIChildren(i)));
        return children;
    }
    static int ChildCount() { return MainForm ? MainForm->MDIChildCount() : 0; }
    static bool WaitForChildren(int count)
    {
        return testing_support::PumpMessagesUntil([count] { return ChildCount() == count; });
    }
    // A browser window whose web view exists and has had its first page.
    bool WaitForPage(TMDIChild* child)
    {
        return testing_support::PumpMessagesUntil([&] {
            return child->WVBrowser1 && child->WVBrowser1->Initialized() &&
                   child->Caption() != L"Velta de Zafirel";
        });
    }
    static std::wstring WindowText(HWND wnd) { return testing_support::TextOf(wnd); }
    // The URLs the double was told to navigate to, in order.
    std::vector<std::wstring> Navigations() const
    {
        std::vector<std::wstring> urls;
        const std::wstring record = Runtime.Record();
        std::wistringstream lines(record);
        for (std::wstring line; std::getline(lines, line);)
            if (line.rfind(L"navigate ", 0) == 0)
                urls.push_back(line.substr(line.rfind(L' ') + 1));
        return urls;
    }

    testing_support::FakeRuntime Runtime;

private:
    std::optional<testing_support::ScopedEnvironmentVariable> FScript;
    std::optional<vcl::TProgramUnits> FUnits;
};
