#include "ComSupport.h"

#include <cstring>

namespace wv2fake
{

namespace
{
// The two counters tests read through WV2Fake_LiveObjects and
// WV2Fake_PendingRequests. Trivially destructible: still valid while the
// library is being unloaded.
std::atomic<long> liveObjects{0};
std::atomic<int> pendingRequests{0};
} // namespace

LiveToken::LiveToken() noexcept
{
    ++liveObjects;
}

LiveToken::LiveToken(const LiveToken&) noexcept
{
    ++liveObjects;
}

LiveToken::~LiveToken()
{
    --liveObjects;
}

long LiveCount() noexcept
{
    return liveObjects;
}

PendingToken::PendingToken() noexcept
{
    ++pendingRequests;
}

PendingToken::~PendingToken()
{
    --pendingRequests;
}

int PendingCount() noexcept
{
    return pendingRequests;
}

HRESULT CopyToCaller(std::wstring_view text, LPWSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (!*out)
        return E_OUTOFMEMORY;
    std::memcpy(*out, text.data(), text.size() * sizeof(wchar_t));
    (*out)[text.size()] = L'\0';
    return S_OK;
}

} // namespace wv2fake
