// The calling frame of the C interface: handles, failures turned into codes, and text in and out.

#pragma once

#include "qel/internal/Exception.h"

#include "common/cancellation.h"

#include <vyr/sdk/errors.h>

#include <cstdint>
#include <new>
#include <string>

namespace VYR::qel::capi {

/// Which object of the client each handle stands for: `template <> struct Core<XRef> { using
/// type = internal::X; };` beside the family that uses it.
template <class Handle>
struct Core;

/// Runs the body of an exported function and gives its code: the core's own, out of memory, or
/// unknown for anything else. A cancelled thread unwinds through it.
int32_t guarded(auto&& work)
{
    try {
        work();
        return kVYRError_NoErr;
    } catch (const internal::Exception& failure) {
        return failure.err();
    } catch (const std::bad_alloc&) {
        return kVYRError_OutOfMemory;
    } catch (...) {
        letCancellationThrough();
        return kVYRError_UnknownError;
    }
}

/// Fails the call with a code of the crypto layer's numbering.
[[noreturn]] inline void fail(int32_t code)
{
    throw internal::VYRException(code);
}

/// A pointer that the caller must give: a handle or an out-parameter.
template <class T>
T* given(T* pointer)
{
    if (pointer == nullptr)
        fail(kVYRError_BadParams);
    return pointer;
}

/// The object behind a handle that the caller gives.
template <class Handle>
typename Core<Handle>::type& core(Handle handle)
{
    return *reinterpret_cast<typename Core<Handle>::type*>(given(handle));
}

/// The handle that stands for an object.
template <class Handle>
Handle handleOf(const typename Core<Handle>::type* object)
{
    return reinterpret_cast<Handle>(const_cast<typename Core<Handle>::type*>(object));
}

/// Hands a new object to the caller through a handle out-parameter; it is the caller's from now.
template <class Handle, class Object>
void giveNew(Handle* out, Object made)
{
    Handle* target = given(out);
    *target = handleOf<Handle>(made.release());
}

/// Destroys what a handle stands for; NULL does nothing. The frees give 0 always.
template <class Handle>
int32_t release(Handle handle)
{
    delete reinterpret_cast<typename Core<Handle>::type*>(handle);
    return kVYRError_NoErr;
}

/// Writes a boolean out-parameter as the byte 0 or 1.
inline void giveFlag(unsigned char* out, bool value)
{
    *given(out) = value ? 1 : 0;
}

/// A boolean operand: any byte but 0 is true.
inline bool flagIn(unsigned char value)
{
    return value != 0;
}

/// A UTF-8 text operand, taken as it stands up to its NUL; NULL fails the call before the core
/// is reached.
std::string textIn(const char* text);
/// A UTF-16 text operand in UTF-8; NULL is the empty text, and an unpaired surrogate ends it.
std::string textIn(const unsigned short* text);

/// Hands text to the caller in a new block of the crypto layer's memory, which the caller frees
/// with VYRFreeData. The block pointer is written as soon as the block is made, so that after a
/// failed conversion the caller still frees it.
void textOut(const std::string& text, char** out);
void textOut(const std::string& text, unsigned short** out);

} // namespace VYR::qel::capi
