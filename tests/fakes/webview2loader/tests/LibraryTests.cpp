// The double as a library: what every slot pops off the stack, the exports
// and version resources of the loader files the build makes, version strings,
// and the record's last line at unload.
#include "TestEnvironment.h"
#include "Wv2FakeFixture.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace host
{
namespace
{

using testing_support::PumpMessagesUntil;

using wv2fakeLibrary = Wv2FakeTest;

// Stack bytes of each slot from 3 on, `this` included, from the ABI tables.
const std::vector<long> kEnvironmentBytes{12, 24, 8, 12, 12};
// Entry 0 is slot 3. add_NavigationCompleted in slot 15 is entry 12, with `this`, the handler and
// the token pointer making 12 bytes. remove_NavigationCompleted after it also takes 12, as the
// 8-byte token is passed by value.
const std::vector<long> kWebViewBytes{8,  8,  8,  8,  12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
                                      12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 8,  12, 16, 4,  8,
                                      8,  12, 12, 16, 8,  8,  8,  4,  4,  12, 4,  12, 12, 12, 12,
                                      8,  12, 8,  4,  12, 12, 8,  12, 12, 12, 12, 12, 12};
// Nine getter and setter pairs, each taking `this` and one 4-byte argument.
const std::vector<long> kSettingsBytes(18, 8);
const std::vector<long> kNavigationArgsBytes{8, 8, 8};
// put_Bounds in slot 6 is entry 3: `this` plus a 16-byte RECT by value makes 20. Close in slot 24
// takes only `this`, hence 4.
const std::vector<long> kControllerBytes{8,  8,  8,  20, 8,  12, 12, 12, 28, 8, 12, 12,
                                         12, 12, 12, 12, 12, 12, 8,  8,  4,  4, 8};

// The table counts `this` but BytesPopped expects the arguments alone, hence the 4 taken off.
// EXPECT lets the loop go on, so one run reports every wrong slot of an object.
void ExpectEverySlotPops(const char* name, IUnknown* object, const std::vector<long>& bytes)
{
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        const int slot = static_cast<int>(i) + 3;
        EXPECT_EQ(BytesPopped(object, slot, bytes[i] - 4), bytes[i]) << name << " slot " << slot;
    }
}

// Called with zeroes, every slot must refuse or do no harm; what matters is
// that it takes exactly the arguments the caller pushed.
TEST_F(wv2fakeLibrary, EverySlotPopsWhatTheAbiTablesSay)
{
    if (!CanMeasureStack())
        GTEST_SKIP()
            << "not checked in this build: the stack is measured only in 32-bit x86 builds (GCC or MSVC)";
    // A size check catches an entry dropped from or added to the long tables, which would shift
    // the slots behind it or leave the last ones untested.
    ASSERT_EQ(kWebViewBytes.size(), 58u);
    ASSERT_EQ(kControllerBytes.size(), 23u);
    const ComPtr<IUnknown> environment = MakeEnvironment();
    ParentWindow parent;
    const ComPtr<IUnknown> controller = MakeController(environment.Get(), parent.Handle());
    const ComPtr<IUnknown> webView = WebViewOf(controller.Get());
    ComPtr<IUnknown> settings;
    ASSERT_EQ(Call(webView.Get(), WebViewSlot::get_Settings, settings.ReleaseAndGetAddressOf()), S_OK);
    // The navigation is made only to get hold of an arguments object, which the test receives
    // through the event.
    EventHandler navigated(IID_NavigationCompletedHandler);
    const EventRegistrationToken token = Add(webView.Get(), WebViewSlot::add_NavigationCompleted, navigated);
    ASSERT_EQ(Call(webView.Get(), WebViewSlot::Navigate, L"https://example.org/"), S_OK);
    ASSERT_TRUE(PumpMessagesUntil([&] { return !navigated.invocations.empty(); }));
    // This copy holds its own reference, so the arguments outlive the clearing of the invocations
    // below. The handler is removed before the sweep calls the webview's slots, Navigate among
    // them.
    const ComPtr<IUnknown> args = navigated.invocations[0].second;
    EXPECT_EQ(Call(webView.Get(), WebViewSlot::remove_NavigationCompleted, token), S_OK);
    navigated.invocations.clear();

    ExpectEverySlotPops("ICoreWebView2Environment", environment.Get(), kEnvironmentBytes);
    ExpectEverySlotPops("ICoreWebView2", webView.Get(), kWebViewBytes);
    ExpectEverySlotPops("ICoreWebView2Settings", settings.Get(), kSettingsBytes);
    ExpectEverySlotPops("ICoreWebView2NavigationCompletedEventArgs", args.Get(), kNavigationArgsBytes);
    // Last: slot 24 closes the view.
    ExpectEverySlotPops("ICoreWebView2Controller", controller.Get(), kControllerBytes);
}

TEST_F(wv2fakeLibrary, BrowserVersionsCompareAsNumbersIgnoringTheChannel)
{
    struct Case
    {
        const wchar_t* left;
        const wchar_t* right;
        int expected;
    };
    const Case cases[] = {
        {L"120.0.2210.91", L"120.0.2210.91", 0},
        {L"95.0.1020.44", L"120.0.2210.91", -1},
        {L"120.0.2210.91", L"120.0.2210.9", 1},
        {L"9.0.0.0", L"10.0.0.0", -1},
        {L"1.0", L"1.0.0.0", 0},
        {L"120.0.2210.91 beta", L"120.0.2210.91", 0},
        {L"121.0.1.0 canary", L"120.0.2210.91 dev", 1},
    };
    for (const Case& c : cases)
    {
        // 99 is none of the expected results, so a call that succeeds without writing its answer
        // fails the check below.
        int result = 99;
        EXPECT_EQ(loader.compare(c.left, c.right, &result), S_OK) << c.left << " vs " << c.right;
        EXPECT_EQ(result, c.expected) << c.left << " vs " << c.right;
    }

    // Among these are empty parts at the start, middle and end, letters after a digit, and a
    // number beyond the range of 64 bits.
    const wchar_t* const unreadable[] = {
        L"", L"beta", L"1..2", L"1.2.", L".1", L"1.2x", L"99999999999999999999999.0"};
    for (const wchar_t* text : unreadable)
    {
        int result = 99;
        // Each text is tried on both sides, since a good version on one side must not hide a bad
        // one on the other.
        EXPECT_EQ(loader.compare(text, L"1.0", &result), E_INVALIDARG) << text;
        EXPECT_EQ(loader.compare(L"1.0", text, &result), E_INVALIDARG) << text;
    }
    int result = 0;
    EXPECT_EQ(loader.compare(nullptr, L"1.0", &result), E_INVALIDARG);
    EXPECT_EQ(loader.compare(L"1.0", L"1.0", nullptr), E_INVALIDARG);
}

TEST_F(wv2fakeLibrary, TheRuntimeVersionIsTheScriptsOrTheDefault)
{
    for (const auto& [script, expected] :
         {std::pair{L"", L"120.0.2210.91"},
          std::pair{L"runtime-version=130.0.2849.39 beta", L"130.0.2849.39 beta"}})
    {
        // The version is asked for twice: through the export, before an environment exists, and
        // then from an environment made under the same script. Both must agree, channel word
        // included.
        fake.SetScript(script);
        LPWSTR available = nullptr;
        ASSERT_EQ(loader.getVersion(nullptr, &available), S_OK);
        EXPECT_STREQ(available, expected);
        // The string belongs to the caller once the call succeeds, so each round frees its own.
        CoTaskMemFree(available);
        const ComPtr<IUnknown> environment = MakeEnvironment(script);
        EXPECT_EQ(GetString(environment.Get(), EnvironmentSlot::get_BrowserVersionString).text, expected);
    }
    EXPECT_EQ(loader.getVersion(nullptr, nullptr), E_POINTER);
}

// Just enough of a PE file to tell its machine and its export names.
struct PeFile
{
    WORD machine = 0;
    std::vector<std::string> exports;
};

// Parses the file's bytes without loading it, so a library for another machine can be examined
// too. The bounds checks make a field past the end of a short file read as 0, which Read then
// takes for a missing signature or an empty list.
class PeReader
{
public:
    explicit PeReader(std::string bytes) : FBytes(std::move(bytes)) {}

    std::optional<PeFile> Read() const
    {
        // The DWORD at 0x3C gives the position of the PE signature, whose bytes "PE", 0, 0 read as
        // 0x00004550 in little-endian order.
        const DWORD pe = U32(0x3C);
        if (FBytes.compare(0, 2, "MZ") != 0 || U32(pe) != 0x00004550)
            return std::nullopt;
        PeFile file;
        file.machine = U16(pe + 4);
        // The signature takes 4 bytes and the file header 20, so the optional header begins 24
        // bytes on.
        const DWORD optional = pe + 24;
        // The magic 0x20B marks the 64-bit format, whose wider fields put the data directories at
        // 112 instead of 96. The first directory is the export table.
        const DWORD directories = optional + (U16(optional) == 0x20B ? 112 : 96);
        const DWORD exportDirectory = Offset(U32(directories));
        // In the export directory, offset 32 holds the address of the name table and offset 24 the
        // number of names. Exports by ordinal alone have no entry there and do not appear in the
        // result.
        const DWORD names = Offset(U32(exportDirectory + 32));
        // An exportDirectory of 0 means that no section holds the table. Testing it first keeps
        // the loop from taking a count out of the file's own header.
        for (DWORD i = 0; exportDirectory && i < U32(exportDirectory + 24); ++i)
            file.exports.push_back(CString(Offset(U32(names + 4 * i))));
        return file;
    }

private:
    DWORD U16(DWORD at) const { return at + 2 <= FBytes.size() ? Bytes<WORD>(at) : 0; }
    DWORD U32(DWORD at) const { return at + 4 <= FBytes.size() ? Bytes<DWORD>(at) : 0; }
    template <class T>
    T Bytes(DWORD at) const
    {
        T value{};
        // Copying avoids a misaligned access, as a field may lie at any offset in the buffer.
        std::memcpy(&value, FBytes.data() + at, sizeof(T));
        return value;
    }
    // The name ends at its first zero byte; the string's own terminator stops one that runs up to
    // the end of the file.
    std::string CString(DWORD at) const { return at < FBytes.size() ? std::string(FBytes.c_str() + at) : ""; }

    // File offset of a relative virtual address, through the section table.
    DWORD Offset(DWORD rva) const
    {
        const DWORD pe = U32(0x3C);
        // The section table follows the optional header, whose size stands at pe + 20; the number
        // of sections is at pe + 6 and each header takes 40 bytes.
        const DWORD sections = pe + 24 + U16(pe + 20);
        for (DWORD i = 0; i < U16(pe + 6); ++i)
        {
            const DWORD header = sections + 40 * i;
            const DWORD address = U32(header + 12);
            // The size in memory and the size in the file can differ because of padding, so the
            // larger one bounds the section.
            const DWORD size = std::max(U32(header + 8), U32(header + 16));
            // For a section at address 0x1000 with its data at file offset 0x400, the address
            // 0x1020 gives 0x400 + 0x20 = 0x420.
            if (rva >= address && rva < address + size)
                return U32(header + 20) + (rva - address);
        }
        // File offset 0 is the "MZ" header and cannot hold export data, so 0 can stand for "in no
        // section".
        return 0;
    }

    std::string FBytes;
};

// The resource gives the versions twice, as binary numbers in its fixed part and as strings. Both
// are kept because they are set separately and can disagree.
struct VersionBlock
{
    std::wstring fixedFile;
    std::wstring fixedProduct;
    DWORD fileType = 0;
    std::wstring fileVersion;
    std::wstring productVersion;
    std::wstring description;
    std::wstring originalName;
};

// Each DWORD packs two 16-bit parts. Version 1.0.1020.30 is high 0x00010000 and low 0x03FC001E,
// where 0x03FC is 1020 and 0x1E is 30.
std::wstring Dotted(DWORD high, DWORD low)
{
    return std::to_wstring(HIWORD(high)) + L"." + std::to_wstring(LOWORD(high)) + L"." +
           std::to_wstring(HIWORD(low)) + L"." + std::to_wstring(LOWORD(low));
}

std::optional<VersionBlock> ReadVersion(const std::wstring& path)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    std::vector<BYTE> data(size);
    // A size of 0 means the file has no readable version resource, which the caller sees as
    // nullopt.
    if (size == 0 || !GetFileVersionInfoW(path.c_str(), 0, size, data.data()))
        return std::nullopt;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed)
        return std::nullopt;
    // VerQueryValueW returns pointers into `data`, so the text is copied before the buffer goes.
    // 040904B0 is the block for US English in Unicode; a name missing from it gives an empty
    // string, and the comparison in the test then fails.
    const auto text = [&](const wchar_t* name) {
        wchar_t* value = nullptr;
        UINT chars = 0;
        const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        return VerQueryValueW(data.data(), key.c_str(), reinterpret_cast<void**>(&value), &chars) && value
                   ? std::wstring(value)
                   : std::wstring();
    };
    return VersionBlock{Dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS),
                        Dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS),
                        fixed->dwFileType,
                        text(L"FileVersion"),
                        text(L"ProductVersion"),
                        text(L"FileDescription"),
                        text(L"OriginalFilename")};
}

