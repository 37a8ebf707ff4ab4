// StartWebView2 against the loader library's faults and on success. Each case
// runs in a process of its own, so the process-wide loader starts fresh.
#include "uWVLoader.h"

#include "FakeRuntime.h"
#include "ModalBoxWatcher.h"
#include "Pump.h"
#include "TestEnvironment.h"
#include "WebViewTestKit.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

namespace
{

using namespace webview_tests;
using testing_support::ModalBoxWatcher;
using testing_support::PumpMessagesFor;
using testing_support::PumpMessagesUntil;
using testing_support::TempDir;

// Gives ownership to the process-wide slot and returns a plain pointer for setting up the loader.
// The pointer is read before the move empties the unique_ptr, and it must not be used after
// Finalization, which destroys the loader.
wv::TWVLoader* MakeGlobalLoader()
{
    auto loader = std::make_unique<wv::TWVLoader>(nullptr);
    wv::TWVLoader* result = loader.get();
    wv::SetGlobalWebView2Loader(std::move(loader));
    return result;
}

// Each puts a library file (or none) in `dir` and returns the LoaderDllPath to use.
using LibraryMaker = std::function<std::wstring(const TempDir& dir)>;

// Only names a path in the fresh folder. Nothing is created there, so the file is absent.
std::wstring Missing(const TempDir& dir)
{
    return dir.File(L"WebView2Loader.dll");
}

// Makes a directory under the library's own name, so the path exists but can't be opened as a
// library file.
std::wstring Folder(const TempDir& dir)
{
    CreateDirectoryW(dir.File(L"WebView2Loader.dll").c_str(), nullptr);
    return dir.File(L"WebView2Loader.dll");
}

// The content is captured by value because the maker is stored in a test parameter and runs long
// after this call has returned. Its size is passed along, so zero bytes inside an image don't cut
// it short.
LibraryMaker Bytes(std::string content)
{
    return [content](const TempDir& dir) {
        testing_support::WriteFileBytes(dir.File(L"WebView2Loader.dll"), content.data(), content.size());
        return dir.File(L"WebView2Loader.dll");
    };
}

// The double is read when the case runs, not when the parameter list is built. A count beyond the
// file's length would give the whole file, since substr stops at the end.
LibraryMaker FirstBytesOfDouble(size_t count)
{
    return [count](const TempDir& dir) {
        std::string bytes = testing_support::ReadFileBytes(DoubleLibrary());
        return Bytes(bytes.substr(0, count))(dir);
    };
}

// The double's bytes with one edit made by `edit`, which is given them.
LibraryMaker EditedDouble(std::function<void(std::string& bytes)> edit)
{
    return [edit](const TempDir& dir) {
        std::string bytes = testing_support::ReadFileBytes(DoubleLibrary());
        edit(bytes);
        return Bytes(bytes)(dir);
    };
}

// Overwrites four bytes in place and never lengthens the image. The finders below return
// bytes.size() when they find nothing, and an offset built on that fails the bounds test here, so
// the case reports a failure instead of writing past the end. memcpy is used because the offset
// need not be aligned.
void PutDword(std::string& bytes, size_t offset, DWORD value)
{
    if (offset + sizeof(value) > bytes.size())
    {
        ADD_FAILURE() << "no DWORD at " << offset << " of the double's " << bytes.size() << " bytes";
        return;
    }
    std::memcpy(bytes.data() + offset, &value, sizeof(value));
}

// Where the 32-bit optional header's entry for the resources lies.
size_t ResourceDirectoryEntry(const std::string& bytes)
{
    // The DOS header's e_lfanew says where the NT headers begin, and everything after is counted
    // from there.
    DWORD nt = 0;
    std::memcpy(&nt, bytes.data() + offsetof(IMAGE_DOS_HEADER, e_lfanew), sizeof(nt));
    // Past the NT headers' start come the 4-byte signature, the 20-byte file header, 96 bytes of
    // optional header before the directories, and two 8-byte entries before the resources' one.
    // With e_lfanew at 128 that gives 128 + 4 + 20 + 96 + 16 = 264.
    return nt + sizeof(DWORD) + sizeof(IMAGE_FILE_HEADER) + offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory) +
           IMAGE_DIRECTORY_ENTRY_RESOURCE * sizeof(IMAGE_DATA_DIRECTORY);
}

