// Owners for what C functions hand out.

#pragma once

#include <cstdlib>
#include <memory>

namespace VYR {

template <auto release>
struct Releaser {
    void operator()(auto* object) const { release(object); }
};

/// A handle together with the function that frees it: `Owned<VYRKeyDB, VYRFreeKeyDB>`.
template <class T, auto release>
using Owned = std::unique_ptr<T, Releaser<release>>;

/// A block from `malloc`.
template <class T = char>
using Malloced = Owned<T, std::free>;

/// Lets an owner stand where a C function wants `T**`: `VYRNewContext(out(context))`. The owner
/// takes the result at the end of the full expression.
template <class Owner>
class OutParameter {
public:
    explicit OutParameter(Owner& owner) : owner_(owner) {}
    OutParameter(const OutParameter&) = delete;
    OutParameter& operator=(const OutParameter&) = delete;
    ~OutParameter() { owner_.reset(result_); }

    operator typename Owner::pointer *() { return &result_; }

private:
    Owner& owner_;
    typename Owner::pointer result_ = nullptr;
};

template <class Owner>
OutParameter<Owner> out(Owner& owner)
{
    return OutParameter<Owner>(owner);
}

} // namespace VYR
