// What the functions of every managed object share in the C interface: attributes, lent and new
// objects.

#pragma once

#include "qel/capi/Handles.h"

#include "qel/internal/AttributeValueObject.h"
#include "qel/internal/KMSManager.h"

#include <memory>

namespace VYR::qel::capi {

/// Adds an attribute, its name converted before its value.
inline void addAttribute(internal::AttributeValueObject& object, const auto* name,
                         const auto* value)
{
    const std::string attribute = textIn(name);
    object.addAttribute(attribute, textIn(value));
}

/// Lends an object that its owner keeps; the caller never frees it.
template <class Handle, class Object>
void lend(Handle* out, Object* object)
{
    *given(out) = handleOf<Handle>(object);
}

/// Takes over an object that the core made for the caller.
template <class Object>
std::unique_ptr<Object> owned(Object* made)
{
    return std::unique_ptr<Object>(made);
}

/// Has the server make an object through a key manager made for this one call; the operands are
/// converted before, and the new object is the caller's.
template <class Handle>
void create(VYRqelConnectionRef connection, Handle* out, auto make, const auto&... operands)
{
    given(out);
    internal::KMSManager keys(core(connection));
    giveNew(out, owned((keys.*make)(operands...)));
}

} // namespace VYR::qel::capi
