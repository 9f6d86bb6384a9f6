// The records of the editable message model, as the engine's areas hold and change them.

#pragma once

#include "annotations/vyrMailAnnotations.h"

#include <vyr/mail/message.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace VYRMail {

/// A number that no earlier call gave; safe to call from several threads.
inline uint64_t nextPartSerial()
{
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

/// How the bytes of a piece are released: never, with `free`, or with the crypto layer's
/// VYRFreeData. The codes are those of the byte list.
enum class Ownership : int32_t { Borrowed = 0, Malloc = 1, SDKData = -1 };

/// One run of raw mail text: bytes borrowed from their owner, or owned and released by their code.
class Piece {
public:
    Piece() = default;
    static Piece borrowed(std::string_view bytes);
    /// An owned copy; throws kVYRError_OutOfMemory.
    static Piece copied(std::string_view bytes);
    static Piece copiedOrBorrowed(std::string_view bytes, bool copy);
    /// Takes over bytes that the caller releases by `ownership`.
    static Piece adopted(const char* data, uint32_t length, Ownership ownership);

    Piece(Piece&& other) noexcept;
    Piece& operator=(Piece&& other) noexcept;
    ~Piece();

    std::string_view view() const { return {data_, length_}; }
    bool empty() const { return length_ == 0; }
    Ownership ownership() const { return ownership_; }

private:
    friend class RawText;

    const char* data_ = nullptr;
    uint32_t length_ = 0;
    Ownership ownership_ = Ownership::Borrowed;
};

/// A raw text of the model: its pieces in order (mostly one).
class RawText {
public:
    RawText() = default;
    explicit RawText(Piece piece) { append(std::move(piece)); }
    RawText(RawText&& other) noexcept = default;
    RawText& operator=(RawText&& other) noexcept;
    ~RawText() { clear(); }

    void append(Piece piece);
    void clear();
    bool empty() const;
    uint64_t size() const;
    std::string joined() const;
    /// The pieces in order.
    std::span<const Piece> pieces() const
    {
        if (const auto* many = list())
            return *many;
        return one_.empty() ? std::span<const Piece>() : std::span<const Piece>(&one_, 1);
    }

private:
    using List = std::vector<Piece>;
    /// Marks `one_` as holding the list of every piece, once there are two or more.
    static constexpr auto kList = static_cast<Ownership>(2);

    List* list() const
    {
        return one_.ownership_ == kList ? reinterpret_cast<List*>(const_cast<char*>(one_.data_))
                                        : nullptr;
    }

    // Most texts are one piece, which is held here without a list of its own; a longer text
    // holds its list here instead, so that a text costs one piece: a header field holds four.
    Piece one_;
};

/// References to text that the model owns, gathered for writing.
using TextRefs = std::vector<std::string_view>;

struct PartDeleter {
    void operator()(VYRMailPart* part) const;
};
struct MessageDeleter {
    void operator()(VYRMailMessage* message) const;
};
using PartOwner = std::unique_ptr<VYRMailPart, PartDeleter>;
using MessageOwner = std::unique_ptr<VYRMailMessage, MessageDeleter>;

} // namespace VYRMail

struct VYRMailHeaderParameter {
    VYRMailHeaderParameters* owner = nullptr;
    std::string name;
    std::string value;
    VYRMail::RawText rawLead; // the ';' and white space up to the name
    VYRMail::RawText rawName;
    VYRMail::RawText rawEquals; // '=' with its white space
    VYRMail::RawText rawValue;  // as written, quotes included
};

struct VYRMailHeaderParameters {
    VYRMailHeader* owner = nullptr;
    std::vector<std::unique_ptr<VYRMailHeaderParameter>> items;
};

struct VYRMailHeader {
    VYRMailHeaders* owner = nullptr;
    std::string name;
    std::string value; // unfolded, encoded words left as they are
    /// NULL until the field has a parameter: most fields never have one.
    std::unique_ptr<VYRMailHeaderParameters> parameters;
    /// The field as written, from its name through its line end; its name, separator, value and
    /// trailer lie in it at these offsets, and the parameters as read between value and trailer.
    VYRMail::Piece raw;
    uint32_t separatorAt = 0; // the ':' with the white space (and comments) around it
    uint32_t valueAt = 0;
    uint32_t valueEnd = 0;
    uint32_t trailerAt = 0; // what follows the parameters, through the line end