// Where the version resource begins: three words before its key.
size_t VersionResourceStart(const std::string& bytes)
{
    // The key is stored as UTF-16, so it is searched for as raw bytes. sizeof takes in the
    // terminator: 16 characters, 32 bytes.
    const wchar_t key[] = L"VS_VERSION_INFO";
    const size_t at = bytes.find(std::string(reinterpret_cast<const char*>(key), sizeof(key)));
    if (at == std::string::npos || at < 3 * sizeof(WORD))
        ADD_FAILURE() << "the double has no version resource";
    // The three words are the resource's length, its value's length and its type, 6 bytes in all,
    // so a key at 1006 means a start at 1000.
    return at == std::string::npos ? bytes.size() : at - 3 * sizeof(WORD);
}

// Where the version resource's fixed file information begins: at its signature.
size_t FixedFileInfoStart(const std::string& bytes)
{
    // The signature 0xFEEF04BD as it lies in the file, lowest byte first.
    const char signature[] = {'\xBD', '\x04', '\xEF', '\xFE'};
    // The search begins at the version resource, so the same four bytes earlier in the image, in
    // code for instance, can't be taken for the signature.
    const size_t at = bytes.find(std::string(signature, sizeof(signature)), VersionResourceStart(bytes));
    if (at == std::string::npos)
        ADD_FAILURE() << "the double's version resource has no fixed file information";
    return at == std::string::npos ? bytes.size() : at;
}

// Uses a library built beforehand and leaves the folder alone. The lambda keeps only the pointer,
// so the name has to outlive it, as a string literal does.
LibraryMaker Fixture(const wchar_t* name)
{
    return [name](const TempDir&) { return FixtureLibrary(name); };
}

// Puts nothing in the folder. The Environment cases use it, as their failures come from the
// double's script and not from the library file.
std::wstring BesideExecutable(const TempDir&)
{
    return L"";
}

// The cases fill this by position, so the order of the fields matters, and a new one belongs at
// the end with a default. The defaults describe the common case: files checked, box shown, failure
// reported by StartWebView2, library unloaded again.
struct FaultCase
{
    const char* Name;
    LibraryMaker Library;
    // Each part must occur somewhere in the single log entry. The wording around them is left
    // open.
    std::vector<std::wstring> EntryParts;
    const wchar_t* Script = nullptr; // for the double, when the library gets that far
    bool CheckFiles = true;
    bool ShowMessageDlg = true;
    bool Late = false;               // reported in the completion, not by StartWebView2
    bool LibraryStaysLoaded = false; // loaded until the loader goes
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in FaultCase's namespace.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.Name;
}

class LoaderFaults : public ::testing::TestWithParam<FaultCase>
{
};

