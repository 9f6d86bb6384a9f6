// The productions of the header grammar: atoms, quoted strings, comments, folding white space,
// addresses, message identifiers, tokens, language tags and URIs.

#include "mime/vyrMIMELibParser.h"

#include "common/ascii.h"
#include "support/vyrMailOptions.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <stdexcept>
#include <string_view>

using VYRMail::VYRMIMEParser;
using Token = VYRMIMEParserToken;

namespace {

// ---- Character classes ------------------------------------------------------------------------

enum CharClass : uint16_t {
    // Each class is one bit, so a byte can belong to several classes and a caller can test for a
    // union with a single mask, as parseURIC does with `kAlpha | kDigit | kUricMark`. The thirteen
    // bits fit the uint16_t of a table entry.
    kAlpha = 1 << 0,
    kDigit = 1 << 1,
    kHexDigit = 1 << 2,
    kVChar = 1 << 3,
    kWsp = 1 << 4,
    kNoWsCtl = 1 << 5,
    kFText = 1 << 6,
    kAText = 1 << 7,
    kDText = 1 << 8,
    kQText = 1 << 9,
    kCText = 1 << 10,
    kUricMark = 1 << 11,
    kTokenSpecial = 1 << 12,
};

constexpr bool sIn(unsigned c, unsigned low, unsigned high)
{
    return c >= low && c <= high;
}

// The set is a string_view over a literal, so its terminating NUL is not part of it.
constexpr bool sOneOf(unsigned c, std::string_view set)
{
    return c != 0 && set.find(static_cast<char>(c)) != std::string_view::npos;
}

// Works out the classes of one byte value while compiling. The order of the tests matters in one
// place: the atom text test reads the alpha and digit bits, so those must be set before it. No
// value from 0x80 up gets a class; such bytes match only through the UTF-8 branch of `character`.
constexpr uint16_t sClassesOf(unsigned c)
{
    uint16_t classes = 0;
    // The control characters except NUL, tab, LF and CR. Leaving those out keeps line ends and
    // white space from being taken as the content of domain literals, quoted strings and comments,
    // which all include this set.
    const bool noWsCtl =
        sIn(c, 0x01, 0x08) || c == 0x0B || c == 0x0C || sIn(c, 0x0E, 0x1F) || c == 0x7F;
    if (c < 0x80 && VYR::ascii::isAlpha(static_cast<char>(c)))
        classes |= kAlpha;
    if (sIn(c, '0', '9'))
        classes |= kDigit;
    if (c < 0x80 && VYR::ascii::hexValue(static_cast<char>(c)) >= 0)
        classes |= kHexDigit;
    if (sIn(c, 0x21, 0x7E))
        classes |= kVChar;
    if (c == ' ' || c == '\t')
        classes |= kWsp;
    if (noWsCtl)
        classes |= kNoWsCtl;
    // Printable ASCII without the colon, so that a run of these bytes stops at the colon that ends
    // a header field's name.
    if (sIn(c, 0x21, 0x7E) && c != ':')
        classes |= kFText;
    if ((classes & (kAlpha | kDigit)) || (sOneOf(c, "!#$%&'*+-/=?^_`{|}~")))
        classes |= kAText;
    // Leaves out '[', '\' and ']' (0x5B to 0x5D), so a literal's closing bracket and the start of
    // a quoted pair are never read as plain text.
    if (noWsCtl || sIn(c, 0x21, 0x5A) || sIn(c, 0x5E, 0x7E))
        classes |= kDText;
    // Leaves out the double quote (0x22) and the backslash (0x5C). Space is not in it either:
    // quoted strings read white space separately, to unfold it.
    if (noWsCtl || c == 0x21 || sIn(c, 0x23, 0x5B) || sIn(c, 0x5D, 0x7E))
        classes |= kQText;
    // Leaves out both parentheses (0x28, 0x29) and the backslash, so nested comments and quoted
    // pairs fall to the later alternatives of parseCContent.
    if (noWsCtl || sIn(c, 0x21, 0x27) || sIn(c, 0x2A, 0x5B) || sIn(c, 0x5D, 0x7E))
        classes |= kCText;
    if (sOneOf(c, "!$&'()*+,-./:;=?@_~"))
        classes |= kUricMark;
    // '/' and '=' are not in this set because VYRMIMEParseToken decides about them by its mode
    // arguments.
    if (sOneOf(c, "()<>@,;:\\[]?\""))
        classes |= kTokenSpecial;
    return classes;
}

// Built at compile time and indexed by the byte value; 256 entries cover every unsigned char, so
// lookups need no range check.
constexpr auto kClasses = [] {
    std::array<uint16_t, 256> table{};
    for (unsigned c = 0; c < table.size(); ++c)
        table[c] = sClassesOf(c);
    return table;
}();

// True if the byte is in at least one of the given classes; a mask of 0 matches nothing. The cast
// keeps bytes from 0x80 up from becoming negative indexes where char is signed.
bool sIs(char c, uint16_t classes)
{
    return (kClasses[static_cast<unsigned char>(c)] & classes) != 0;
}

// False at or past the end, so callers may probe the position just after what they have read
// without a check of their own.
bool sAt(const char* data, uint32_t length, uint32_t at, char c)
{
    return at < length && data[at] == c;
}

// The first comparison guards the subtraction, which would wrap around if `at` were past the end.
bool sIsCRLF(const char* data, uint32_t length, uint32_t at)
{
    return at < length && length - at >= 2 && data[at] == '\r' && data[at + 1] == '\n';
}

// ---- Tokens -----------------------------------------------------------------------------------

/// A token for the parts of a composite, which reach the caller's token only when the whole
/// composite matched. Without a caller's token it collects nothing.
class Scratch {
public:
    // Copies the caller's modes but not its text or error, so that productions writing to the
    // scratch token behave as they would on the caller's token.
    explicit Scratch(const Token* caller) : caller_(caller)
    {
        if (caller) {
            token_.phraseMode = caller->phraseMode;
            token_.commaAtoms = caller->commaAtoms;
        }
    }
    // The token owns a malloc'ed text that the destructor frees; a copy would free it twice.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch() { std::free(token_.text); }

    // Null when the caller passed no token, so nested productions only measure and nothing is
    // allocated.
    Token* get() { return caller_ ? &token_ : nullptr; }

