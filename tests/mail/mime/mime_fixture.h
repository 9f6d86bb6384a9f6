// A parse tree over a private, writable copy of a message text, for the tests of the tree.

#pragma once

#include "tests/support/context.h"

#include <vyr/mail/mime.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace VYR::test {

// Keeps a message text and the parse tree over it alive together, so that a test can go from a
// literal to its parts in one line. The constructor parses the class's own copy, top() asks the
// library for the root part, and the free functions turn a part's peeked bytes into strings that
// outlive the tree.
class ParsedMessage {
public:
    explicit ParsedMessage(std::string_view text) : text_(text)
    {
        EXPECT_EQ(VYRMIMENewMessage(sharedContext(), text_.data(),
                                    static_cast<uint32_t>(text_.size()), &message_),
                  0);
    }
    // A copy would free the same tree twice.
    ParsedMessage(const ParsedMessage&) = delete;
    ParsedMessage& operator=(const ParsedMessage&) = delete;
    ~ParsedMessage() { VYRMIMEFreeMessage(message_); }

    VYRMIMEMessage* get() const { return message_; }
    const std::string& text() const { return text_; }

    VYRMIMEPart* top() const
    {
        VYRMIMEPart* part = nullptr;
        EXPECT_EQ(VYRMIMEMessagePeekTopPart(message_, &part), 0);
        return part;
    }

private:
    std::string text_;
    VYRMIMEMessage* message_ = nullptr;
};

inline std::string_view bytes(const char* data, uint32_t length)
{
    // A null pointer gives an empty view whatever the length says, since a view of nonzero length
    // over null is undefined.
    return data ? std::string_view(data, length) : std::string_view();
}

inline std::string bodyOf(VYRMIMEPart* part)
{
    char* data = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(VYRMIMEPartPeekBodyData(part, &data, &length), 0);
    return std::string(bytes(data, length));
}

inline std::string entityOf(VYRMIMEPart* part)
{
    char* data = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(VYRMIMEPartPeekData(part, &data, &length), 0);
    return std::string(bytes(data, length));
}

} // namespace VYR::test
