// Loads and unloads the optional debug library.

#include "common/owned.h"
#include "support/vyrMailFailure.h"

#include <vyr/mail/debug.h>

#include <dlfcn.h>

using namespace VYRMail;

// Keeps one copy of the debug library loaded for as long as anyone uses it, and publishes its
// entry points through this pointer, whose being non-null is what turns journaling on. The first
// VYRDBG_Init loads, resolves and initializes; later ones only add a use, and their argument is
// ignored. The VYRDBG_Cleanup that matches the last use shuts the library down and unloads it.
const VYRDBG_Procs* gVYRDBG_DyndebugProcs = nullptr;

namespace {

constexpr const char* kLibraryName = "libVYRdyndebug.dylib";

// Plain data, so that nothing is unloaded behind the back of the host's own exit handlers.
struct {
    void* handle;
    VYRDBG_Procs procs;
    int32_t uses;
} gLibrary;

[[noreturn]] void sFailUnavailable()
{
    // Reading the loader's message clears it, so a later dlerror() does not return this one.
    dlerror();
    fail(kVYRError_FeatureNotAvailable, "no debug library");
}

VYRDBG_Procs sResolveEntryPoints(void* library)
{
    const auto resolve = [library]<class Proc>(Proc& proc, const char* name) {
        proc = reinterpret_cast<Proc>(dlsym(library, name));
        // One missing entry point rejects the whole library.
        if (!proc)
            sFailUnavailable();
    };

    VYRDBG_Procs procs{};
    resolve(procs.Init, "bVYRDBG_Init");
    resolve(procs.Capabilities, "bVYRDBG_Capabilities");
    resolve(procs.ConfigureDebugging, "bVYRDBG_ConfigureDebugging");
    resolve(procs.Cleanup, "bVYRDBG_Cleanup");
    resolve(procs.GetBraskSession, "bVYRDBG_GetBraskSession");
    resolve(procs.Console, "bVYRDBG_Console");
    resolve(procs.GetJournal, "bVYRDBG_GetJournal");
    resolve(procs.PopJournal, "bVYRDBG_PopJournal");
    resolve(procs.PushJournal, "bVYRDBG_PushJournal");
    resolve(procs.NewNode, "bVYRDBG_NewNode");
    resolve(procs.SetNode, "bVYRDBG_SetNode");
    resolve(procs.SetNodeV, "bVYRDBG_SetNodeV");
    resolve(procs.PrintToConsole, "bVYRDBG_PrintToConsole");
    resolve(procs.InstallCommand, "bVYRDBG_InstallCommand");
    resolve(procs.ReadFromConsole, "bVYRDBG_ReadFromConsole");
    return procs;
}

void sLoad(void* argument)
{
    VYR::Owned<void, dlclose> library(dlopen(kLibraryName, RTLD_NOW));
    if (!library)
        sFailUnavailable();

    gLibrary.procs = sResolveEntryPoints(library.get());
    check(gLibrary.procs.Init(argument), "refused by the debug library");
    // Ownership moves only after Init succeeds; an earlier failure unloads the library and leaves
    // the published pointer null.
    gLibrary.handle = library.release();
    gVYRDBG_DyndebugProcs = &gLibrary.procs;
}

} // namespace

int32_t VYRDBG_Init(void* argument)
{
    return guarded([&] {
        if (!gVYRDBG_DyndebugProcs)
            sLoad(argument);
        ++gLibrary.uses;
    });
}

void VYRDBG_Cleanup()
{
    // A call without a matching Init does nothing and cannot drive the count below 0.
    if (gLibrary.uses == 0 || --gLibrary.uses > 0)
        return;

    gLibrary.procs.Cleanup();
    gVYRDBG_DyndebugProcs = nullptr;
    dlclose(gLibrary.handle);
    gLibrary = {};
}
