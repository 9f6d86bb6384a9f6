// Reading a winmail.dat container: attributes, MAPI property lists and compressed rich text.

#include "encrypt/vyrMailEncryptTNEF.h"

#include "support/vyrMailFailure.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

using namespace VYRMail;

namespace VYRMail::encrypt {

namespace {

constexpr uint32_t kSignature = 0x223E9F78;
constexpr size_t kAttributesStart = 6;
constexpr size_t kAttributeHeader = 9; // level, ID, length
constexpr size_t kChecksum = 2;

/// Attributes by name: the low 16 bits of an attribute ID; the high ones give the type of its
/// data, which readers do not hold to.
enum Attribute : uint32_t {
    kMessageClass = 0x8008,
    kBody = 0x800C,
    kMessageProperties = 0x9003,
    kAttachRendering = 0x9002,
    kAttachTitle = 0x8010,
    kAttachData = 0x800F,
    kAttachment = 0x9005,
};

/// Attributes that say how or when the container was made, and hold no content: the format's
/// version, the code page, dates, the priority and the status of the message, an attachment's
/// dates and the icon that stands for it.
constexpr uint32_t kMetadataAttributes[] = {0x9006, 0x9007, 0x8005, 0x8006, 0x8020,
                                            0x800D, 0x8007, 0x8012, 0x8013, 0x8011};

constexpr std::string_view kTaskRequest = "IPM.TaskRequest";
constexpr size_t kTaskRequestMinimum = 16;

constexpr uint32_t kCompressedRTFTag = 0x10090102;
constexpr uint32_t kDisplayNameTag = 0x3001001E;
constexpr uint32_t kLongFileNameTag = 0x3707001E;
/// Property IDs (the high 16 bits of a tag) of content that is not unpacked: the plain and HTML
/// bodies, and attachment data kept in a property rather than in attAttachData.
constexpr uint32_t kBodyID = 0x1000;
constexpr uint32_t kHTMLID = 0x1013;
constexpr uint32_t kAttachDataID = 0x3701;
/// Property IDs of an attachment that name or describe what unpacking carries over: its display
/// name, extension, file name, long file name, media type and icon.
constexpr uint32_t kAttachmentDescriptionIDs[] = {0x3001, 0x3703, 0x3704, 0x3707, 0x370E, 0x3709};
constexpr uint32_t kNamedPropertyID = 0x8000;
constexpr uint32_t kMultiValued = 0x1000;
constexpr uint32_t kNameByString = 1;
constexpr size_t kGuidSize = 16;

constexpr uint32_t kRTFCompressed = 0x75465A4C;   // "LZFu"
constexpr uint32_t kRTFUncompressed = 0x414C454D; // "MELA"
constexpr size_t kRTFHeader = 16;
constexpr uint32_t kRTFMaximum = 0x20000000;
constexpr size_t kWindow = 4096;
constexpr std::string_view kRTFPrimer =
    "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern "
    "\\fscript \\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0"
    "\\blue0\r\n\\par \\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";
static_assert(kRTFPrimer.size() == 207);

[[noreturn]] void sCorrupt(const char* reason)
{
    fail(kVYRError_CorruptData, reason);
}

/// Reads little-endian integers from a span that it never leaves.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    size_t left() const { return bytes_.size() - at_; }
    size_t position() const { return at_; }

    std::string_view take(uint64_t size)
    {
        if (size > left())
            sCorrupt("container truncated");
        const std::string_view taken = bytes_.substr(at_, static_cast<size_t>(size));
        at_ += static_cast<size_t>(size);
        return taken;
    }

    uint32_t u32()
    {
        const std::string_view bytes = take(4);
        uint32_t value = 0;
        for (int index = 3; index >= 0; --index)
            value = (value << 8) | static_cast<uint8_t>(bytes[index]);
        return value;
    }

