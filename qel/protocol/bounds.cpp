// What an answer may hold: a scan of its XML as the runtime's parser will read it, one state per
// byte, so that it costs time in proportion to the answer whatever the answer holds.

#include "qel/protocol/bounds.h"

#include "common/ascii.h"

namespace VYR::qel::protocol {

namespace {

// Scans an answer one byte at a time and keeps a verdict that changes once a limit is passed. The
// owner calls begin() for each answer, feeds chunks to take(), and calls headerRead() after an
// HTTP header, since nothing is scanned until then. take() passes bytes to step(), whose state
// lives in the members, so a tag may be split across chunks. The first verdict other than Within
// ends the scan until begin().
constexpr std::string_view kDeclarationPrefix = "xmlns:";
constexpr std::size_t kDefaultDeclaration = 5;   // "xmlns" alone
constexpr std::size_t kLongestReferenceName = 4; // "href"

/// Bytes that may stand before the XML without being a header: blanks and a byte order mark.
bool sBeforeXml(char c)
{
    // The three bytes of the mark are tested one by one, so it may be split between chunks.
    return ascii::isSpace(c) || c == '\xEF' || c == '\xBB' || c == '\xBF';
}

} // namespace

void AnswerBounds::begin()
{
    *this = AnswerBounds();
}

void AnswerBounds::headerRead(bool compressed)
{
    // Only the position and the scopes start afresh; the verdict and the running totals carry on.
    where_ = Where::Text;
    compressed_ = compressed;
    openDeclarations_.clear();
    declarationsInScope_ = 0;
}

AnswerBounds::Verdict AnswerBounds::take(std::string_view bytes, uint64_t compressed)
{
    if (verdict_ != Verdict::Within || where_ == Where::Header)
        return verdict_;
    if (compressed_) {
        contentBytes_ += bytes.size();
        // `compressed` is the total so far, not this chunk's share: at 1000 compressed bytes the
        // limit is 16777216 + 256000 = 17033216.
        if (contentBytes_ > kFreeInflatedBytes + kMostInflation * compressed)
            return verdict_ = Verdict::InflatesTooMuch;
    }
    const uint64_t elementsBefore = elements_;
    for (const char c : bytes) {
        if (where_ == Where::Start) {
            // The runtime reads a header unless the XML comes first.
            if (sBeforeXml(c))
                continue;
            // The "H" of "HTTP/1.1" leads to Header, where take() ignores all bytes until
            // headerRead(); a "<" goes on to step() as the first byte of the XML.
            where_ = c == '<' ? Where::Text : Where::Header;
            if (where_ == Where::Header)
                return verdict_;
        }
        step(c);
        if (verdict_ != Verdict::Within)
            break;
    }
    // Checked once per chunk, and only if it added elements. At 1000 compressed bytes the limit is
    // 65536 + 8000 = 73536.
    if (compressed_ && elements_ != elementsBefore &&
        elements_ > kFreeInflatedElements + kMostElementsPerByte * compressed &&
        verdict_ == Verdict::Within)
        verdict_ = Verdict::InflatesTooMuch;
    return verdict_;
}

void AnswerBounds::startAttribute(char first)
{
    where_ = Where::AttributeName;
    matched_ = 0;
    declaration_ = true;
    local_.clear();
    localTooLong_ = false;
    if (++attributes_ > kMostAttributes)
        verdict_ = Verdict::TooManyAttributes;
    step(first);
}

void AnswerBounds::endStartTag(bool empty)
{
    where_ = Where::Text;
    // An empty element has no end tag to pop an entry, so its declarations leave the scope here.
    if (empty)
        return;
    // Zero is pushed too, so that each end tag finds the entry of its own element. The count fits
    // 16 bits because kMostAttributes stops the scan long before.
    openDeclarations_.push_back(static_cast<uint16_t>(declarations_));
    declarationsInScope_ += declarations_;
}

void AnswerBounds::step(char c)
{
    const bool blank = ascii::isSpace(c);
    switch (where_) {
    case Where::Start:
    case Where::Header:
        return;
    case Where::Text:
        if (c == '<')
            where_ = Where::Open;
        return;
    case Where::Open:
        // The closing sequences count from zero here, so the dashes that open "<!--" are not taken
        // for part of its "-->".
        matched_ = 0;
        attributes_ = declarations_ = 0;
        where_ = c == '/'   ? Where::EndTag
                 : c == '!' ? Where::Bang
                 : c == '?' ? Where::Instruction
                 : blank    ? Where::Text
                            : Where::TagName;
        if (where_ == Where::TagName)
            ++elements_;
        return;
    case Where::Bang:
    case Where::BangDash:
        // As the runtime reads them: "<!--" opens a comment, "<![" a section, and anything
        // else a declaration that the next ">" ends, "<!-x" too.
        where_ = c == '-' && where_ == Where::Bang   ? Where::BangDash
                 : c == '-'                          ? Where::Comment
                 : c == '[' && where_ == Where::Bang ? Where::Section
                 : c == '>'                          ? Where::Text
                                                     : Where::Declaration;
        return;
    case Where::Comment:
    case Where::Section: {
        const char doubled = where_ == Where::Comment ? '-' : ']';
        // Two or more count, so "--->" and "]]]>" close as well.
        if (c == '>' && matched_ >= 2)
            where_ = Where::Text;
        matched_ = c == doubled ? matched_ + 1 : 0;
        return;
    }
    case Where::Declaration:
        if (c == '>')
            where_ = Where::Text;
        return;
    case Where::Instruction:
        if (c == '>' && matched_ == 1)
            where_ = Where::Text;
        matched_ = c == '?' ? 1 : 0;
        return;
    case Where::EndTag:
        if (c != '>')
            return;
        where_ = Where::Text;
        // End tags are matched by depth, not by name; one with no open element changes nothing.
        if (!openDeclarations_.empty()) {
            declarationsInScope_ -= openDeclarations_.back();
            openDeclarations_.pop_back();
        }
        return;
    case Where::TagName:
    case Where::InTag:
    case Where::AfterName:
    case Where::Slash:
        // Only a "/" directly before the ">" makes the element empty, as a blank after it returns
        // to InTag.
        if (c == '>')
            return endStartTag(where_ == Where::Slash);
        if (c == '/')
            where_ = Where::Slash;
        else if (blank)
            where_ = where_ == Where::TagName ? Where::InTag
                     : where_ == Where::Slash ? Where::InTag
                                              : where_;
        else if (c == '=' && where_ == Where::AfterName)
            where_ = Where::BeforeValue;
        else if (where_ != Where::TagName)
            startAttribute(c);
        return;
    case Where::AttributeName:
        if (c == '=' || c == '>' || c == '/' || blank) {
            // For "xmlns" matched_ is 5, for "xmlns:a" it stays at 6; "xmlnsx" clears declaration_
            // at its last letter.
            const bool declares = declaration_ && (matched_ == kDefaultDeclaration ||
                                                   matched_ == kDeclarationPrefix.size());
            where_ = c == '=' ? Where::BeforeValue : Where::AfterName;
            // With 200 declarations in scope, the 57th of this tag makes 257 and passes the limit.
            if (declares && ++declarations_ + declarationsInScope_ > kMostDeclarationsInScope)
                verdict_ = Verdict::TooManyDeclarations;
            if (!localTooLong_ &&
                (((local_ == "href" || local_ == "ref") && ++references_ > kMostReferences) ||
                 (local_ == "id" && ++ids_ > kMostIds)))
                verdict_ = Verdict::TooManyReferences;
            // This byte also ends or slashes the tag, so it is read again in AfterName.
            if (c == '>' || c == '/')
                step(c);
            return;
        }
        // The local part of the name, after any prefix.
        if (c == ':') {
            // "a:href" thus counts like "href".
            local_.clear();
            localTooLong_ = false;
        } else if (local_.size() < kLongestReferenceName) {
            local_ += c;
        } else {
            // Without this flag "hrefs" would be taken for "href", as only four characters are
            // kept.
            localTooLong_ = true;
        }
        // Whether the name is "xmlns" or begins with "xmlns:".
        if (declaration_ && matched_ < kDeclarationPrefix.size() &&
            c == kDeclarationPrefix[matched_])
            ++matched_;
        else if (matched_ < kDeclarationPrefix.size())
            declaration_ = false;
        return;
    case Where::BeforeValue:
        if (c == '"' || c == '\'') {
            quote_ = c;
            where_ = Where::Quoted;
        } else if (c == '>') {
            endStartTag(false);
        } else if (!blank) {
            where_ = Where::Unquoted;
        }
        return;
    case Where::Quoted:
        // The other quote mark, ">" and "/" are plain text inside a value.
        if (c == quote_)
            where_ = Where::InTag;
        return;
    case Where::Unquoted:
        // The runtime reads on over a ">" here; counting on costs no more than a refusal.
        if (blank)
            where_ = Where::InTag;
        return;
    }
}

} // namespace VYR::qel::protocol
