// A debug library that keeps the journal in memory.

#include "tests/support/debug_library/recorder.h"

#include <cstdarg>

using namespace VYR::test;

namespace {

// Implements the debug library's entry points by writing into a Recording that bVYRDBG_Init
// receives. That call must come first, since the others use the pointer unchecked. A node's handle
// is its index in the recording's nodes, and the last of the open scopes is the current journal
// node.
Recording* gRecording = nullptr;

// Takes the list by reference so that the caller's position moves on too. A null pointer becomes a
// readable text, as a std::string cannot be built from null.
std::string nextText(va_list& items)
{
    const char* text = va_arg(items, const char*);
    return text ? text : "(null)";
}

// The tag decides how many arguments follow and of which types. Reading too few or too many would
// make SetNode take a value for the next tag.
void recordItem(RecordedNode& node, int tag, va_list& items)
{
    if (tag == kVYRDBG_Close) {
        node.closed = true;
    } else if (tag == kVYRDBG_Content) {
        node.values[""] = nextText(items);
    } else if (tag == kVYRDBG_Bytes) {
        // The pointer is read in a statement of its own, because the order in which call arguments
        // are evaluated is not fixed and it comes before the length.
        const char* bytes = va_arg(items, const char*);
        node.values[""].assign(bytes, va_arg(items, uint32_t));
    } else {
        // The name comes first for these tags. A mark has no value, so looking it up just creates
        // an entry with empty text.
        std::string& value = node.values[nextText(items)];
        if (tag == kVYRDBG_Integer || tag == kVYRDBG_Boolean)
            value = std::to_string(va_arg(items, int32_t));
        else if (tag != kVYRDBG_Mark)
            value = nextText(items);
    }
}

} // namespace

extern "C" {

VYR_API int32_t bVYRDBG_Init(void* recording)
{
    gRecording = static_cast<Recording*>(recording);
    return gRecording->initResult;
}

VYR_API void bVYRDBG_Cleanup()
{
    ++gRecording->cleanups;
}

VYR_API VYRDBG_Node bVYRDBG_NewNode(const char* name, VYRDBG_Node parent)
{
    gRecording->nodes.push_back({.name = name, .parent = parent});
    // A new recording already holds two nodes, so the first one made here gets handle 2.
    return gRecording->nodes.size() - 1;
}

VYR_API VYRDBG_Node bVYRDBG_SetNode(VYRDBG_Node node, ...)
{
    va_list items;
    va_start(items, node);
    // A zero tag ends the list, and callers must pass one.
    while (const int tag = va_arg(items, int))
        recordItem(gRecording->nodes.at(node), tag, items);
    va_end(items);
    return node;
}

VYR_API VYRDBG_Node bVYRDBG_GetJournal()
{
    return gRecording->openScopes.back();
}

VYR_API VYRDBG_Node bVYRDBG_PushJournal(VYRDBG_Node node)
{
    // emplace_back returns a reference to the new element, so the pushed handle is also the
    // answer.
    return gRecording->openScopes.emplace_back(node);
}

VYR_API void bVYRDBG_PopJournal()
{
    gRecording->openScopes.pop_back();
}

// The engine resolves these and never calls them.
// clang-format off
VYR_API void bVYRDBG_Capabilities() {}
VYR_API void bVYRDBG_ConfigureDebugging() {}
VYR_API void bVYRDBG_GetBraskSession() {}
VYR_API void bVYRDBG_SetNodeV() {}
VYR_API void bVYRDBG_InstallCommand() {}
VYR_API void bVYRDBG_Console() {}
VYR_API void bVYRDBG_PrintToConsole() {}
VYR_API void bVYRDBG_ReadFromConsole() {}
// clang-format on
}