    uint8_t u8() { return static_cast<uint8_t>(take(1)[0]); }

private:
    std::string_view bytes_;
    size_t at_ = 0;
};

uint64_t sPadded(uint64_t size)
{
    return (size + 3) / 4 * 4;
}

/// The size of one value of a fixed-size type, as a property list stores it; none for the types
/// of counted values.
std::optional<uint64_t> sFixedSize(uint32_t type)
{
    switch (type) {
    case 0x0001: // null
        return 0;
    case 0x0002: // 16-bit integer, padded
    case 0x0003:
    case 0x0004:
    case 0x000A:
    case 0x000B: // boolean, padded
        return 4;
    case 0x0005:
    case 0x0006:
    case 0x0007:
    case 0x0014:
    case 0x0040:
        return 8;
    case 0x0048: // GUID
        return kGuidSize;
    default:
        return std::nullopt;
    }
}

bool sIsCounted(uint32_t type)
{
    return type == 0x001E || type == 0x001F || type == 0x0102 || type == 0x000D;
}

struct PropertyList {
    std::string* name = nullptr; // the name wanted, or none
    TNEFContents& contents;
    bool attachment = false; ///< the list of an attachment, which describes its content
    bool named = false;      ///< the name was found; later names do not count
    bool bodyText = false;   ///< a plain or HTML body
    std::optional<std::string_view> attachmentData; ///< an attachment's content
    bool unread = false; ///< content that is not carried over, or a property that cannot be read
};

bool sIsEmptyValue(std::string_view value)
{
    return value.find_first_not_of(std::string_view("\0", 1)) == std::string_view::npos;
}

bool sIsAttachmentDescription(uint32_t id)
{
    return std::ranges::find(kAttachmentDescriptionIDs, id) != std::end(kAttachmentDescriptionIDs);
}

/// Notes what a counted value holds that is not unpacked as it stands: a body, which only the
/// rich text carries over, an attachment's content, which the attachment data must match, or
/// other content, which keeps the container whole.
void sNoteContent(uint32_t tag, std::string_view value, PropertyList& list)
{
    if (sIsEmptyValue(value) || tag == kCompressedRTFTag)
        return;
    const uint32_t id = tag >> 16;
    if ((id == kBodyID || id == kHTMLID) && !list.attachment) {
        list.bodyText = true;
    } else if (list.attachment && id == kAttachDataID) {
        // A second content in one list has no place to go.
        list.unread = list.unread || list.attachmentData.has_value();
        list.attachmentData = value;
    } else if (!(list.attachment && sIsAttachmentDescription(id))) {
        list.unread = true;
    }
}

/// Reads one property; false when its type has no known size, so that the list cannot be read on.
bool sReadProperty(Reader& reader, PropertyList& list)
{
    const uint32_t tag = reader.u32();
    const uint32_t type = tag & 0xFFFF & ~kMultiValued;
    if ((tag >> 16) >= kNamedPropertyID) {
        reader.take(kGuidSize);
        if (reader.u32() == kNameByString)
            reader.take(sPadded(reader.u32()));
        else
            reader.take(4);
    }
    if (sIsCounted(type)) {
        const uint64_t count = (tag & kMultiValued) ? reader.u32() : (reader.u32(), 1);
        for (uint64_t index = 0; index < count; ++index) {
            const uint32_t size = reader.u32();
            const std::string_view value = reader.take(sPadded(size)).substr(0, size);
            if (tag == kCompressedRTFTag) {
                list.contents.attachments.push_back({"VYRexch.rtf", decompressRTF(value)});
                list.contents.richText = true;
            }
            sNoteContent(tag, value, list);
            if (list.name && !list.named && (tag == kDisplayNameTag || tag == kLongFileNameTag)) {
                *list.name = std::string(value.substr(0, value.find('\0')));
                list.named = true;
            }
        }
        return true;
    }
    const std::optional<uint64_t> size = sFixedSize(type);
    if (!size)
        return false;
    const uint64_t count = (tag & kMultiValued) ? reader.u32() : 1;
    reader.take(count * *size);
    return true;
}

/// Reads a property list to its end; the first name it gives is the one wanted.
PropertyList sProcessMAPIProperties(std::string_view data, std::string* name,
                                    TNEFContents& contents, bool attachment)
{
    Reader reader(data);
    const uint32_t count = reader.u32();
    PropertyList list{name, contents, attachment};
    for (uint32_t index = 0; index < count && !list.unread; ++index)
        list.unread = !sReadProperty(reader, list);
    return list;
}

/// The attachment being read: emitted when the next begins and at the end.
struct Pending {
    std::optional<std::string> name;
    std::optional<std::string_view> data;
    std::optional<std::string_view> dataInProperty; ///< its content, kept in a property

    void emit(TNEFContents& contents)
    {
        // Content in a property that the attachment data does not match would be lost.
        if (dataInProperty && (!data || *dataInProperty != *data))
            contents.incomplete = true;
        if (name && data)
            contents.attachments.push_back({*name, std::string(*data)});
        else if (name || data)
            contents.incomplete = true;
        *this = {};
    }
};

} // namespace

bool isTNEF(std::string_view body)
{
    if (body.size() < kAttributesStart)
        return false;
    Reader reader(body);
    return reader.u32() == kSignature;
}

