// Reading a winmail.dat container: its attachments and its compressed rich-text body.

#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace VYRMail::encrypt {

struct TNEFAttachment {
    std::string name;
    std::string data;
};

struct TNEFContents {
    /// The container is a task request, whose pieces mean nothing on their own.
    bool taskRequest = false;
    /// Content that unpacking would not carry over: an attachment with content without a name, a
    /// name without content, content kept in a property that its attachment data does not match,
    /// or two contents; an attribute or a property of content that is not unpacked; a property
    /// list that cannot be read to its end.
    bool incomplete = false;
    /// The container holds a compressed rich-text body.
    bool richText = false;
    /// The container holds a plain or HTML body and no rich text that would carry it over.
    bool unreadBody = false;
    /// The attachments in order; the rich-text body comes as "VYRexch.rtf".
    std::vector<TNEFAttachment> attachments;
};

/// Whether the bytes begin as a container does.
bool isTNEF(std::string_view body);

/// Reads a container; a truncated or malformed one fails with kVYRError_CorruptData, a rich-text
/// body of absurd size with kVYRError_OutOfMemory.
TNEFContents readTNEF(std::string_view body);

/// The text of a compressed rich-text value (its header included); fails as readTNEF does.
std::string decompressRTF(std::string_view value);

} // namespace VYRMail::encrypt
