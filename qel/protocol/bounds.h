// What an answer may hold, checked on its bytes as they arrive and before the runtime reads them:
// the runtime compares each attribute of an element with all before it, and resolves each name
// through every namespace declaration in scope, so that many of either cost time that grows with
// the square of the answer; and an answer that inflates may not grow past a bound.

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace VYR::qel::protocol {

/// The attributes that one element may carry, namespace declarations included. The service's
/// answers carry a handful, on the envelope.
inline constexpr std::size_t kMostAttributes = 64;

/// The namespace declarations that may be in scope at once, over all open elements.
inline constexpr std::size_t kMostDeclarationsInScope = 256;

/// The references (`href`, or `ref`, under any prefix) that an answer may carry, and the ids. The
/// runtime resolves references in time that grows with their square, and looks ids up so when
/// their names fall into one slot of its table; the service's answers carry none or few.
inline constexpr std::size_t kMostReferences = 4096;
inline constexpr std::size_t kMostIds = 4096;

/// What a compressed answer inflates to at most: this much, and so many times its compressed
/// bytes beyond it. XML and base64 text compress far less; only a bomb comes near.
inline constexpr uint64_t kFreeInflatedBytes = 16 << 20;
inline constexpr uint64_t kMostInflation = 256;

/// The elements that a compressed answer holds at most: this many, and so many for each of its
/// compressed bytes beyond them. Each element may become a record of some hundred bytes, and empty
/// elements pack a hundred to a byte; the service's records take far more bytes each.
inline constexpr uint64_t kFreeInflatedElements = 1 << 16;
inline constexpr uint64_t kMostElementsPerByte = 8;

/// A scan of one answer's bytes, fed as the runtime receives them.
class AnswerBounds {
public:
    enum class Verdict {
        Within,
        TooManyAttributes,
        TooManyDeclarations,
        InflatesTooMuch,
        TooManyReferences // or ids
    };

    /// Starts the scan of the next answer, which may open with an HTTP header.
    void begin();

    /// The HTTP header is read: the XML starts with the next content. `compressed` when the
    /// content inflates.
    void headerRead(bool compressed);

    /// Scans the next content bytes (inflated ones, when the answer is compressed, of which
    /// `compressed` bytes have been inflated so far); the first bound passed stays the verdict.
    Verdict take(std::string_view bytes, uint64_t compressed = 0);

    /// The first bound passed so far.
    Verdict verdict() const { return verdict_; }

private:
    enum class Where {
        Start,       // before the first byte: a header or the XML follows
        Header,      // in the HTTP header, which the runtime reads
        Text,        // between tags
        Open,        // after "<"
        Bang,        // after "<!"
        BangDash,    // after "<!-"
        Comment,     // in "<!--", until "-->"
        Section,     // in "<![", until "]]>"
        Declaration, // in "<!...", until ">"
        Instruction, // in "<?", until "?>"
        EndTag,      // in "</", until ">"
        TagName,     // the name of a start tag
        InTag,       // between the attributes of a start tag
        AttributeName,
        AfterName,   // after an attribute's name, before its "="
        BeforeValue, // after "="
        Quoted,      // in a quoted value
        Unquoted,    // in a value without quotes, which only a blank ends
        Slash,       // after "/" in a start tag
    };

    void startAttribute(char first);
    void endStartTag(bool empty);
    void step(char c);

    Where where_ = Where::Start;
    Verdict verdict_ = Verdict::Within;
    char quote_ = 0;
    std::size_t matched_ = 0;   // how much of a closing sequence or of "xmlns" has been seen
    bool declaration_ = false;  // the attribute being read is a namespace declaration
    std::string local_;         // the start of the local part of the attribute's name
    bool localTooLong_ = false; // that part is longer than "href"
    std::size_t references_ = 0;
    std::size_t ids_ = 0;
    std::size_t attributes_ = 0;
    std::size_t declarations_ = 0; // of the start tag being read
    std::size_t declarationsInScope_ = 0;
    std::vector<uint16_t> openDeclarations_; // of each open element
    bool compressed_ = false;
    uint64_t contentBytes_ = 0;
    uint64_t elements_ = 0;
};

} // namespace VYR::qel::protocol