bool Exports(const PeFile& file, const std::string& name)
{
    return std::find(file.exports.begin(), file.exports.end(), name) != file.exports.end();
}

// The loader files other tests rely on, as the build made them.
TEST(wv2fakeFiles, AreTheLoaderFilesTheTestsExpect)
{
    struct Expected
    {
        const wchar_t* file;
        WORD machine;
        const wchar_t* version;
        bool createsEnvironments;
    };
    // The noentry library lacks both functions that create an environment but keeps the other
    // exports, so createsEnvironments governs only those two checks.
    const Expected libraries[] = {
        {L"WebView2Loader.dll", IMAGE_FILE_MACHINE_I386, L"1.0.1020.30", true},
        {L"fixtures\\old\\WebView2Loader.dll", IMAGE_FILE_MACHINE_I386, L"0.9.579.0", true},
        {L"fixtures\\noentry\\WebView2Loader.dll", IMAGE_FILE_MACHINE_I386, L"1.0.1020.30", false},
#if !defined(WV2FAKE_WITHOUT_X64_FIXTURE)
        {L"fixtures\\x64\\WebView2Loader.dll", IMAGE_FILE_MACHINE_AMD64, L"1.0.1020.30", true},
#endif
    };
    for (const Expected& library : libraries)
    {
        SCOPED_TRACE(testing::Message() << library.file);
        const std::wstring path = testing_support::ExeDir() + L"\\" + library.file;
        const std::optional<PeFile> pe = PeReader(testing_support::ReadFileBytes(path)).Read();
        // The ASSERT ends the whole test, so the libraries after an unreadable one go unchecked;
        // the EXPECTs below let the loop continue.
        ASSERT_TRUE(pe);
        EXPECT_EQ(pe->machine, library.machine);
        EXPECT_EQ(Exports(*pe, "CreateCoreWebView2EnvironmentWithOptions"), library.createsEnvironments);
        EXPECT_EQ(Exports(*pe, "CreateCoreWebView2Environment"), library.createsEnvironments);
        EXPECT_TRUE(Exports(*pe, "GetAvailableCoreWebView2BrowserVersionString"));
        EXPECT_TRUE(Exports(*pe, "CompareBrowserVersions"));
        EXPECT_TRUE(Exports(*pe, "WV2Fake_LiveObjects"));
        for (const std::string& name : pe->exports)
        {
            // A stdcall function exported under its decorated name would look like _Name@4 on x86,
            // and GetProcAddress would not find it by the plain name.
            EXPECT_EQ(name.find('@'), std::string::npos) << name;
            EXPECT_NE(name.front(), '_') << name;
        }

        const std::optional<VersionBlock> version = ReadVersion(path);
        ASSERT_TRUE(version);
        EXPECT_EQ(version->fixedFile, library.version);
        EXPECT_EQ(version->fixedProduct, library.version);
        EXPECT_EQ(version->fileVersion, library.version);
        EXPECT_EQ(version->productVersion, library.version);
        EXPECT_EQ(version->fileType, static_cast<DWORD>(VFT_DLL));
        EXPECT_EQ(version->description, L"WebView2 loader test double");
        EXPECT_EQ(version->originalName, L"WebView2Loader.dll");
    }
}

