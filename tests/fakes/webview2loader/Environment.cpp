/*
 * Answers the host's requests for an environment and for controllers, with outcomes a test script
 * picks by request number. Each request is recorded and either refused at once or packed with its
 * handler into a shared request object, which a posted task completes later by invoking that
 * handler. File-level counters number the requests and the browser process. An environment keeps
 * the process number it was born under, and once that number has moved on it refuses new
 * controllers.
 */
#include "Environment.h"

#include "Controller.h"
#include "Dispatcher.h"
#include "Record.h"

#include <memory>
#include <utility>

namespace wv2fake
{

namespace
{
using EnvironmentHandler = wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;
using ControllerHandler = wv2::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler;

// The browser process of the moment, and how many environments of it live.
unsigned browserProcess = 1;
int environmentsOfIt = 0;
// Requests so far, by which the script names single ones and the record
// names a controller's environment.
unsigned environmentRequests = 0;
unsigned controllerRequests = 0;

struct CoTaskMemFreer
{
    void operator()(wchar_t* text) const noexcept { CoTaskMemFree(text); }
};
using CoTaskString = std::unique_ptr<wchar_t, CoTaskMemFreer>;

// The runtime reads every option it is given (the strings are ours to free);
// the record keeps what it read, so a test can tell one request's options
// from another's.
std::wstring ReadOptions(wv2::ICoreWebView2EnvironmentOptions* options)
{
    if (!options)
        return L"no";
    const auto* slots = options->lpVtbl;
    using Getter = decltype(slots->get_Language);
    // The result is one flat text, for example "yes arguments=--x language=de version= sso=0"; a
    // getter that fails or yields null leaves its value empty.
    const std::pair<const wchar_t*, Getter> texts[] = {
        {L"arguments", slots->get_AdditionalBrowserArguments},
        {L"language", slots->get_Language},
        {L"version", slots->get_TargetCompatibleBrowserVersion}};
    std::wstring read = L"yes";
    for (const auto& [name, getter] : texts)
    {
        LPWSTR value = nullptr;
        const HRESULT hr = getter(options, &value);
        const CoTaskString owned(value);
        read += std::wstring(L" ") + name + L"=" + (SUCCEEDED(hr) && value ? value : L"");
    }
    BOOL allowSingleSignOn = FALSE;
    slots->get_AllowSingleSignOnUsingOSPrimaryAccount(options, &allowSingleSignOn);
    return read + L" sso=" + (allowSingleSignOn ? L"1" : L"0");
}

std::wstring TextOrNull(PCWSTR text)
{
    return text ? std::wstring(text) : std::wstring(L"(null)");
}

struct EnvironmentRequest
{
    EnvironmentRequest(EnvironmentHandler* handler, std::shared_ptr<const Script> script, unsigned number)
        : handler(handler), script(std::move(script)), number(number)
    {
    }

    // FailNow was already answered in RequestEnvironment, so only FailLate is singled out here.
    // The local reference goes when this returns, so the environment lives on only if the host
    // added its own during Invoke.
    void Complete() const
    {
        EnvironmentHandler* host = handler.get();
        const Outcome& outcome = script->EnvironmentOutcome(number);
        if (outcome.kind == Outcome::Kind::FailLate)
        {
            host->lpVtbl->Invoke(host, outcome.hr, nullptr);
            return;
        }
        const Ref<Environment> environment = MakeObject<Environment>(script, number);
        host->lpVtbl->Invoke(host, S_OK, environment.get());
    }

    HostRef<EnvironmentHandler> handler;
    std::shared_ptr<const Script> script;
    unsigned number;
    PendingToken pending;
};

// Carries a controller that already exists, view included, while the host still waits. Dropping
// the last shared pointer to the request releases the controller, the handler and the pending
// count together.
struct ControllerRequest
{
    ControllerRequest(ControllerHandler* handler, Ref<Controller> controller, HWND parent, Outcome outcome)
        : handler(handler), controller(std::move(controller)), parent(parent), outcome(outcome)
    {
    }

