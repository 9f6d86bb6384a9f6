// The one place where core failures become public exceptions, with the text and ownership steps
// that every public method shares.

#pragma once

#include "qel/internal/Exception.h"
#include "qel/internal/SoapException.h"

#include <vyr/qel/base.hpp>

#include <cxxabi.h>

#include <exception>
#include <memory>
#include <string>

namespace VYR::qel::api {

/// Whether the exception being handled is no C++ object, as with thread cancellation, which
/// must go on unwinding. Call it in a handler only.
inline bool isForeignUnwinding()
{
    return abi::__cxa_current_exception_type() == nullptr;
}

/// Runs the body of one public member and turns what it throws into a public exception. A body
/// holds core calls only, never another translated call: a public exception thrown inside would
/// be caught below as an unknown failure. Thread cancellation passes through untouched.
template <class Body>
decltype(auto) translated(Body&& body)
{
    try {
        return body();
    } catch (const internal::SoapException& failure) {
        throw SoapException(failure);
    } catch (const internal::VYRException& failure) {
        throw VYRException(failure);
    } catch (const std::exception& failure) {
        throw Exception(failure.what());
    } catch (...) {
        if (isForeignUnwinding())
            throw;
        throw Exception();
    }
}

/// UTF-8 text as it is; null throws std::logic_error, so that the core is not called.
std::string textIn(const char* utf8);
/// UTF-16 text as UTF-8; null is the empty text and an unpaired surrogate ends the text. A failed
/// conversion throws the core's VYRException with the converter's code.
std::string textIn(const unsigned short* utf16);

/// A core text as a public String.
inline String textOut(const std::string& text)
{
    return String(text.c_str());
}

/// A new wrapper that owns `core`. The core object is freed when the wrapper cannot be made.
template <class Wrapper, class Core>
Wrapper* owned(Core* core)
{
    std::unique_ptr<Core> held(core);
    auto* wrapper = new Wrapper(held.get(), true);
    (void)held.release();
    return wrapper;
}

template <class Wrapper, class Core>
Wrapper* owned(std::unique_ptr<Core> core)
{
    return owned<Wrapper>(core.release());
}

} // namespace VYR::qel::api