// The record file's last line tells what was still alive when the library
// went: 0 for a host that let go of everything.
TEST(wv2fakeFiles, RecordFileEndsWithWhatWasStillAliveAtUnload)
{
    for (const bool leak : {false, true})
    {
        SCOPED_TRACE(leak ? "environment kept" : "environment released");
        testing_support::TempDir folder;
        const std::wstring path = folder.File(L"record.txt");
        // Set before the Loader below brings the library in, so that the script is already there
        // when the library looks for it.
        const testing_support::ScopedEnvironmentVariable script(L"WV2FAKE_SCRIPT", L"record=" + path);
        {
            // Locals go in reverse order: the handler first, then the library, and COM last. The
            // library is thus unloaded while the apartment still exists.
            const ComApartment apartment;
            const Loader loader;
            ASSERT_TRUE(loader.Loaded());
            CompletionHandler done(IID_EnvironmentCompletedHandler);
            ASSERT_EQ(loader.createWithOptions(nullptr, nullptr, nullptr, &done), S_OK);
            ASSERT_TRUE(PumpMessagesUntil([&] { return !done.invocations.empty(); }));
            if (leak)
                done.invocations[0].second->AddRef(); // never released: the library goes first
            // Drops the handler's own reference to the environment. In the leaking pass the extra
            // AddRef remains, which is the 1 in "live=1".
            done.invocations.clear();
            // The file is the record: a copy in memory would grow with every call of a long run.
            const auto inMemory = reinterpret_cast<WV2Fake_Record_t>(reinterpret_cast<void*>(
                GetProcAddress(GetModuleHandleW(L"WebView2Loader.dll"), "WV2Fake_Record")));
            ASSERT_NE(inMemory, nullptr);
            EXPECT_STREQ(inMemory(), L"");
        }
        // Read only after the inner block, because the detach line is written when the Loader's
        // destructor unloads the library. The "(null)" and "no" come from the three null arguments
        // passed above.
        EXPECT_EQ(testing_support::ReadFileBytes(path),
                  std::string("environment browser=(null) userdata=(null) options=no\ndetach live=") +
                      (leak ? "1" : "0") + "\n");
    }
}