// The same checks serve every case: one log entry, no environment, no callback, the current
// directory as it was, and the library gone at the latest after Finalization.
TEST_P(LoaderFaults, FailWithOneClearEntryAndLeaveNothingBehind)
{
    const FaultCase& c = GetParam();
    ComApartment com;
    TempDir dir;
    // Kept apart from the library's folder, so the current directory never happens to be the place
    // where the library lies.
    TempDir startFolder;
    const std::wstring library = c.Library(dir);
    if (library == FixtureLibrary(L"x64"))
        SKIP_WITHOUT_X64_FIXTURE();
    // Optional, so the variable is set only for cases with a script. It is declared outside the if
    // because it must stay set until the whole start, including a late completion, is over.
    std::optional<testing_support::ScopedEnvironmentVariable> script;
    if (c.Script)
        script.emplace(L"WV2FAKE_SCRIPT", c.Script);
    ASSERT_TRUE(SetCurrentDirectoryW(startFolder.Path().c_str()));

    wv::TWVLoader* loader = MakeGlobalLoader();
    loader->SetUserDataFolder(dir.File(L"CustomCache"));
    loader->SetLoaderDllPath(library);
    loader->SetCheckFiles(c.CheckFiles);
    loader->SetShowMessageDlg(c.ShowMessageDlg);
    // Counts calls to a callback that must not come. The lambda holds a reference to this local,
    // and Finalization at the end of the test removes the loader before the local goes.
    int created = 0;
    loader->OnEnvironmentCreated =
        std::make_shared<const std::function<void(vcl::TObject*)>>([&](vcl::TObject*) { ++created; });

    ModalBoxWatcher watcher;
    const bool started = loader->StartWebView2();
    // Taken at once, so a box shown inside StartWebView2 can be told from one that appears while
    // messages are pumped later.
    const size_t boxesDuringStart = watcher.Count();
    EXPECT_EQ(CurrentDirectory(), startFolder.Path());
    // A late failure is unknown when the call returns, so the start itself still reports success.
    EXPECT_EQ(started, c.Late);
    if (c.Late)
    {
        EXPECT_FALSE(loader->InitializationError()) << "the failure came back synchronously";
        PumpMessagesUntil([&] { return loader->InitializationError(); });
    }
    // Pumping on gives a second entry, a stray callback or a belated box time to appear before the
    // counts are checked.
    PumpMessagesFor(100);

    EXPECT_TRUE(loader->InitializationError());
    EXPECT_FALSE(loader->Initialized());
    EXPECT_EQ(loader->CoreWebView2Environment(), nullptr);
    EXPECT_EQ(created, 0);
    const std::vector<std::wstring> entries = LogEntries(loader->ErrorMessage());
    // Must be an ASSERT, since entries[0] is read below.
    ASSERT_EQ(entries.size(), 1u) << testing::PrintToString(loader->ErrorMessage());
    for (const std::wstring& part : c.EntryParts)
        EXPECT_TRUE(Contains(entries[0], part))
            << testing::PrintToString(entries[0]) << " lacks " << testing::PrintToString(part);
    if (!library.empty())
    {
        EXPECT_TRUE(Contains(entries[0], library)) << testing::PrintToString(entries[0]);
    }

    // A box belongs only to a failure inside StartWebView2. RefusedAtOnce expects one, FailedLater
    // expects none although its ShowMessageDlg is true, and MissingWithoutBox expects none because
    // the option is off.
    const size_t expectedBoxes = c.ShowMessageDlg && !c.Late ? 1 : 0;
    EXPECT_EQ(boxesDuringStart, expectedBoxes);
    const auto boxes = watcher.Boxes();
    ASSERT_EQ(boxes.size(), expectedBoxes);
    if (expectedBoxes)
    {
        EXPECT_EQ(boxes[0].Caption, L"Error");
        EXPECT_EQ(boxes[0].Text, loader->ErrorMessage());
        EXPECT_TRUE(boxes[0].HasIcon);
        EXPECT_EQ(boxes[0].ButtonCount, 1);
        EXPECT_TRUE(boxes[0].HasOkButton);
        EXPECT_EQ(boxes[0].Owner, nullptr);
    }

    // By its name: a library of that name from anywhere, the search path included.
    EXPECT_EQ(GetModuleHandleW(wv::LoaderLibraryName) != nullptr, c.LibraryStaysLoaded);
    // Destroys the global loader. For cases with LibraryStaysLoaded this is the step that lets the
    // library go, which the next line checks.
    wv::uWVLoaderUnit.Finalization();
    EXPECT_EQ(GetModuleHandleW(wv::LoaderLibraryName), nullptr);
}