    std::string_view rawName() const { return raw.view().substr(0, separatorAt); }
    std::string_view rawSeparator() const
    {
        return raw.view().substr(separatorAt, valueAt - separatorAt);
    }
    std::string_view rawValue() const { return raw.view().substr(valueAt, valueEnd - valueAt); }
    std::string_view rawTrailer() const { return raw.view().substr(trailerAt); }
};

namespace VYRMail {

/// The header's parameter list, made when it is first needed.
inline VYRMailHeaderParameters& parametersOf(VYRMailHeader& header)
{
    if (!header.parameters) {
        header.parameters = std::make_unique<VYRMailHeaderParameters>();
        header.parameters->owner = &header;
    }
    return *header.parameters;
}

} // namespace VYRMail

struct VYRMailHeaders {
    VYRMailPart* owner = nullptr;      // NULL for a message's own headers
    VYRMailMessage* message = nullptr; // the message whose own headers these are
    std::vector<std::unique_ptr<VYRMailHeader>> items;
    /// Lines of the header text that are no header field (they hold no colon), left out when the
    /// headers were read: text that no header keeps.
    bool droppedLines = false;
    /// A header name held bytes with the high bit set, which the model writes as '?': other
    /// readers take such a line for the first of the body.
    bool eightBitNames = false;
};

struct VYRMailMultipartSection {
    VYRMail::PartOwner child;
    VYRMail::RawText boundaryLine; // from the CRLF before "--" to the CRLF that ends the line
};

struct VYRMailLeafPartSection {
    VYRMail::RawText data; // in the part's transfer encoding
    std::optional<std::string> charset;
    VYRMail::AnnoListOwner annotations;
};

struct VYRMailMessage {
    std::unique_ptr<VYRMailHeaders> headers;
    VYRMail::PartOwner topPart;
    /// The serialisation, built on demand and dropped by every change below the message.
    std::optional<std::string> cache;
};

struct VYRMailPart {
    /// One form of the body, built on demand.
    struct BodySlot {
        std::optional<VYRMail::Piece> data;
    };

    /// The part's complete text: references while gathered, one block once joined.
    struct FullText {
        VYRMail::TextRefs refs;
        std::optional<std::string> joined;
    };

    VYRMailMessage* message = nullptr;
    VYRMailPart* parent = nullptr;
    std::string type;
    std::string subtype;
    std::string transferEncoding;
    bool attachment = false;
    std::optional<std::string> fileName;
    std::unique_ptr<VYRMailHeaders> headers;
    VYRMail::RawText afterHeaders; // the empty line and, for a multipart, the preamble
    VYRMailPartKind kind = 0;

    // Embedded message.
    VYRMail::MessageOwner embedded;
    VYRMail::AnnoListOwner embeddedAnnotations;

    // Multipart.
    std::string boundary;
    // A deque, so that children taken from either end one by one cost no shifting.
    std::deque<std::unique_ptr<VYRMailMultipartSection>> children;
    VYRMail::RawText closeDelimiter;
    VYRMail::AnnoListOwner multipartAnnotations;

    // Leaf.
    std::optional<std::string> charset;
    std::vector<std::unique_ptr<VYRMailLeafPartSection>> sections;

    VYRMail::RawText trailer; // a multipart's epilogue
    std::array<BodySlot, 4> bodyCache;
    std::optional<FullText> fullText;
    /// The bytes the part was read from, written in place of its rebuilt text until it or a part
    /// below it is edited (the signed body of a multipart/signed).
    std::optional<VYRMail::RawText> receivedText;
    bool doomed = false;
    /// Tells the part from every other part the process makes, also from a later one that comes
    /// to live at its address, so that a set of parts may outlive some of them.
    const uint64_t serial = VYRMail::nextPartSerial();

    ~VYRMailPart();
};
