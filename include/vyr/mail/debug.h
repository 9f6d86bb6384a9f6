/*
 * The optional debug library, into which the engine writes a journal of what it does.
 *
 * The journal holds whole messages, decrypted ones too: load the library only to debug.
 */

#ifndef VYR_MAIL_DEBUG_H
#define VYR_MAIL_DEBUG_H

#include <vyr/export.h>

#include <stdint.h>

VYR_BEGIN_DECLS

/** A node of the journal, made by the debug library; 0 is no node. */
typedef uint64_t VYRDBG_Node;

/** The items that bVYRDBG_SetNode receives: each tag is followed by the arguments named here. */
enum {
    kVYRDBG_End = 0,
    kVYRDBG_Integer = 0x20FA7701, /**< name, int32_t */
    kVYRDBG_Boolean = 0x20FA7702, /**< name, int */
    kVYRDBG_Text = 0x20FA7703,    /**< name, text */
    kVYRDBG_Charset = 0x20FA7704, /**< name, text */
    kVYRDBG_Content = 0x20FA7708, /**< text */
    kVYRDBG_Bytes = 0x20FA770B,   /**< pointer, uint32_t length */
    kVYRDBG_Mark = 0x20FA770C,    /**< name */
    kVYRDBG_Close = 0x20FA770D
};

/** An entry point that the library must have, but that the engine never calls. */
typedef void (*VYRDBG_Proc)(void);

/** The entry points of the debug library, which exports each as "bVYRDBG_" and the name here. */
typedef struct VYRDBG_Procs {
    VYRDBG_Proc Capabilities;
    int32_t (*Init)(void* argument);
    void (*Cleanup)(void);
    VYRDBG_Proc ConfigureDebugging;
    VYRDBG_Proc GetBraskSession;
    VYRDBG_Node (*NewNode)(const char* name, VYRDBG_Node parent);
    VYRDBG_Node (*SetNode)(VYRDBG_Node node, ...);
    VYRDBG_Proc SetNodeV;
    VYRDBG_Node (*GetJournal)(void);
    void (*PopJournal)(void);
    VYRDBG_Node (*PushJournal)(VYRDBG_Node node);
    VYRDBG_Proc InstallCommand;
    VYRDBG_Proc Console;
    VYRDBG_Proc PrintToConsole;
    VYRDBG_Proc ReadFromConsole;
} VYRDBG_Procs;

/** The entry points while the library is loaded, else NULL. */
VYR_API extern const VYRDBG_Procs* gVYRDBG_DyndebugProcs;

/**
 * Loads "libVYRdyndebug.dylib" and hands `argument` to its bVYRDBG_Init, or counts one more use
 * when it is loaded already. Gives kVYRError_FeatureNotAvailable when the library or one of its
 * entry points is missing, or else the library's own code. No other thread may be in the engine.
 */
VYR_API int32_t VYRDBG_Init(void* argument);

/** Ends one use, and unloads the library with the last. No other thread may be in the engine. */
VYR_API void VYRDBG_Cleanup(void);

VYR_END_DECLS

#endif