// A host that goes while it still waits for an environment (a program
// closed before the runtime answered) leaks nothing: the request goes with
// the library, which lets go of the host's handler without calling it.
TEST(wv2fakeFiles, ARequestStillPendingAtUnloadGoesWithTheLibrary)
{
    testing_support::TempDir folder;
    const std::wstring path = folder.File(L"record.txt");
    // The delay of a minute is far longer than the test runs, so the request is certain to be
    // pending at unload.
    const testing_support::ScopedEnvironmentVariable script(L"WV2FAKE_SCRIPT",
                                                            L"record=" + path + L";delay-ms=60000");
    const ComApartment apartment;
    // Declared outside the Loader's block so that its count and invocations can still be examined
    // once the library is gone.
    CompletionHandler done(IID_EnvironmentCompletedHandler);
    {
        const Loader loader;
        ASSERT_TRUE(loader.Loaded());
        ASSERT_EQ(loader.createWithOptions(nullptr, nullptr, nullptr, &done), S_OK);
        EXPECT_EQ(done.HeldByDouble(), 1u);
    }
    // Confirms that the module really left the process; without that, the checks after it would
    // say nothing about unloading.
    EXPECT_EQ(GetModuleHandleW(L"WebView2Loader.dll"), nullptr);
    EXPECT_EQ(done.HeldByDouble(), 0u);
    EXPECT_TRUE(done.invocations.empty());
    EXPECT_EQ(testing_support::ReadFileBytes(path),
              "environment browser=(null) userdata=(null) options=no\ndetach live=0\n");
}