    // Hands over the text, or the error if collecting failed, and empties the scratch so that it
    // can be filled again, as parsePhrase does with its gap in a loop.
    void commitTo(Token* destination)
    {
        if (destination)
            VYRMIMEParserTokenAppendTokenInt(&token_, destination);
        clear();
    }

    // Only the text goes; the modes and an error stay. After a failed allocation the scratch
    // therefore takes no more bytes and passes the error on at each later commit.
    void clear() { VYRMIMEParserTokenFreeDataInt(&token_); }

private:
    // Used only to tell whether there is a caller's token; the destination is named anew at each
    // commit.
    const Token* caller_;
    Token token_ = kVYRMIMEParserTokenInit;
};

// A null token means match only: productions return the same kind of byte count but build no text.
void sAppend(Token* token, const char* bytes, uint32_t count)
{
    if (token)
        VYRMIMEParserTokenAppendInt(bytes, count, token);
}

void sAppendSpace(Token* token)
{
    sAppend(token, " ", 1);
}

// The mode travels in the token, so a production called without a token runs outside phrase mode.
bool sPhraseMode(const Token* token)
{
    return token && token->phraseMode;
}

/// One byte of a class, appended as it is.
uint32_t sOne(const char* data, uint32_t length, Token* token, uint16_t classes)
{
    if (length == 0 || !sIs(data[0], classes))
        return 0;
    sAppend(token, data, 1);
    return 1;
}

/// The leading bytes of a class, appended as they are.
uint32_t sRun(const char* data, uint32_t length, Token* token, uint16_t classes)
{
    uint32_t at = 0;
    while (at < length && sIs(data[at], classes))
        ++at;
    sAppend(token, data, at);
    return at;
}

/// The bytes of the first alternative that matches, tried in order; each is a production of the
/// parser or a function that takes the parser first.
template <class... Alternatives>
uint32_t sFirstOf(VYRMIMEParser& parser, const char* data, uint32_t length, Token* token,
                  Alternatives... alternatives)
{
    // The fold over || stops at the first nonzero result. That match is final: later alternatives
    // are not tried even if they would read more. All alternatives get the same token, so one that
    // fails must leave its text untouched; composites use a Scratch for that.
    uint32_t matched = 0;
    ((matched = std::invoke(alternatives, parser, data, length, token)) || ...);
    return matched;
}

/// Up to `max` matches of `element` one after another, kept only if there are at least `min`.
template <class Element>
uint32_t sRepeat(const char* data, uint32_t length, Token* token, uint32_t min, uint32_t max,
                 Element&& element)
{
    // The matches collect here first, so that with fewer than `min` of them the caller's token
    // keeps its text as it was.
    Scratch collected(token);
    uint32_t at = 0;
    uint32_t count = 0;
    while (count < max) {
        const uint32_t n = element(data + at, length - at, collected.get());
        // A match of zero bytes ends the loop, so an element that can match nothing does not make
        // it spin up to `max`.
        if (!n)
            break;
        at += n;
        ++count;
    }
    if (count < min)
        return 0;
    collected.commitTo(token);
    return at;
}

// The longest subtag that parseLanguage_Tag reads in one piece.
constexpr uint32_t kMaxLanguageSubtag = 8;

} // namespace

// ---- Token operations -------------------------------------------------------------------------

extern "C" {

// No text, zero length, no error and both modes off. Appending to such a token allocates its first
// buffer.
const VYRMIMEParserToken kVYRMIMEParserTokenInit = {};

void VYRMIMEParserTokenAppendInt(const char* bytes, uint32_t count, VYRMIMEParserToken* token)
{
    // An error sticks: once set, further bytes are dropped, so a caller can check it once at the
    // end. A count of 0 allocates nothing, so a token that only got empty matches still has a null
    // text.
    if (!token || token->error != 0 || count == 0)
        return;
    // Summed in 64 bits so that it cannot wrap; the extra byte is for the terminating NUL. If the
    // result does not fit 32 bits, the whole text is dropped, so no truncated text is left beside
    // the error.
    const uint64_t needed = uint64_t{token->length} + count + 1;
    if (needed > UINT32_MAX) {
        VYRMIMEParserTokenFreeDataInt(token);
        token->error = kVYRError_OutOfMemory;
        return;
    }
    // The capacity grows geometrically, so that a text built byte by byte costs linear time.
    if (!token->text || malloc_usable_size(token->text) < needed) {
        // For example, a full buffer with length 100 and one more byte needs 102 but asks for 200.
        // There is no capacity field: malloc_usable_size gives it, so `text` must come from the
        // malloc family.
        const uint64_t capacity =
            std::min<uint64_t>(std::max(needed, uint64_t{token->length} * 2), UINT32_MAX);
        auto* grown = static_cast<char*>(std::realloc(token->text, capacity));
        if (!grown) {
            // A failed realloc leaves the old block allocated, so it has to be freed here.
            VYRMIMEParserTokenFreeDataInt(token);
            token->error = kVYRError_OutOfMemory;
            return;
        }
        token->text = grown;
    }
    std::memcpy(token->text + token->length, bytes, count);
    // The length does not count the NUL. The text may itself hold NUL bytes, for instance from
    // "%00" in parseEscaped, so the length is what tells where it ends.
    token->length += count;
    token->text[token->length] = '\0';
}

// An error in the source takes the place of the destination's text: the destination is emptied and
// takes over the error. Scratch commits rely on this to carry a failed allocation up to the
// caller.
void VYRMIMEParserTokenAppendTokenInt(const VYRMIMEParserToken* source,
                                      VYRMIMEParserToken* destination)
{
    if (!source || !destination)
        return;
    if (source->error == 0) {
        VYRMIMEParserTokenAppendInt(source->text, source->length, destination);
        return;
    }
    VYRMIMEParserTokenFreeDataInt(destination);
    destination->error = source->error;
}

// Leaves the error and the modes as they are, so it can be called just before an error is set, but
// it does not by itself make a failed token usable again.
void VYRMIMEParserTokenFreeDataInt(VYRMIMEParserToken* token)
{
    if (!token)
        return;
    std::free(token->text);
    token->text = nullptr;
    token->length = 0;
}

} // extern "C"

// ---- The parser -------------------------------------------------------------------------------

