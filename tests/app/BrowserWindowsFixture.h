// Browser windows of the program as the tests of their focus and of their
// recovery meet them: the program started with a number of windows on their
// pages, the MDI client's order and its active window, and the runtime's
// report of a process that failed.
#pragma once
#include "ProgramFixture.h"
#include "uWVComObject.h"
#include "uWVMessageQueue.h"

#include <string>
#include <vector>

class ProcessFailedArgs final : public wv::TComObject<ICoreWebView2ProcessFailedEventArgs>
{
public:
    explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND Kind) : FKind(Kind) {}
    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* Kind) override
    {
        *Kind = FKind;
        return S_OK;
    }

private:
    COREWEBVIEW2_PROCESS_FAILED_KIND FKind;
};

class BrowserWindows : public ProgramTest
{
public:
    using ProgramTest::ChildCount;
    using ProgramTest::Children;
    // The program with `count` browser windows showing their pages, the frame in front.
    void OpenWindows(int count, const std::wstring& script = L"")
    {
        StartProgram(script);
        ASSERT_TRUE(WaitForChildren(1));
        for (int open = 2; open <= count; ++open)
        {
            MainForm->ToolButton9->Click();
            ASSERT_TRUE(WaitForChildren(open));
        }
        for (TMDIChild* child : Children())
            ASSERT_TRUE(WaitForPage(child));
        HWND frame = MainForm->HandleIfAllocated();
        SetForegroundWindow(frame);
        SetActiveWindow(frame);
        ASSERT_EQ(GetActiveWindow(), frame);
    }

    static HWND Client() { return MainForm->ClientHandle(); }
    static HWND Active() { return reinterpret_cast<HWND>(SendMessageW(Client(), WM_MDIGETACTIVE, 0, 0)); }
    static TMDIChild* ActiveChild()
    {
        for (TMDIChild* child : Children())
            if (child->HandleIfAllocated() == Active())
                return child;
        return nullptr;
    }
    // The browser windows from the top of the z-order down.
    static std::vector<HWND> ZOrder()
    {
        std::vector<HWND> order;
        for (HWND w = GetWindow(Client(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
            order.push_back(w);
        return order;
    }
    static HWND Host(TMDIChild* child) { return child->WVWindowParent1->HandleIfAllocated(); }
    static TMDIChild* ChildOf(HWND wnd)
    {
        for (TMDIChild* child : Children())
            if (child->HandleIfAllocated() == wnd)
                return child;
        return nullptr;
    }
    // Whether typing now goes to this window's page: the focus is in the web view inside its host.
    static bool PageHasFocus(TMDIChild* child)
    {
        HWND focus = GetFocus();
        return focus && focus != Host(child) && IsChild(Host(child), focus);
    }
    bool WaitForPageFocus(TMDIChild* child)
    {
        return testing_support::PumpMessagesUntil([child] { return PageHasFocus(child); }, 3000);
    }

    // Everything posted until now has run: a call posted after it comes back.
    static bool Settle()
    {
        wv::TMessageQueue queue;
        bool ran = false;
        queue.Post([&ran] { ran = true; });
        return testing_support::PumpMessagesUntil([&ran] { return ran; });
    }
};
