// The members that the public managed objects share: attributes and permission rules, each
// translated around one core call.

#pragma once

#include "qel/api/Walk.h"

#include <vyr/qel/lists.hpp>

namespace VYR::qel::api {

/// Adds an attribute; the name is converted before the value.
template <class Core, class Text>
void addAttribute(Core& core, Text name, Text value)
{
    translated([&] {
        const std::string attribute = textIn(name);
        core.addAttribute(attribute, textIn(value));
    });
}

template <class Core, class Text>
void removeAttribute(Core& core, Text name)
{
    translated([&] { core.removeAttribute(textIn(name)); });
}

template <class Core>
AttributeValueList* peekAttributes(Core& core, AttributeValueList*& slot)
{
    return viewOf(slot, [&] { return &core.peekAttributes(); });
}

/// The object's rules. The core is asked each time: another wrapper over the same object may have
/// replaced them, and the one view then follows.
template <class Core>
PermissionList* peekPermissions(Core& core, PermissionList*& slot)
{
    return followedViewOf(slot, [&] { return &core.peekPermissions(); });
}

/// Holds a copy of the rules; the view follows the list that the object holds now.
template <class Core>
void setPermissions(Core& core, PermissionList*& slot, const PermissionList& rules)
{
    translated([&] {
        core.setPermissions(*rules.getImpl());
        if (slot)
            Access::repoint(*slot, &core.peekPermissions());
    });
}

} // namespace VYR::qel::api
