// Writes a byte list into the debug journal.

#include <vyr/mail/iovec.h>

#include "support/vyrMailJournal.h"

#include <string_view>

using namespace VYRMail;

// Hangs an "iovec" node with the list's count under the parent, and under that one "buff" node per
// item holding its length, bytes and ownership entry; a null parent or list writes nothing and
// gives 0.
VYRDBG_Node VYRDBG_VYRIOVec(const VYRIOVec* iov, VYRDBG_Node parent)
{
    if (!parent || !iov)
        return 0;
    const JournalNode list = JournalNode(parent).child("iovec").integer("count", iov->count);
    for (uint32_t i = 0; i < iov->count; ++i) {
        const VYRIOVecItem& item = iov->items[i];
        list.child("buff")
            .integer("len", item.length)
            .bytes({static_cast<const char*>(item.data), item.length})
            .integer("free", iov->ownership[i]);
    }
    return list.handle();
}

VYRDBG_Node VYRDBG_VYRIOVecValue(const VYRIOVec*, VYRDBG_Node parent)
{
    return parent;
}
