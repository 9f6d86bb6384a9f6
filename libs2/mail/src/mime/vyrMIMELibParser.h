// The recursive-descent parser of the header grammar behind the VYRMIMEParse* entry points.

#pragma once

#include <vyr/mail/mime.h>

#include <cstdint>

namespace VYRMail {

/// One parse: every production is a method that gives the bytes it matched at the start of
/// (data, length) and appends its text to the token, if one is given. The depth counts the
/// productions that are active; at the recursion limit of the mail options a production throws
/// std::overflow_error, which the C entry points turn into a token error.
class VYRMIMEParser {
public:
    using Token = VYRMIMEParserToken;
    using Method = uint32_t (VYRMIMEParser::*)(const char*, uint32_t, Token*);

    VYRMIMEParser() = default;
    /// With `utf8`, atoms, quoted strings, comments and domain literals also take well-formed
    /// UTF-8 characters beyond ASCII, as internationalized addresses are written.
    explicit VYRMIMEParser(bool utf8) : utf8_(utf8) {}

    /// Counts one active production for as long as it lives.
    class VYRRecursionGuard {
    public:
        explicit VYRRecursionGuard(uint32_t& depth);
        VYRRecursionGuard(const VYRRecursionGuard&) = delete;
        VYRRecursionGuard& operator=(const VYRRecursionGuard&) = delete;
        ~VYRRecursionGuard() { --depth_; }

    private:
        uint32_t& depth_;
        uint32_t limit_;
    };

    uint32_t parseALPHA(const char* data, uint32_t length, Token* token);
    uint32_t parseDIGIT(const char* data, uint32_t length, Token* token);
    uint32_t parseHEXDIG(const char* data, uint32_t length, Token* token);
    uint32_t parseVCHAR(const char* data, uint32_t length, Token* token);
    uint32_t parseWSP(const char* data, uint32_t length, Token* token);
    uint32_t parseNO_WS_CTL(const char* data, uint32_t length, Token* token);
    uint32_t parseFText(const char* data, uint32_t length, Token* token);
    uint32_t parseAText(const char* data, uint32_t length, Token* token);
    uint32_t parseComma_AText(const char* data, uint32_t length, Token* token);
    uint32_t parseDText(const char* data, uint32_t length, Token* token);
    uint32_t parseQText(const char* data, uint32_t length, Token* token);
    uint32_t parseCText(const char* data, uint32_t length, Token* token);
    uint32_t parseUText(const char* data, uint32_t length, Token* token);
    uint32_t parseQuoted_Pair(const char* data, uint32_t length, Token* token);
    uint32_t parseEscaped(const char* data, uint32_t length, Token* token);
    uint32_t parseURIC(const char* data, uint32_t length, Token* token);
    uint32_t parseDContent(const char* data, uint32_t length, Token* token);
    uint32_t parseQContent(const char* data, uint32_t length, Token* token);
    uint32_t parseCContent(const char* data, uint32_t length, Token* token);
    uint32_t parseWord(const char* data, uint32_t length, Token* token);
    uint32_t parseID_Left(const char* data, uint32_t length, Token* token);
    uint32_t parseID_Right(const char* data, uint32_t length, Token* token);
    uint32_t parseFWS(const char* data, uint32_t length, Token* token);
    uint32_t parseQuotedFWS(const char* data, uint32_t length, Token* token);
    uint32_t parseComment(const char* data, uint32_t length, Token* token);
    uint32_t parseCFWS(const char* data, uint32_t length, Token* token);
    uint32_t parseUnstructured(const char* data, uint32_t length, Token* token);
    uint32_t parseField_Name(const char* data, uint32_t length, Token* token);
    uint32_t parseAtom(const char* data, uint32_t length, Token* token);
    uint32_t parseDot_Atom_Text(const char* data, uint32_t length, Token* token);
    uint32_t parseQuoted_String(const char* data, uint32_t length, Token* token);
    uint32_t parseNo_Fold_Quote(const char* data, uint32_t length, Token* token);
    uint32_t parseNo_Fold_Literal(const char* data, uint32_t length, Token* token);
    uint32_t parseDomain_Literal(const char* data, uint32_t length, Token* token);
    uint32_t parseDomain(const char* data, uint32_t length, Token* token);
    uint32_t parseLocal_Part(const char* data, uint32_t length, Token* token);
    uint32_t parseAddr_Spec(const char* data, uint32_t length, Token* token);
    uint32_t parseAngle_Addr(const char* data, uint32_t length, Token* token);
    uint32_t parsePhrase(const char* data, uint32_t length, Token* token);
    uint32_t parseComma_Phrase(const char* data, uint32_t length, Token* token);
    uint32_t parsePhrase(const char* data, uint32_t length, bool commas, Token* token);
    uint32_t parseLanguage_Tag(const char* data, uint32_t length, Token* token);
    uint32_t parseURI(const char* data, uint32_t length, Token* token);

    /// From `min` to `max` matches of a production; `max` UINT32_MAX is no bound.
    uint32_t parseRepetition(const char* data, uint32_t length, Token* token, Method production,
                             uint32_t min, uint32_t max);

private:
    /// The bytes of one character of `classes` at the start, or of one UTF-8 character beyond
    /// ASCII when the parser reads UTF-8; 0 for none.
    uint32_t character(const char* data, uint32_t length, uint16_t classes) const;
    /// As `character`, appending what it matched.
    uint32_t oneCharacter(const char* data, uint32_t length, Token* token, uint16_t classes) const;

    uint32_t depth_ = 0;
    bool utf8_ = false;
};

/// The bytes of one well-formed UTF-8 character beyond ASCII at the start of (data, length): no
/// overlong form, no surrogate, nothing past U+10FFFF; 0 for anything else.
uint32_t utf8CharacterBeyondASCII(const char* data, uint32_t length);

/// Runs a production with a fresh parser that reads UTF-8 in addresses and display names; the
/// recursion limit becomes a token error.
uint32_t parseInternational(VYRMIMEParser::Method production, const char* data, uint32_t length,
                            VYRMIMEParserToken* token);

/// The bytes of CFWS at the start of (data, length), through a fresh parser; 0 at the limit.
uint32_t skipCFWS(const char* data, uint32_t length);

} // namespace VYRMail