// The double lies beside every test executable, first on the search path: a
// loader that fell back on the search path would find it.
INSTANTIATE_TEST_SUITE_P(
    Library, LoaderFaults,
    ::testing::Values(
        FaultCase{"Missing", Missing, {L"was not found"}},
        FaultCase{
            "MissingWithoutFileChecks", Missing, {L"could not be loaded", L"0x8007007E"}, nullptr, false},
        FaultCase{"MissingWithoutBox", Missing, {L"was not found"}, nullptr, true, false},
        FaultCase{"FolderOfThatName", Folder, {L"is a folder"}},
        FaultCase{"ZeroBytes", Bytes(""), {L"empty file"}},
        FaultCase{"CutInsideTheHeaders", FirstBytesOfDouble(100), {L"incomplete", L"100 bytes"}},
        FaultCase{"CutAfterTheHeaders", FirstBytesOfDouble(2048), {L"incomplete", L"2048 bytes"}},
        FaultCase{"NotAnImage", Bytes("This is a text file, not a library.\r\n"), {L"not a Windows library"}},
        FaultCase{"Built64Bit", Fixture(L"x64"), {L"64-bit x64", L"0x8664"}},
        FaultCase{"OlderThanAccepted", Fixture(L"old"), {L"version 0.9.579.0", L"1.0.1020.30"}},
        // The version is the file's, not the product's, which these leave at 1.0.1020.30.
        FaultCase{"OnlyItsFileVersionOlder",
                  EditedDouble([](std::string& bytes) {
                      // MAKELONG takes the low word first. (9, 0) therefore stores major 0 and
                      // minor 9, and (0, 579) stores build 579 and revision 0, which reads as
                      // 0.9.579.0.
                      const size_t info = FixedFileInfoStart(bytes);
                      PutDword(bytes, info + offsetof(VS_FIXEDFILEINFO, dwFileVersionMS), MAKELONG(9, 0));
                      PutDword(bytes, info + offsetof(VS_FIXEDFILEINFO, dwFileVersionLS), MAKELONG(0, 579));
                  }),
                  {L"version 0.9.579.0", L"1.0.1020.30"}},
        FaultCase{"WithoutResources",
                  EditedDouble([](std::string& bytes) {
                      // A directory entry is an address followed by a size. Both are cleared, as
                      // in an image linked without resources.
                      PutDword(bytes, ResourceDirectoryEntry(bytes), 0);
                      PutDword(bytes, ResourceDirectoryEntry(bytes) + sizeof(DWORD), 0);
                  }),
                  {L"no version information", L"1.0.1020.30"}},
        FaultCase{"ResourcesOutsideEverySection",
                  EditedDouble([](std::string& bytes) {
                      // Only the address changes and the size stays, so the image still claims to
                      // have resources, but at an address that no section covers.
                      PutDword(bytes, ResourceDirectoryEntry(bytes), 0x7FFF0000);
                  }),
                  {L"no version information"}},
        FaultCase{"VersionWithoutFixedFileInformation",
                  EditedDouble([](std::string& bytes) {
                      // The value's length, the resource's second word.
                      const size_t start = VersionResourceStart(bytes);
                      bytes[start + 2] = bytes[start + 3] = 0;
                  }),
                  {L"no version information"}},
        FaultCase{"VersionWithoutItsSignature",
                  EditedDouble([](std::string& bytes) { PutDword(bytes, FixedFileInfoStart(bytes), 0); }),
                  {L"no version information"}},
        FaultCase{"WithoutEntryPoint",
                  Fixture(L"noentry"),
                  {L"no entry point", L"CreateCoreWebView2EnvironmentWithOptions"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Here the library passes its checks and is loaded, and creating the environment fails. The two
// cases differ in Late: one error comes back from the call itself, the other through the
// completion. Both keep the library loaded until the loader goes, and both must name the user data
// folder in the entry.
INSTANTIATE_TEST_SUITE_P(Environment, LoaderFaults,
                         ::testing::Values(FaultCase{"RefusedAtOnce",
                                                     BesideExecutable,
                                                     {L"refused", L"0x80070005", L"CustomCache"},
                                                     L"environment=fail-now:0x80070005",
                                                     true,
                                                     true,
                                                     false,
                                                     true},
                                           FaultCase{"FailedLater",
                                                     BesideExecutable,
                                                     {L"could not create", L"0x8007139F", L"CustomCache"},
                                                     L"environment=fail-late:0x8007139F",
                                                     true,
                                                     true,
                                                     true,
                                                     true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(LoaderStart, EnvironmentCreatedOnceWithInitializedAlreadyTrue)
{
    ComApartment com;
    // Records the calls that reach the double and counts its live objects. It has to outlive
    // Finalization, because the leak check reads it afterwards.
    testing_support::FakeRuntime fake;
    ASSERT_TRUE(fake.Loaded());
    TempDir startFolder;
    ASSERT_TRUE(SetCurrentDirectoryW(startFolder.Path().c_str()));
    // Handed over unchanged: spaces, letters beyond ASCII, a folder that does not exist yet.
    const std::wstring profile = startFolder.Path() + L"\\Zafirel \u00DCbung\\CustomCache";

    wv::TWVLoader* loader = MakeGlobalLoader();
    loader->SetUserDataFolder(profile);
    // One element for each callback: the length gives the number of calls, and the value tells
    // whether the loader was already usable inside that call.
    std::vector<bool> initializedInside;
    vcl::TObject* sender = nullptr;
    // The test keeps its own reference so that use_count can show later whether the loader has
    // dropped its one.
    auto callback = std::make_shared<const std::function<void(vcl::TObject*)>>([&](vcl::TObject* Sender) {
        sender = Sender;
        initializedInside.push_back(loader->Initialized() && loader->CoreWebView2Environment());
    });
    loader->OnEnvironmentCreated = callback;

    ModalBoxWatcher watcher;
    EXPECT_TRUE(loader->StartWebView2());
    // The callback must wait for the message loop, so that a caller can finish its own setup after
    // StartWebView2 returns.
    EXPECT_TRUE(initializedInside.empty()) << "called back from inside StartWebView2";
    EXPECT_FALSE(loader->Initialized());
    EXPECT_FALSE(loader->InitializationError());
    EXPECT_EQ(CurrentDirectory(), startFolder.Path());
    ASSERT_TRUE(PumpMessagesUntil([&] { return !initializedInside.empty(); }));
    // Made after the first start has completed. It must return true without creating a second
    // environment, which the single record below confirms.
    EXPECT_TRUE(loader->StartWebView2()) << "a second start reports the state";
    PumpMessagesFor(200);

    // Compares count and state together: one call, made when the loader was initialized and had
    // its environment.
    EXPECT_EQ(initializedInside, std::vector<bool>{true});
    EXPECT_EQ(sender, loader);
    EXPECT_TRUE(loader->Initialized());
    EXPECT_FALSE(loader->InitializationError());
    EXPECT_EQ(loader->ErrorMessage(), L"");
    EXPECT_EQ(watcher.Count(), 0u);
    EXPECT_EQ(fake.CountRecord(L"environment "), 1) << testing::PrintToString(fake.Record());
    EXPECT_EQ(fake.CountRecord(L"environment browser=(null) userdata=" + profile + L" options=yes"), 1)
        << testing::PrintToString(fake.Record());

    // The end section: environment released, the callable's second reference dropped.
    wv::uWVLoaderUnit.Finalization();
    EXPECT_EQ(wv::GlobalWebView2Loader(), nullptr);
    // Only the test's own reference is left, so the loader no longer holds the callable or
    // anything it captures.
    EXPECT_EQ(callback.use_count(), 1);
    EXPECT_EQ(fake.LiveObjects(), 0);
}

// A relative LoaderDllPath is read against the current directory, which is the
// executable's folder during the checks and the load only with SetCurrentDir.
class LoaderCurrentDirectory : public ::testing::TestWithParam<bool>
{
};

// One relative path serves both runs. The start folder is empty and the double lies beside the
// executable, so whether the library is found depends only on which folder is current during the
// load.
TEST_P(LoaderCurrentDirectory, IsTheExecutablesFolderDuringTheLoadOnlyWhenAsked)
{
    const bool switchFolder = GetParam();
    ComApartment com;
    TempDir startFolder;
    ASSERT_TRUE(SetCurrentDirectoryW(startFolder.Path().c_str()));
    wv::TWVLoader* loader = MakeGlobalLoader();
    loader->SetSetCurrentDir(switchFolder);
    // No watcher runs in this test, so a box in the failing run would wait for someone to close
    // it.
    loader->SetShowMessageDlg(false);
    loader->SetLoaderDllPath(L"WebView2Loader.dll");

    EXPECT_EQ(loader->StartWebView2(), switchFolder) << testing::PrintToString(loader->ErrorMessage());
    // Holds in both runs: a switch made for the load is undone before StartWebView2 returns.
    EXPECT_EQ(CurrentDirectory(), startFolder.Path());
    if (switchFolder)
    {
        EXPECT_TRUE(PumpMessagesUntil([&] { return loader->Initialized(); }));
    }
    else
    {
        // The entry names the full path that was tried, which shows that the relative name was
        // resolved against the start folder.
        EXPECT_TRUE(Contains(loader->ErrorMessage(), startFolder.File(L"WebView2Loader.dll")));
    }
    wv::uWVLoaderUnit.Finalization();
}

INSTANTIATE_TEST_SUITE_P(SetCurrentDir, LoaderCurrentDirectory, ::testing::Bool());

} // namespace