// A host that unloads the library while it still holds a view: FreeLibrary
// returns at once, and the view's window, whose code is the library's, goes
// on working until its parent goes. The process then ends as usual.
TEST(wv2fakeFiles, UnloadingWhileAViewIsOpenNeitherHangsNorPullsTheWindowsCode)
{
    const ComApartment apartment;
    ParentWindow parent;
    // An optional lets the test unload at a chosen moment, while the parent window and the
    // handlers are still alive.
    std::optional<Loader> loader;
    loader.emplace();
    ASSERT_TRUE(loader->Loaded());
    CompletionHandler environmentDone(IID_EnvironmentCompletedHandler);
    ASSERT_EQ(loader->createWithOptions(nullptr, nullptr, nullptr, &environmentDone), S_OK);
    ASSERT_TRUE(PumpMessagesUntil([&] { return !environmentDone.invocations.empty(); }));
    CompletionHandler controllerDone(IID_ControllerCompletedHandler);
    ASSERT_EQ(Call(environmentDone.invocations[0].second.Get(), EnvironmentSlot::CreateCoreWebView2Controller,
                   parent.Handle(), static_cast<IUnknown*>(&controllerDone)),
              S_OK);
    ASSERT_TRUE(PumpMessagesUntil([&] { return !controllerDone.invocations.empty(); }));
    ASSERT_TRUE(controllerDone.invocations[0].second);
    // This reference keeps the view open after the lists are cleared, so the view is still there
    // when FreeLibrary runs.
    controllerDone.invocations[0].second->AddRef(); // never released: the library goes first
    controllerDone.invocations.clear();
    environmentDone.invocations.clear();
    const HWND view = parent.ViewWindow();
    ASSERT_NE(view, nullptr);

    const ULONGLONG start = GetTickCount64();
    // Runs ~Loader and so FreeLibrary. The time limit shows that it does not wait for the view,
    // and the module must still be found afterwards because the view's window procedure lies in
    // it.
    loader.reset();
    EXPECT_LT(GetTickCount64() - start, 2000u);
    EXPECT_NE(GetModuleHandleW(L"WebView2Loader.dll"), nullptr) << "the view still needs the library's code";
    DWORD_PTR answer = 0;
    // The call returns 0 on failure or timeout, so a nonzero result means the window still handles
    // messages. The timeout keeps the test from blocking if the view's thread no longer answers.
    EXPECT_NE(SendMessageTimeoutW(view, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(parent.Handle()),
                                  MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN), SMTO_ABORTIFHUNG, 2000, &answer),
              0);
    EXPECT_EQ(answer, static_cast<DWORD_PTR>(MA_NOACTIVATE));

    // Destroying a parent destroys its child windows too. The view is waited for while pumping
    // instead of being expected gone at once.
    parent.Destroy();
    EXPECT_TRUE(PumpMessagesUntil([&] { return !IsWindow(view); }));
}

} // namespace
} // namespace host