namespace VYRMail {

// Bounds the nesting of productions, so that input such as thousands of open parentheses cannot
// exhaust the stack. The limit is a mail option read for every guard. With a limit of 2, a guard
// made at depth 0 or 1 passes and one at depth 2 throws.
VYRMIMEParser::VYRRecursionGuard::VYRRecursionGuard(uint32_t& depth)
    : depth_(depth), limit_(unsignedMailOption(kVYRMailEsotericOption_MIMEParserMaxRecursionDepth))
{
    // The check comes before the increment: a constructor that throws gets no destructor call, so
    // a depth raised first would stay raised.
    if (depth_ >= limit_)
        throw std::overflow_error("VYRMIMEParser hit recursion limit.");
    ++depth_;
}

// Gives the number of bytes, not a flag: 1 for a byte of the class, or 2 to 4 for a well-formed
// UTF-8 character when the parser allows them. Such a character counts for any class asked for,
// and callers must advance by the result.
uint32_t VYRMIMEParser::character(const char* data, uint32_t length, uint16_t classes) const
{
    if (length > 0 && sIs(data[0], classes))
        return 1;
    return utf8_ ? utf8CharacterBeyondASCII(data, length) : 0;
}

uint32_t VYRMIMEParser::oneCharacter(const char* data, uint32_t length, Token* token,
                                     uint16_t classes) const
{
    const uint32_t n = character(data, length, classes);
    sAppend(token, data, n);
    return n;
}

// The productions that go through sOne accept ASCII only, even in a parser that allows UTF-8;
// those that go through oneCharacter accept both.
uint32_t VYRMIMEParser::parseALPHA(const char* data, uint32_t length, Token* token)
{
    const VYRRecursionGuard guard(depth_);
    return sOne(data, length, token, kAlpha);
}

uint32_t VYRMIMEParser::parseDIGIT(const char* data, uint32_t length, Token* token)
{
    const VYRRecursionGuard guard(depth_);
    return sOne(data, length, token, kDigit);
}

uint32_t VYRMIMEParser::parseHEXDIG(const char* data, uint32_t length, Token* token)
{
    const VYRRecursionGuard guard(depth_);
    return sOne(data, length, token, kHexDigit);
}

uint32_t VYRMIMEParser::parseVCHAR(const char* data, uint32_t length, Token* token)
{
    const VYRRecursionGuard guard(depth_);
    return sOne(data, length, token, kVChar);
}

uint32_t VYRMIMEParser::parseWSP(const char* data, uint32_t length, Token* token)
{
    const VYRRecursionGuard guard(depth_);
    return sOne(data, length, token, kWsp);
}

uint32_t VYRMIMEParser::parseNO_WS_CTL(const char* data, uint32_t length, Token* token)
{
    const VYRRecursionGuard guard(depth_);
    return sOne(data, length, token, kNoWsCtl);
}

uint32_t VYRMIMEParser::parseFText(const char* data, uint32_t length, Token* token)
{
    const VYRRecursionGuard guard(depth_);
    return sOne(data, length, token, kFText);
}

uint32_t VYRMIMEParser::parseAText(const char* data, uint32_t length, Token* token)
{
    const VYRRecursionGuard guard(depth_);
    return oneCharacter(data, length, token, kAText);
}

// As parseAText, but also takes a comma, which is not atom text.
uint32_t VYRMIMEParser::parseComma_AText(const char* data, uint32_t length, Token* token)
{
    const VYRRecursionGuard guard(depth_);
    if (sAt(data, length, 0, ',')) {
        sAppend(token, data, 1);
        return 1;
    }
    return oneCharacter(data, length, token, kAText);
}

uint32_t VYRMIMEParser::parseDText(const char* data, uint32_t length, Token* token)
{
    const VYRRecursionGuard guard(depth_);
    return oneCharacter(data, length, token, kDText);
}

uint32_t VYRMIMEParser::parseQText(const char* data, uint32_t length, Token* token)
{
    const VYRRecursionGuard guard(depth_);
    return oneCharacter(data, length, token, kQText);
}

uint32_t VYRMIMEParser::parseCText(const char* data, uint32_t length, Token* token)
{
    const VYRRecursionGuard guard(depth_);
    return oneCharacter(data, length, token, kCText);
}

// Any ASCII byte will do, including NUL, blanks and a lone CR or LF; a CR is refused only when LF
// follows it. Bytes from 0x80 up are refused here whether or not the parser allows UTF-8.
uint32_t VYRMIMEParser::parseUText(const char* data, uint32_t length, Token* token)
{
    const VYRRecursionGuard guard(depth_);
    if (length == 0 || static_cast<unsigned char>(data[0]) >= 0x80 || sIsCRLF(data, length, 0))
        return 0;
    sAppend(token, data, 1);
    return 1;
}

// Reads two bytes and appends only the second, so the backslash is dropped: \" gives ". The
// escaped byte may be any ASCII byte, controls included.
uint32_t VYRMIMEParser::parseQuoted_Pair(const char* data, uint32_t length, Token* token)
{
    const VYRRecursionGuard guard(depth_);
    if (length < 2 || data[0] != '\\' || static_cast<unsigned char>(data[1]) >= 0x80)
        return 0;
    sAppend(token, data + 1, 1);
    return 2;
}

uint32_t VYRMIMEParser::parseEscaped(const char* data, uint32_t length, Token* token)
{
    const VYRRecursionGuard guard(depth_);
    if (length < 3 || data[0] != '%' || !sIs(data[1], kHexDigit) || !sIs(data[2], kHexDigit))
        return 0;
    // "%41" gives 4 * 16 + 1 = 65, the letter A: three bytes read, one appended.
    const char byte =
        static_cast<char>(VYR::ascii::hexValue(data[1]) * 16 + VYR::ascii::hexValue(data[2]));
    sAppend(token, &byte, 1);
    return 3;
}

uint32_t VYRMIMEParser::parseURIC(const char* data, uint32_t length, Token* token)
{
    const VYRRecursionGuard guard(depth_);
    // Only checks the form, with no token, because the escape is kept as written: "%41" stays
    // three bytes in the text instead of being decoded.
    if (parseEscaped(data, length, nullptr)) {
        sAppend(token, data, 3);
        return 3;
    }
    return sOne(data, length, token, kAlpha | kDigit | kUricMark);
}

uint32_t VYRMIMEParser::parseDContent(const char* data, uint32_t length, Token* token)
{
    const VYRRecursionGuard guard(depth_);
    return sFirstOf(*this, data, length, token, &VYRMIMEParser::parseDText,
                    &VYRMIMEParser::parseQuoted_Pair);
}

uint32_t VYRMIMEParser::parseQContent(const char* data, uint32_t length, Token* token)
{
    const VYRRecursionGuard guard(depth_);
    return sFirstOf(*this, data, length, token, &VYRMIMEParser::parseQText,
                    &VYRMIMEParser::parseQuoted_Pair);
}

// The one place where comments recurse: parseComment calls this for its content and this calls
// parseComment for a nested one. Each level of nesting costs two levels of recursion depth.
uint32_t VYRMIMEParser::parseCContent(const char* data, uint32_t length, Token* token)
{
    const VYRRecursionGuard guard(depth_);
    return sFirstOf(*this, data, length, token, &VYRMIMEParser::parseCText,
                    &VYRMIMEParser::parseQuoted_Pair, &VYRMIMEParser::parseComment);
}

uint32_t VYRMIMEParser::parseWord(const char* data, uint32_t length, Token* token)
{
    const VYRRecursionGuard guard(depth_);
    return sFirstOf(*this, data, length, token, &VYRMIMEParser::parseAtom,
                    &VYRMIMEParser::parseQuoted_String);
}

// The plain form comes first. A quoted identifier with an unescaped blank in it fails in
// parseNo_Fold_Quote and is then read by parseLocal_Part.
uint32_t VYRMIMEParser::parseID_Left(const char* data, uint32_t length, Token* token)
{
    const VYRRecursionGuard guard(depth_);
    return sFirstOf(*this, data, length, token, &VYRMIMEParser::parseDot_Atom_Text,
                    &VYRMIMEParser::parseNo_Fold_Quote, &VYRMIMEParser::parseLocal_Part);
}

uint32_t VYRMIMEParser::parseID_Right(const char* data, uint32_t length, Token* token)
{
    const VYRRecursionGuard guard(depth_);
    return sFirstOf(*this, data, length, token, &VYRMIMEParser::parseDot_Atom_Text,
                    &VYRMIMEParser::parseNo_Fold_Literal, &VYRMIMEParser::parseDomain);
}

namespace {

/// Folding white space: blanks, then folds (CRLF and at least one blank). Gives the bytes and,
/// in `folds`, the number of folds; `leading` the blanks before the first fold.
uint32_t sFoldingWhiteSpace(const char* data, uint32_t length, uint32_t& leading, uint32_t& folds)
{
    uint32_t at = 0;
    while (at < length && VYR::ascii::isBlank(data[at]))
        ++at;
    leading = at;
    folds = 0;
    // A CRLF without a blank after it is left unread, since it ends the header field. For a space,
    // CRLF, a tab and a space the result is 5 bytes, with `leading` 1 and `folds` 1; the blanks
    // after a fold are counted in the bytes only.
    while (sIsCRLF(data, length, at) && at + 2 < length && VYR::ascii::isBlank(data[at + 2])) {
        at += 3;
        while (at < length && VYR::ascii::isBlank(data[at]))
            ++at;
        ++folds;
    }
    return at;
}

} // namespace

// However long the white space is and however many folds it has, the token gets a single space.
uint32_t VYRMIMEParser::parseFWS(const char* data, uint32_t length, Token* token)
{
    const VYRRecursionGuard guard(depth_);
    uint32_t leading, folds;
    const uint32_t n = sFoldingWhiteSpace(data, length, leading, folds);
    if (n)
        sAppendSpace(token);
    return n;
}

// Inside quotes white space is content, so the blanks before the first fold are kept byte for
// byte, tabs included. Each fold with the blanks after it becomes one space: a space, CRLF and two
// tabs give two spaces.
uint32_t VYRMIMEParser::parseQuotedFWS(const char* data, uint32_t length, Token* token)
{
    const VYRRecursionGuard guard(depth_);
    uint32_t leading, folds;
    const uint32_t n = sFoldingWhiteSpace(data, length, leading, folds);
    sAppend(token, data, leading);
    for (uint32_t fold = 0; fold < folds; ++fold)
        sAppendSpace(token);
    return n;
}

// The comment's text is dropped and a single space stands for all of it: "(a (b) c)" reads 9 bytes
// and appends one space. Without the closing parenthesis nothing matches.
uint32_t VYRMIMEParser::parseComment(const char* data, uint32_t length, Token* token)
{
    const VYRRecursionGuard guard(depth_);
    if (length < 2 || data[0] != '(')
        return 0;
    uint32_t at = 1;
    for (;;) {
        // White space counts only together with the content after it. When none follows, the loop
        // leaves `at` before the white space, and the call after the loop reads it.
        const uint32_t space = parseFWS(data + at, length - at, nullptr);
        const uint32_t content = parseCContent(data + at + space, length - at - space, nullptr);
        if (!content)
            break;
        at += space + content;
    }
    at += parseFWS(data + at, length - at, nullptr);
    if (!sAt(data, length, at, ')'))
        return 0;
    sAppendSpace(token);
    return at + 1;
}

// Skips any mix of white space and comments; " (x) y" gives 5 bytes and one space. The result 0
// means there was nothing to skip, so callers just add it to their position.
uint32_t VYRMIMEParser::parseCFWS(const char* data, uint32_t length, Token* token)
{
    const VYRRecursionGuard guard(depth_);
    uint32_t at = 0;
    for (;;) {
        const uint32_t space = parseFWS(data + at, length - at, nullptr);
        const uint32_t comment = parseComment(data + at + space, length - at - space, nullptr);
        if (!comment)
            break;
        at += space + comment;
    }
    at += parseFWS(data + at, length - at, nullptr);
    if (at)
        sAppendSpace(token);
    return at;
}

// Free text with its white space folded to single spaces. It stops at a CRLF that starts no fold,
// or at a byte it cannot accept, and keeps what it read up to there. For "a", two spaces, "b" and
// a final CRLF it reads 4 bytes and appends "a b".
uint32_t VYRMIMEParser::parseUnstructured(const char* data, uint32_t length, Token* token)
{
    const VYRRecursionGuard guard(depth_);
    Scratch text(token);
    uint32_t at = 0;
    uint32_t matched = 0;
    for (;;) {
        const uint32_t space = parseFWS(data + at, length - at, text.get());
        // A run of text bytes is appended at once: byte by byte is the same, only slower.
        uint32_t run = 0;
        while (at + space + run < length) {
            const uint32_t from = at + space + run;
            const char c = data[from];
            if (static_cast<unsigned char>(c) >= 0x80) {
                // The class mask 0 matches no ASCII byte, so this accepts a UTF-8 character only,
                // and only if the parser allows them. Otherwise the text ends before this byte.
                const uint32_t n = character(data + from, length - from, 0);
                if (!n)
                    break;
                run += n;
                continue;
            }
            // A blank ends the run so that the next round's parseFWS can reduce the white space to
            // one space. A CRLF ends it too; that parseFWS then decides whether it is a fold.
            if (sIsCRLF(data, length, from) || (run > 0 && VYR::ascii::isBlank(c)))
                break;
            ++run;
        }
        // Trailing white space belongs to the match, and its space is already in the text, so the
        // byte count has to include it although no text follows.
        if (space && !run)
            matched = at + space;
        if (!run)
            break;
        sAppend(text.get(), data + at + space, run);
        at += space + run;
        matched = at;
    }
    text.commitTo(token);
    return matched;
}

uint32_t VYRMIMEParser::parseField_Name(const char* data, uint32_t length, Token* token)
{
    const VYRRecursionGuard guard(depth_);
    return sRun(data, length, token, kFText);
}

// In phrase mode the white space and comments around the atom are left to parsePhrase, which has
// to turn them into spaces between words. Otherwise they are read here and dropped: " a " gives 3
// bytes and the text "a".
uint32_t VYRMIMEParser::parseAtom(const char* data, uint32_t length, Token* token)
{
    const VYRRecursionGuard guard(depth_);
    const bool phrase = sPhraseMode(token);
    // Commas count as atom text only within a comma phrase; elsewhere a comma ends the atom and so
    // can separate list entries.
    const bool commas = phrase && token->commaAtoms;
    uint32_t at = phrase ? 0 : parseCFWS(data, length, nullptr);
    uint32_t text = at;
    for (;;) {
        const uint32_t n = text < length && commas && data[text] == ','
                               ? 1
                               : character(data + text, length - text, kAText);
        if (!n)
            break;
        text += n;
    }
    // Without atom text nothing matches, not even the white space and comments already skipped.
    if (text == at)
        return 0;
    sAppend(token, data + at, text - at);
    return text + (phrase ? 0 : parseCFWS(data + text, length - text, nullptr));
}

uint32_t VYRMIMEParser::parseDot_Atom_Text(const char* data, uint32_t length, Token* token)
{
    const VYRRecursionGuard guard(depth_);
    const auto atext = [&](uint32_t from) {
        uint32_t end = from;
        while (const uint32_t n = character(data + end, length - end, kAText))
            end += n;
        return end;
    };
    uint32_t at = atext(0);
    if (at == 0)
        return 0;
    // A dot is taken only when atom text follows it: "a.b." gives 3 bytes and "a..b" gives 1, with
    // the rest left to the caller.
    while (sAt(data, length, at, '.')) {
        const uint32_t next = atext(at + 1);
        if (next == at + 1)
            break;
        at = next;
    }
    sAppend(token, data, at);
    return at;
}

// The text gets the content without the quotes and without the backslashes of quoted pairs. An
// empty pair of quotes matches two bytes but appends nothing, so success shows in the result and
// not in the text. Without a closing quote the result is 0 and the content is dropped.
uint32_t VYRMIMEParser::parseQuoted_String(const char* data, uint32_t length, Token* token)
{
    const VYRRecursionGuard guard(depth_);
    const bool phrase = sPhraseMode(token);
    uint32_t at = phrase ? 0 : parseCFWS(data, length, nullptr);
    if (!sAt(data, length, at, '"') || at + 1 >= length)
        return 0;
    ++at;
    Scratch content(token);
    for (;;) {
        // Holds the white space and the character after it until both are read, so white space
        // enters the content only when a character or the closing quote follows.
        Scratch space(token);
        const uint32_t fws = parseQuotedFWS(data + at, length - at, space.get());
        const uint32_t q = parseQContent(data + at + fws, length - at - fws, space.get());
        if (!q) {
            // White space before the closing quote belongs to the content.
            if (fws && sAt(data, length, at + fws, '"')) {
                space.commitTo(content.get());
                at += fws;
            }
            break;
        }
        space.commitTo(content.get());
        at += fws + q;
    }
    if (!sAt(data, length, at, '"'))
        return 0;
    ++at;
    // In phrase mode what follows the closing quote is left to parsePhrase, as in parseAtom.
    if (!phrase)
        at += parseCFWS(data + at, length - at, nullptr);
    content.commitTo(token);
    return at;
}

// As parseQuoted_String, but without white space inside or around the quotes; a blank gets in only
// as a quoted pair. The quotes are not part of the text.
uint32_t VYRMIMEParser::parseNo_Fold_Quote(const char* data, uint32_t length, Token* token)
{
    const VYRRecursionGuard guard(depth_);
    if (!sAt(data, length, 0, '"'))
        return 0;
    Scratch content(token);
    uint32_t at = 1;
    while (const uint32_t n =
               sFirstOf(*this, data + at, length - at, content.get(), &VYRMIMEParser::parseQText,
                        &VYRMIMEParser::parseQuoted_Pair))
        at += n;
    if (!sAt(data, length, at, '"'))
        return 0;
    content.commitTo(token);
    return at + 1;
}

// Unlike the quotes of a quoted string, the brackets stay in the text, so that a literal can still
// be told from a name.
uint32_t VYRMIMEParser::parseNo_Fold_Literal(const char* data, uint32_t length, Token* token)
{
    const VYRRecursionGuard guard(depth_);
    if (!sAt(data, length, 0, '['))
        return 0;
    Scratch content(token);
    sAppend(content.get(), "[", 1);
    uint32_t at = 1;
    while (const uint32_t n =
               sFirstOf(*this, data + at, length - at, content.get(), &VYRMIMEParser::parseDText,
                        &VYRMIMEParser::parseQuoted_Pair))
        at += n;
    if (!sAt(data, length, at, ']'))
        return 0;
    sAppend(content.get(), "]", 1);
    content.commitTo(token);
    return at + 1;
}

// White space and comments are not dropped here as in parseAtom: before, after and inside the
// brackets each stretch leaves one space in the text.
uint32_t VYRMIMEParser::parseDomain_Literal(const char* data, uint32_t length, Token* token)
{
    const VYRRecursionGuard guard(depth_);
    Scratch content(token);
    uint32_t at = parseCFWS(data, length, content.get());
    if (!sAt(data, length, at, '['))
        return 0;
    sAppend(content.get(), "[", 1);
    ++at;
    for (;;) {
        // Collects white space and the following content as a pair. If no content follows, the
        // pair is thrown away and the white space is read again after the loop, so its space is
        // appended once.
        Scratch part(token);
        const uint32_t space = parseFWS(data + at, length - at, part.get());
        const uint32_t d = parseDContent(data + at + space, length - at - space, part.get());
        if (!d)
            break;
        part.commitTo(content.get());
        at += space + d;
    }
    at += parseFWS(data + at, length - at, content.get());
    if (!sAt(data, length, at, ']'))
        return 0;
    sAppend(content.get(), "]", 1);
    ++at;
    at += parseCFWS(data + at, length - at, content.get());
    content.commitTo(token);
    return at;
}

/// `element` followed by any number of '.' and `element` again: the obsolete forms of domains and
/// local parts.
template <VYRMIMEParser::Method element>
static uint32_t sDotted(VYRMIMEParser& parser, const char* data, uint32_t length, Token* token)
{
    // The element is a template argument, so each instance is a plain function taking the parser
    // first, which is the form sFirstOf can invoke.
    Scratch content(token);
    uint32_t at = (parser.*element)(data, length, content.get());
    if (!at)
        return 0;
    for (;;) {
        if (!sAt(data, length, at, '.'))
            break;
        // The dot and the element after it are taken together; a dot with no element behind it
        // stays unread and out of the text.
        Scratch next(token);
        sAppend(next.get(), ".", 1);
        const uint32_t n = (parser.*element)(data + at + 1, length - at - 1, next.get());
        if (!n)
            break;
        next.commitTo(content.get());
        at += 1 + n;
    }
    content.commitTo(token);
    return at;
}

uint32_t VYRMIMEParser::parseDomain(const char* data, uint32_t length, Token* token)
{
    const VYRRecursionGuard guard(depth_);
    return sFirstOf(*this, data, length, token, &VYRMIMEParser::parseDot_Atom_Text,
                    &VYRMIMEParser::parseDomain_Literal, &sDotted<&VYRMIMEParser::parseAtom>);
}

// The dotted form is reached only if the first two fail, for instance with white space in front: "
// a . b" is no dot-atom text and no quoted string, and then gives "a.b".
uint32_t VYRMIMEParser::parseLocal_Part(const char* data, uint32_t length, Token* token)
{
    const VYRRecursionGuard guard(depth_);
    return sFirstOf(*this, data, length, token, &VYRMIMEParser::parseDot_Atom_Text,
                    &VYRMIMEParser::parseQuoted_String, &sDotted<&VYRMIMEParser::parseWord>);
}

uint32_t VYRMIMEParser::parseAddr_Spec(const char* data, uint32_t length, Token* token)
{
    const VYRRecursionGuard guard(depth_);
    Scratch content(token);
    const uint32_t local = parseLocal_Part(data, length, content.get());
    if (!local)
        return 0;
    // A local part alone is accepted, so "postmaster" matches without a domain. Once there is an
    // '@', a domain must follow: "a@" matches nothing.
    if (!sAt(data, length, local, '@')) {
        content.commitTo(token);
        return local;
    }
    sAppend(content.get(), "@", 1);
    const uint32_t domain = parseDomain(data + local + 1, length - local - 1, content.get());
    if (!domain)
        return 0;
    content.commitTo(token);
    return local + 1 + domain;
}

/// The obsolete source route at the start of an angle address: "@domain", further domains after
/// commas, and the ':' that ends it. Its bytes with the ':', or 0 when there is none. The route is
/// read domain by domain and holds no '>' (not even in a domain literal), so it cannot reach past
/// the end of its angle address into the next mailbox of a list.
static uint32_t sRoute(VYRMIMEParser& parser, const char* data, uint32_t length)
{
    // Everything here is read without a token, as the route is not part of the address. For
    // "@a,@b:c@d>" the result is 6, the bytes up to and including the colon.
    uint32_t at = parser.parseCFWS(data, length, nullptr);
    const auto domainAt = [&](uint32_t from) -> uint32_t {
        if (!sAt(data, length, from, '@'))
            return 0;
        const uint32_t domain = parser.parseDomain(data + from + 1, length - from - 1, nullptr);
        return domain ? 1 + domain : 0;
    };
    uint32_t domain = domainAt(at);
    if (!domain)
        return 0;
    at += domain;
    for (;;) {
        at += parser.parseCFWS(data + at, length - at, nullptr);
        if (!sAt(data, length, at, ','))
            break;
        ++at;
        at += parser.parseCFWS(data + at, length - at, nullptr);
        // A comma need not be followed by a domain, so empty entries as in "@a,,@b:" are passed
        // over; an '@' without a valid domain after it refuses the route.
        if (sAt(data, length, at, '@')) {
            domain = domainAt(at);
            if (!domain)
                return 0;
            at += domain;
        }
    }
    if (!sAt(data, length, at, ':') ||
        std::string_view(data, at).find('>') != std::string_view::npos)
        return 0;
    return at + 1;
}

// The text gets the address only; brackets, route and the white space and comments around them are
// read and dropped. It is committed after the closing bracket is found, so a failed match leaves
// the caller's text alone.
uint32_t VYRMIMEParser::parseAngle_Addr(const char* data, uint32_t length, Token* token)
{
    const VYRRecursionGuard guard(depth_);
    uint32_t at = parseCFWS(data, length, nullptr);
    if (!sAt(data, length, at, '<'))
        return 0;
    ++at;
    // A result of 0 moves nothing, and the address is then read from the same position.
    if (const uint32_t route = sRoute(*this, data + at, length - at)) {
        at += route;
        at += parseCFWS(data + at, length - at, nullptr);
    }
    Scratch address(token);
    // Finding no address is not a failure: "<>" matches two bytes and appends nothing.
    at += parseAddr_Spec(data + at, length - at, address.get());
    // White space may stand before the closing bracket.
    at += parseCFWS(data + at, length - at, nullptr);
    if (!sAt(data, length, at, '>'))
        return 0;
    ++at;
    at += parseCFWS(data + at, length - at, nullptr);
    address.commitTo(token);
    return at;
}

uint32_t VYRMIMEParser::parsePhrase(const char* data, uint32_t length, Token* token)
{
    return parsePhrase(data, length, false, token);
}

uint32_t VYRMIMEParser::parseComma_Phrase(const char* data, uint32_t length, Token* token)
{
    return parsePhrase(data, length, true, token);
}

// Reads words separated by white space, comments or dots and joins them with single spaces where
// there was a gap. The words run in phrase mode, in which they leave the white space around them
// alone, so that this method can place the spaces. "John Q. Public" keeps its dot and both spaces.
uint32_t VYRMIMEParser::parsePhrase(const char* data, uint32_t length, bool commas, Token* token)
{
    const VYRRecursionGuard guard(depth_);
    // Words in phrase mode do not skip what precedes them, so the leading white space is dropped
    // here, once.
    uint32_t at = parseCFWS(data, length, nullptr);
    // Holds the space before a word until that word is read. It is made before the modes are
    // switched on, so they are set on it by hand below; commits do not clear them.
    Scratch gap(token);
    if (token) {
        token->phraseMode = 1;
        gap.get()->phraseMode = 1;
        if (commas) {
            token->commaAtoms = 1;
            gap.get()->commaAtoms = 1;
        }
    }
    // Both returns below need this first: the token belongs to the caller, and a mode left on
    // would change how the next production reads into it.
    const auto leavePhraseMode = [&] {
        if (token) {
            token->phraseMode = 0;
            if (commas)
                token->commaAtoms = 0;
        }
    };
    const uint32_t first = parseWord(data + at, length - at, token);
    if (!first) {
        // Without a first word the result is just the length of the skipped white space and
        // comments, with nothing appended.
        leavePhraseMode();
        return at;
    }
    at += first;
    for (;;) {
        const uint32_t space = parseCFWS(data + at, length - at, gap.get());
        at += space;
        // A dot between words is taken at once, together with a space before it if there was one.
        // No word has to follow, so a phrase may end in a dot.
        if (sAt(data, length, at, '.')) {
            sAppend(gap.get(), ".", 1);
            gap.commitTo(token);
            ++at;
            continue;
        }
        // The word joins the pending space in `gap`. If there is no word, that space never reaches
        // the text, though the white space itself counts as read.
        const uint32_t word = parseWord(data + at, length - at, gap.get());
        if (!word)
            break;
        gap.commitTo(token);
        at += word;
    }
    leavePhraseMode();
    return at;
}

// The first subtag has letters only, later ones letters or digits, each up to 8 characters.
// "en-US" gives 5; for "en-" the result is 2 and the hyphen stays unread.
uint32_t VYRMIMEParser::parseLanguage_Tag(const char* data, uint32_t length, Token* token)
{
    const VYRRecursionGuard guard(depth_);
    uint32_t at = 0;
    while (at < length && at < kMaxLanguageSubtag && sIs(data[at], kAlpha))
        ++at;
    if (at == 0)
        return 0;
    while (sAt(data, length, at, '-')) {
        uint32_t subtag = 0;
        while (at + 1 + subtag < length && subtag < kMaxLanguageSubtag &&
               sIs(data[at + 1 + subtag], kAlpha | kDigit))
            ++subtag;
        if (!subtag)
            break;
        at += 1 + subtag;
    }
    sAppend(token, data, at);
    return at;
}

// Takes the longest run of URI characters and checks no structure such as scheme or host. A '%'
// without two hex digits after it ends the run.
uint32_t VYRMIMEParser::parseURI(const char* data, uint32_t length, Token* token)
{
    const VYRRecursionGuard guard(depth_);
    uint32_t at = 0;
    while (uint32_t n = parseURIC(data + at, length - at, nullptr))
        at += n;
    sAppend(token, data, at);
    return at;
}

// The elements run on this same parser, so their depth adds to the current one, unlike in the C
// function VYRMIMEParseRepetition.
uint32_t VYRMIMEParser::parseRepetition(const char* data, uint32_t length, Token* token,
                                        Method production, uint32_t min, uint32_t max)
{
    const VYRRecursionGuard guard(depth_);
    if (max == 0)
        return 0;
    return sRepeat(data, length, token, min, max, [&](const char* at, uint32_t left, Token* into) {
        return (this->*production)(at, left, into);
    });
}

// Gives the size of one well-formed UTF-8 character of two to four bytes, or 0 for ASCII, a stray
// continuation byte, a truncated sequence or a wrong one. E2 82 AC gives 3.
uint32_t utf8CharacterBeyondASCII(const char* data, uint32_t length)
{
    const auto byte = [&](uint32_t at) { return static_cast<unsigned char>(data[at]); };
    // C0 and C1 could only start overlong forms of ASCII, and bytes above F4 would lie beyond
    // U+10FFFF.
    if (length == 0 || byte(0) < 0xC2 || byte(0) > 0xF4)
        return 0;
    const uint32_t size = byte(0) < 0xE0 ? 2 : byte(0) < 0xF0 ? 3 : 4;
    if (length < size)
        return 0;
    // The second byte's range depends on the first; the others are plain continuations.
    unsigned char low = 0x80, high = 0xBF;
    // The narrower ranges refuse overlong forms (after E0 and F0), the surrogates U+D800 to U+DFFF
    // (after ED) and values above U+10FFFF (after F4).
    if (byte(0) == 0xE0)
        low = 0xA0;
    else if (byte(0) == 0xED)
        high = 0x9F;
    else if (byte(0) == 0xF0)
        low = 0x90;
    else if (byte(0) == 0xF4)
        high = 0x8F;
    if (byte(1) < low || byte(1) > high)
        return 0;
    for (uint32_t at = 2; at < size; ++at) {
        if (byte(at) < 0x80 || byte(at) > 0xBF)
            return 0;
    }
    return size;
}

// Goes through the C entry point, so reaching the recursion limit gives 0 instead of an exception.
uint32_t skipCFWS(const char* data, uint32_t length)
{
    return VYRMIMEParseCFWS(data, length, nullptr);
}

// The counterpart of sEntry for a parser that accepts UTF-8 characters: the recursion limit
// likewise becomes a result of 0 with an error in the token.
uint32_t parseInternational(VYRMIMEParser::Method production, const char* data, uint32_t length,
                            VYRMIMEParserToken* token)
{
    if (!data)
        return 0;
    try {
        VYRMIMEParser parser(true);
        return (parser.*production)(data, length, token);
    } catch (const std::overflow_error&) {
        if (token)
            token->error = kVYRError_OutOfMemory;
        return 0;
    }
}

} // namespace VYRMail