std::string decompressRTF(std::string_view value)
{
    if (value.size() < kRTFHeader)
        sCorrupt("rich text header truncated");
    Reader header(value);
    const uint32_t compressedSize = header.u32();
    const uint32_t rawSize = header.u32();
    const uint32_t kind = header.u32();
    header.u32(); // the CRC is not checked
    if (rawSize > kRTFMaximum)
        fail(kVYRError_OutOfMemory, "rich text too large");
    if (uint64_t{compressedSize} + 4 != value.size())
        sCorrupt("rich text size does not match");
    const std::string_view data = value.substr(kRTFHeader);
    if (kind == kRTFUncompressed)
        return std::string(data);
    if (kind != kRTFCompressed)
        sCorrupt("unknown rich text compression");

    std::array<char, kWindow> window{};
    std::copy(kRTFPrimer.begin(), kRTFPrimer.end(), window.begin());
    size_t write = kRTFPrimer.size();
    size_t produced = kRTFPrimer.size(); // the primed bytes count as text
    std::string out;
    // Each input byte yields at most 17 output bytes (a reference of two bytes makes 17).
    out.reserve(std::min<uint64_t>(rawSize, uint64_t{data.size()} * 9));
    Reader reader(data);
    auto put = [&](char c) {
        out.push_back(c);
        window[write] = c;
        write = (write + 1) % kWindow;
        ++produced;
    };
    while (out.size() < rawSize && reader.left() > 0) {
        const uint8_t control = reader.u8();
        for (int bit = 0; bit < 8 && out.size() < rawSize; ++bit) {
            if (reader.left() == 0)
                sCorrupt("rich text truncated");
            if (!(control & (1u << bit))) {
                put(static_cast<char>(reader.u8()));
                continue;
            }
            const uint8_t high = reader.u8();
            const uint8_t low = reader.u8();
            size_t offset = (size_t{high} << 4) | (low >> 4);
            const size_t length = (low & 0x0F) + 2;
            if (offset == write)
                return out; // a reference to the write position ends the text
            if (produced < kWindow && offset >= produced)
                sCorrupt("rich text refers before its start");
            for (size_t index = 0; index < length && out.size() < rawSize; ++index) {
                put(window[offset]);
                offset = (offset + 1) % kWindow;
            }
        }
    }
    return out;
}

TNEFContents readTNEF(std::string_view body)
{
    if (!isTNEF(body))
        sCorrupt("not a container");
    TNEFContents contents;
    Reader reader(body);
    reader.take(kAttributesStart);
    Pending pending;
    bool bodyText = false;
    while (reader.left() > 0) {
        if (reader.left() < kAttributeHeader)
            sCorrupt("attribute truncated");
        reader.u8(); // level
        const uint32_t id = reader.u32();
        const uint32_t length = reader.u32();
        if (uint64_t{length} + kChecksum > reader.left())
            sCorrupt("attribute truncated");
        const std::string_view data = reader.take(length);
        reader.take(kChecksum);
        switch (id & 0xFFFF) {
        case kMessageClass:
            if (data.size() >= kTaskRequestMinimum && data.starts_with(kTaskRequest))
                contents.taskRequest = true;
            break;
        case kBody:
            bodyText = bodyText || !sIsEmptyValue(data);
            break;
        case kMessageProperties: {
            const PropertyList list = sProcessMAPIProperties(data, nullptr, contents, false);
            bodyText = list.bodyText || bodyText;
            contents.incomplete = contents.incomplete || list.unread;
            break;
        }
        case kAttachRendering:
            pending.emit(contents);
            break;
        case kAttachTitle:
            if (!pending.name)
                pending.name = std::string(data.substr(0, data.find('\0')));
            break;
        case kAttachData:
            // Two contents with no rendering between them make one attachment of the second.
            if (pending.data)
                contents.incomplete = true;
            pending.data = data;
            break;
        case kAttachment: {
            std::string name = pending.name.value_or("");
            const PropertyList list = sProcessMAPIProperties(data, &name, contents, true);
            contents.incomplete = contents.incomplete || list.unread;
            if (list.attachmentData)
                pending.dataInProperty = list.attachmentData;
            if (pending.name || !name.empty())
                pending.name = name;
            break;
        }
        default:
            // Any other attribute that holds something (a subject, a sender) would be lost.
            if (!sIsEmptyValue(data) && std::ranges::find(kMetadataAttributes, id & 0xFFFF) ==
                                            std::end(kMetadataAttributes))
                contents.incomplete = true;
            break;
        }
    }
    pending.emit(contents);
    // A body that only the rich text would carry over is lost without it.
    contents.unreadBody = bodyText && !contents.richText;
    return contents;
}

} // namespace VYRMail::encrypt
