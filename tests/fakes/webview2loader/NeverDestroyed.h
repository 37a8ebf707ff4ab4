// A global of the double that outlives the C runtime's exit-time destructors:
// objects a leaky host still holds, or tasks still queued, must not be torn
// down (and call back into the host) while the process is exiting.
#pragma once
#include <utility>

namespace wv2fake
{

template <class T>
class NeverDestroyed
{
public:
    template <class... Args>
    explicit NeverDestroyed(Args&&... args) : FValue(std::forward<Args>(args)...)
    {
    }
    ~NeverDestroyed() {}
    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;

    T& Get() noexcept { return FValue; }

private:
    union {
        T FValue;
    };
};

} // namespace wv2fake