// ---- C entry points ---------------------------------------------------------------------------

namespace {

/// Runs a production with a fresh parser; the recursion limit becomes a token error.
template <class Work>
uint32_t sEntry(Token* token, Work&& work)
{
    // The functions built on this have C linkage, so the guard's exception is turned into a return
    // value here. The limit shares its error code with a failed allocation; without a token, the
    // caller sees only the 0.
    try {
        VYRMIMEParser parser;
        return work(parser);
    } catch (const std::overflow_error&) {
        if (token)
            token->error = kVYRError_OutOfMemory;
        return 0;
    }
}

} // namespace

// The name is pasted into both the C function and the parser method, so the two must match. A null
// `data` is answered before a parser is made.
#define VYR_MIME_ENTRY(production)                                                                 \
    extern "C" uint32_t VYRMIMEParse##production(const char* data, uint32_t length, Token* token)  \
    {                                                                                              \
        if (!data)                                                                                 \
            return 0;                                                                              \
        return sEntry(token, [&](VYRMIMEParser& parser) {                                          \
            return parser.parse##production(data, length, token);                                  \
        });                                                                                        \
    }

// An entry needs a parse method callable with data, length and token alone; for Phrase those three
// arguments pick the overload without the comma flag.
VYR_MIME_ENTRY(ALPHA)
VYR_MIME_ENTRY(DIGIT)
VYR_MIME_ENTRY(HEXDIG)
VYR_MIME_ENTRY(VCHAR)
VYR_MIME_ENTRY(WSP)
VYR_MIME_ENTRY(NO_WS_CTL)
VYR_MIME_ENTRY(FText)
VYR_MIME_ENTRY(AText)
VYR_MIME_ENTRY(Comma_AText)
VYR_MIME_ENTRY(DText)
VYR_MIME_ENTRY(QText)
VYR_MIME_ENTRY(CText)
VYR_MIME_ENTRY(UText)
VYR_MIME_ENTRY(Quoted_Pair)
VYR_MIME_ENTRY(Escaped)
VYR_MIME_ENTRY(URIC)
VYR_MIME_ENTRY(DContent)
VYR_MIME_ENTRY(QContent)
VYR_MIME_ENTRY(CContent)
VYR_MIME_ENTRY(Word)
VYR_MIME_ENTRY(ID_Left)
VYR_MIME_ENTRY(ID_Right)
VYR_MIME_ENTRY(FWS)
VYR_MIME_ENTRY(QuotedFWS)
VYR_MIME_ENTRY(Comment)
VYR_MIME_ENTRY(CFWS)
VYR_MIME_ENTRY(Unstructured)
VYR_MIME_ENTRY(Field_Name)
VYR_MIME_ENTRY(Atom)
VYR_MIME_ENTRY(Dot_Atom_Text)
VYR_MIME_ENTRY(Quoted_String)
VYR_MIME_ENTRY(No_Fold_Quote)
VYR_MIME_ENTRY(No_Fold_Literal)
VYR_MIME_ENTRY(Domain_Literal)
VYR_MIME_ENTRY(Domain)
VYR_MIME_ENTRY(Local_Part)
VYR_MIME_ENTRY(Addr_Spec)
VYR_MIME_ENTRY(Angle_Addr)
VYR_MIME_ENTRY(Phrase)
VYR_MIME_ENTRY(Comma_Phrase)
VYR_MIME_ENTRY(Language_Tag)
VYR_MIME_ENTRY(URI)

