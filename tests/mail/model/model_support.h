// What the message model's tests share: building from text, writing back, and a sample message.

#pragma once

#include "common/owned.h"
#include "tests/support/context.h"

#include <vyr/mail/message.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace VYR::test {

using MessageOwner = Owned<VYRMailMessage, VYRMailDeleteMessage>;
using PartOwner = Owned<VYRMailPart, VYRMailFreePart>;

// The default of 1 suits callers that pass a temporary string, which is gone once the statement
// ends. Tests that pass 0 must hand in text that outlives the message, such as the static
// sampleMessage() or a mapped file.
inline MessageOwner parsedMessage(std::string_view text, unsigned char copy = 1)
{
    MessageOwner message;
    // EXPECT is used because ASSERT cannot leave a function that returns a value. A failed parse
    // is therefore reported and the owner still returned, so callers that go on to use the message
    // may want to assert on it. The length is passed along, which keeps zero bytes in the text.
    EXPECT_EQ(VYRMailNewMessageFromData(sharedContext(), text.data(),
                                        static_cast<uint32_t>(text.size()), nullptr, copy,
                                        out(message)),
              0);
    return message;
}

// The copy flag is fixed at 1 here, since callers build the text by concatenation and the
// resulting string dies at the end of their statement.
inline PartOwner parsedPart(std::string_view text)
{
    PartOwner part;
    EXPECT_EQ(VYRMailNewPartFromData(sharedContext(), text.data(),
                                     static_cast<uint32_t>(text.size()), nullptr, 1, out(part)),
              0);
    return part;
}

/// The message as the model writes it into a byte list.
inline std::string written(VYRMailMessage* message, unsigned char copy = 0)
{
    Owned<VYRIOVec, VYRFreeIOVec> iov(VYRNewIOVec());
    // The copy flag goes straight to the append, so a test can write the same message both ways
    // and compare.
    EXPECT_EQ(VYRMailAppendMessageToIOVec(iov.get(), message, 0, copy), 0);
    const void* data = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(VYRIOVecPeekData(iov.get(), &data, &length), 0);
    // The bytes are copied into the string before the list is freed on return. The explicit length
    // keeps zero bytes, which the sample message contains.
    return std::string(static_cast<const char*>(data), length);
}

// The returned string is a snapshot: it stays as it was when the part is edited later, so a test
// can take the text before an edit and compare it afterwards.
inline std::string partText(VYRMailPart* part)
{
    const char* data = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(VYRMailPeekPartFullCache(part, &data, &length), 0);
    return std::string(data, length);
}

// The form decides what comes back. For the attachment of the sample message the raw body is the
// text AAECAwQ=, while the decoded one is the five bytes 0 to 4.
inline std::string body(VYRMailPart* part, VYRMailPartDataForm form = kVYRMailPartData_Raw)
{
    const char* data = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(VYRMailPeekPartData(part, form, &data, &length), 0);
    return std::string(data, length);
}

// Indexes count from 0, so in the sample message child(top, 2) is the attachment, the third part.
// The result is borrowed from the tree, and callers do not free it.
inline VYRMailPart* child(VYRMailPart* part, uint32_t index)
{
    return VYRMailPeekPartMultipartSubPart(part, index);
}

// The top part is the one that carries the Content-* fields of the message. In the sample it is
// the multipart/mixed, from which child() leads down to the others.
inline VYRMailPart* top(VYRMailMessage* message)
{
    return VYRMailPeekMessageTopPart(message);
}

/// A message with a preamble, padded delimiters, nested multiparts, a forwarded message, folded
/// headers, 8-bit and NUL body bytes and an epilogue: every piece the model keeps.
inline const std::string& sampleMessage()
{
    using namespace std::string_literals;
    // The NUL is part of the text.
    static const std::string text = "From: Alice <alice@example.com>\r\n"
                                    "To: Bob <bob@example.com>,\r\n"
                                    "\tCarol <carol@example.com>\r\n"
                                    "Subject: A folded\r\n"
                                    " subject line\r\n"
                                    "MIME-Version: 1.0\r\n"
                                    "Content-Type: multipart/mixed;\r\n"
                                    " boundary=\"outer\"\r\n"
                                    "\r\n"
                                    "This is the preamble.\r\n"
                                    "--outer  \r\n"
                                    "Content-Type: multipart/alternative; boundary=inner\r\n"
                                    "\r\n"
                                    "--inner\r\n"
                                    "Content-Type: text/plain; charset=iso-8859-1\r\n"
                                    "Content-Transfer-Encoding: 8bit\r\n"
                                    "\r\n"
                                    "Caf\xE9 and a NUL \0 byte.\r\n"
                                    "--inner\t\r\n"
                                    "Content-Type: text/html; charset=utf-8\r\n"
                                    "\r\n"
                                    "<p>Hello</p>\r\n"
                                    "--inner--\r\n"
                                    "\r\n"
                                    "--outer\r\n"
                                    "Content-Type: message/rfc822\r\n"
                                    "\r\n"
                                    "From: Dave <dave@example.com>\r\n"
                                    "Subject: Forwarded\r\n"
                                    "MIME-Version: 1.0\r\n"
                                    "Content-Type: text/plain; charset=us-ascii\r\n"
                                    "\r\n"
                                    "The forwarded body.\r\n"
                                    "\r\n"
                                    "--outer\r\n"
                                    "Content-Type: application/octet-stream\r\n"
                                    "Content-Transfer-Encoding: base64\r\n"
                                    "Content-Disposition: attachment; filename=\"data.bin\"\r\n"
                                    "\r\n"
                                    "AAECAwQ=\r\n"
                                    "--outer--\r\n"
                                    "This is the epilogue.\r\n"s;
    // The string is built once and lives until the program ends, so messages parsed with copy 0
    // can safely be tied to it. Callers get a reference and must not expect a fresh text.
    return text;
}

} // namespace VYR::test
