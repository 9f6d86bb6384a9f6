// Writes to the debug library's journal. Without the library each call is one test of a pointer.

#pragma once

#include <vyr/mail/debug.h>

#include <cstdint>
#include <string_view>

namespace VYRMail {

/// Whether a journal is being written. Ask before computing a value only for the journal.
inline bool isJournaling()
{
    return gVYRDBG_DyndebugProcs != nullptr;
}

/// A node of the journal: `JournalNode::add("iconv").text("to-charset", to).integer("read", n)`.
class JournalNode {
public:
    explicit JournalNode(VYRDBG_Node node) : node_(node) {}

    /// The node under which new entries hang.
    static JournalNode current()
    {
        return JournalNode(isJournaling() ? gVYRDBG_DyndebugProcs->GetJournal() : 0);
    }

    /// A new node under the current one.
    static JournalNode add(const char* name) { return current().child(name); }

    JournalNode child(const char* name) const
    {
        return JournalNode(isJournaling() ? gVYRDBG_DyndebugProcs->NewNode(name, node_) : 0);
    }

    VYRDBG_Node handle() const { return node_; }

    JournalNode integer(const char* name, auto value) const
    {
        return set(kVYRDBG_Integer, name, static_cast<int32_t>(value));
    }

    JournalNode boolean(const char* name, bool value) const
    {
        return set(kVYRDBG_Boolean, name, int{value});
    }

    JournalNode text(const char* name, const char* value) const
    {
        return set(kVYRDBG_Text, name, value);
    }

    JournalNode charset(const char* name, const char* value) const
    {
        return set(kVYRDBG_Charset, name, value);
    }

    JournalNode content(const char* text) const { return set(kVYRDBG_Content, text); }

    JournalNode bytes(std::string_view data) const
    {
        return set(kVYRDBG_Bytes, data.data(), static_cast<uint32_t>(data.size()));
    }

    JournalNode mark(const char* name) const { return set(kVYRDBG_Mark, name); }

    /// Adds several items in one call, each a tag and its arguments.
    JournalNode set(auto... items) const
    {
        if (isJournaling())
            gVYRDBG_DyndebugProcs->SetNode(node_, items..., kVYRDBG_End);
        return *this;
    }

private:
    VYRDBG_Node node_;
};

/// A scope of the journal: the entries made while it lives hang under its node.
class VYRDBG_JournalNode : public JournalNode {
public:
    explicit VYRDBG_JournalNode(const char* label)
        : JournalNode(isJournaling() ? gVYRDBG_DyndebugProcs->PushJournal(add(label).handle()) : 0),
          pushed_(isJournaling())
    {}

    VYRDBG_JournalNode(const VYRDBG_JournalNode&) = delete;
    VYRDBG_JournalNode& operator=(const VYRDBG_JournalNode&) = delete;

    // Pops only what it pushed, should the library have come or gone in between.
    ~VYRDBG_JournalNode()
    {
        if (pushed_ && isJournaling()) {
            set(kVYRDBG_Close);
            gVYRDBG_DyndebugProcs->PopJournal();
        }
    }

private:
    bool pushed_;
};

} // namespace VYRMail