extern "C" uint32_t VYRMIMEParseRepetition(const char* data, uint32_t length, Token* token,
                                           VYRMIMEProduction production, uint32_t min, uint32_t max)
{
    // A `max` of 0 gives 0 as a match of nothing does, so callers cannot tell the two apart.
    if (!data || !production || max == 0)
        return 0;
    // Each element goes through the C entry point, and so gets a fresh depth of its own.
    return sRepeat(data, length, token, min, max, production);
}

// Reads a token of a header such as Content-Type, without a parser or a depth. With `typeMode` a
// '/' ends it, so "text/plain" gives "text". With `valueMode` spaces and '=' may stand inside, but
// not at the start. The result is the number of bytes read, which can exceed the length of the
// text appended.
extern "C" uint32_t VYRMIMEParseToken(const char* data, uint32_t length, unsigned char typeMode,
                                      unsigned char valueMode, Token* token)
{
    if (!data)
        return 0;
    uint32_t at = 0;
    for (; at < length; ++at) {
        const char c = data[at];
        const auto byte = static_cast<unsigned char>(c);
        const bool innerSpace = c == ' ' && valueMode && at > 0;
        // Only the space character is excused by `valueMode`; tabs, CR and LF still end the token,
        // as do bytes above 0x7E. '/' and '=' are tested on their own because the class leaves
        // them out.
        if ((byte <= 0x20 && !innerSpace) || byte > 0x7E || sIs(c, kTokenSpecial) ||
            (c == '/' && typeMode) || (c == '=' && !(valueMode && at > 0)))
            break;
    }
    // A value's trailing spaces and '=' are read but not kept: left unread, they would end the
    // parameter list there.
    uint32_t kept = at;
    // For "a=b ;" in value mode four bytes are read and "a=b" is kept. The first byte can be
    // neither a space nor '=', so trimming never empties a token that matched.
    if (valueMode) {
        while (kept > 0 && (data[kept - 1] == ' ' || data[kept - 1] == '='))
            --kept;
    }
    sAppend(token, data, kept);
    return at;
}