    HostRef<ControllerHandler> handler;
    Ref<Controller> controller;
    HWND parent;
    Outcome outcome;
    // Its completion found the browser process gone and went behind the word of the end.
    bool behindTheEnd = false;
    PendingToken pending;
};

// Declared ahead because completing a request can schedule it again.
bool ScheduleCompletion(std::shared_ptr<ControllerRequest> request, UINT delayMs, bool repeat);

void CompleteController(const std::shared_ptr<ControllerRequest>& request, bool repeat)
{
    HRESULT hr = S_OK;
    bool handOver = true;
    const View& view = request->controller->GetView();
    if (view.BrowserGone())
    {
        // The view died with the process before the host had it. The runtime
        // tells the views it had handed over first: this waits behind their
        // word of the end, posted when the process went.
        if (repeat)
            return;
        // The first pass finds false, sets it and posts the request again; the second finds true
        // and goes on to answer kClosed, so the detour happens just once.
        if (!std::exchange(request->behindTheEnd, true))
        {
            ScheduleCompletion(request, 0, false);
            return;
        }
        hr = kClosed;
        handOver = false;
    }
    else if (!repeat && view.ParentGone())
    {
        hr = E_ABORT;
        handOver = false;
    }
    else if (request->outcome.kind == Outcome::Kind::FailLate)
    {
        hr = request->outcome.hr;
        handOver = false;
    }
    else if (request->outcome.kind == Outcome::Kind::Null)
    {
        // The result stays S_OK here, so the host gets success together with a null controller.
        handOver = false;
    }
    Record(L"controller-done parent=" + HandleText(request->parent) + L" hr=" + ResultText(hr));
    // A view the host will never get closes before the host hears about it.
    if (!handOver)
        request->controller = {};
    ControllerHandler* host = request->handler.get();
    host->lpVtbl->Invoke(host, hr, request->controller.get());
    // The same controller is delivered a second time. That pass has repeat set, which stops a
    // third.
    if (handOver && !repeat && request->outcome.kind == Outcome::Kind::Twice)
        ScheduleCompletion(request, 0, true);
}

// The request stays pending until its last completion has been delivered.
bool ScheduleCompletion(std::shared_ptr<ControllerRequest> request, UINT delayMs, bool repeat)
{
    // The task's copy of the shared pointer keeps the request alive; if posting fails, the handler
    // is not invoked by this call.
    return PostTask(delayMs, [request, repeat] { CompleteController(request, repeat); });
}
} // namespace

const wv2::ICoreWebView2EnvironmentVtbl Environment::kVtbl{
    .QueryInterface = UnknownSlots<Environment>::QueryInterface,
    .AddRef = UnknownSlots<Environment>::AddRef,
    .Release = UnknownSlots<Environment>::Release,
    .CreateCoreWebView2Controller = Forwarded<&Environment::CreateController>,
    .CreateWebResourceResponse = NotImplemented,
    .get_BrowserVersionString = Forwarded<&Environment::GetBrowserVersionString>,
    .add_NewBrowserVersionAvailable = NotImplemented,
    .remove_NewBrowserVersionAvailable = NotImplemented,
};

bool EndBrowserProcess()
{
    if (environmentsOfIt == 0 && !View::AnyUsable())
        return false;
    // Moving the number on is what marks the earlier environments dead. With three alive in
    // process 1, this leaves process 2 with a count of 0, and their later destruction does not
    // touch that count.
    ++browserProcess;
    environmentsOfIt = 0;
    View::BrowserProcessEnded();
    return true;
}

// The process number is taken when the completion builds the object, not when the host asked, so a
// request still pending while the process ends yields an environment of the next one.
Environment::Environment(std::shared_ptr<const Script> script, unsigned request)
    : ComObject(&kVtbl), FScript(std::move(script)), FScriptGeneration(ScriptGeneration()), FRequest(request),
      FBrowserProcess(browserProcess)
{
    ++environmentsOfIt;
}

Environment::~Environment()
{
    if (FBrowserProcess == browserProcess)
        --environmentsOfIt;
}

// The returned reference is to the member, which a later call may replace; a caller that needs the
// script for longer copies the pointer.
const std::shared_ptr<const Script>& Environment::CurrentScript()
{
    if (FScriptGeneration != ScriptGeneration())
    {
        FScript = std::make_shared<const Script>(wv2fake::CurrentScript());
        FScriptGeneration = ScriptGeneration();
    }
    return FScript;
}

HRESULT Environment::CreateController(HWND parent, ControllerHandler* handler)
{
    if (!handler)
        return E_INVALIDARG;
    // HWND_MESSAGE is a special parent value rather than a real window, so IsWindow cannot vouch
    // for it. Calls refused up to here use no request number and leave no record, whereas one on a
    // dead environment does both.
    if (parent != HWND_MESSAGE && !IsWindow(parent))
        return HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE);
    const unsigned number = ++controllerRequests;
    Record(L"controller parent=" + HandleText(parent) + L" environment=" + std::to_wstring(FRequest) +
           L" process=" + std::to_wstring(FBrowserProcess));
    if (FBrowserProcess != browserProcess)
        return kBrowserGone;
    const std::shared_ptr<const Script> script = CurrentScript();
    const Outcome& outcome = script->ControllerOutcome(number);
    if (outcome.kind == Outcome::Kind::FailNow)
        return outcome.hr;
    Ref<Controller> controller;
    // The view is made before the request is queued, so a failure to make it is returned directly
    // and the handler hears nothing.
    const HRESULT created = Controller::Create(parent, script, controller);
    if (FAILED(created))
        return created;
    auto request = std::make_shared<ControllerRequest>(handler, std::move(controller), parent, outcome);
    return ScheduleCompletion(std::move(request), script->delayMs, false) ? S_OK : E_FAIL;
}

HRESULT Environment::GetBrowserVersionString(LPWSTR* versionInfo)
{
    return CopyToCaller(CurrentScript()->runtimeVersion, versionInfo);
}

HRESULT RequestEnvironment(PCWSTR browserFolder, PCWSTR userDataFolder,
                           wv2::ICoreWebView2EnvironmentOptions* options, EnvironmentHandler* handler)
{
    auto script = std::make_shared<const Script>(CurrentScript());
    SetRecordFile(script->recordPath);
    Record(L"environment browser=" + TextOrNull(browserFolder) + L" userdata=" + TextOrNull(userDataFolder) +
           L" options=" + ReadOptions(options));
    // Counted before the handler check: a first call with a null handler uses up number 1, and the
    // next request follows the script's outcome for 2.
    const unsigned number = ++environmentRequests;
    if (!handler)
        return E_INVALIDARG;
    const Outcome& outcome = script->EnvironmentOutcome(number);
    if (outcome.kind == Outcome::Kind::FailNow)
        return outcome.hr;
    // Read before the script pointer is moved into the request, after which it is null.
    const UINT delayMs = script->delayMs;
    auto request = std::make_shared<const EnvironmentRequest>(handler, std::move(script), number);
    return PostTask(delayMs, [request] { request->Complete(); }) ? S_OK : E_FAIL;
}

} // namespace wv2fake
