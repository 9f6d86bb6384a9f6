// The three MIME fields that the engine decides on: Content-Transfer-Encoding, Content-Type with
// its parameters, Content-Disposition with its parameters, and their defaults.

#include "mime/vyrMIMELibParser.h"
#include "mime/vyrMIMELibTree.h"

#include "common/ascii.h"

#include <algorithm>

using namespace VYRMail;

namespace {

constexpr const char* kContentType = "Content-Type";
constexpr const char* kContentDisposition = "Content-Disposition";
constexpr const char* kContentTransferEncoding = "Content-Transfer-Encoding";

// The functions that the journal names for failures of the field parses.
constexpr const char* kContentTypeField = "VYRMIMEPartPeekContentTypeField";
constexpr const char* kContentDispositionField = "VYRMIMEPartPeekContentDispositionField";

constexpr const char* kDefaultEncoding = "7bit";
// Compared without regard to case, so "BASE64" is known. With a name outside this list,
// effectiveTypeAndEncoding reports the content as opaque.
constexpr const char* kKnownEncodings[] = {"quoted-printable", "base64", "7bit", "8bit", "binary"};
// The encoding is left null in these three; effectiveTypeAndEncoding takes type and subtype from
// them and adds the encoding of the part.
constexpr Effective kPlainText = {"text", "plain", nullptr};
constexpr Effective kEmbeddedMessage = {"message", "rfc822", nullptr};
constexpr Effective kOpaque = {"application", "octet-stream", nullptr};

/// A cursor over a field value.
struct Reader {
    // Not const, because the parameter records keep plain char pointers into the same bytes.
    char* at;
    char* end;

    // at must not pass end: the difference is cast to an unsigned count, and a negative one would
    // turn into a huge length.
    uint32_t left() const { return static_cast<uint32_t>(end - at); }
    bool atEnd() const { return at >= end; }

    // The qualified name is needed, since the member hides the free function of the same name.
    void skipCFWS() { at += VYRMail::skipCFWS(at, left()); }

    /// A token of the value; the text is the caller's. An error of the token fails.
    std::unique_ptr<char, decltype(&std::free)> token(bool typeMode, bool valueMode,
                                                      const char* what)
    {
        VYRMIMEParserToken token = kVYRMIMEParserTokenInit;
        at += VYRMIMEParseToken(at, left(), typeMode, valueMode, &token);
        // The text gets its owner before the error is tested, so it is freed when fail() throws.
        std::unique_ptr<char, decltype(&std::free)> text(token.text, std::free);
        if (token.error)
            fail(token.error, what);
        return text;
    }

    std::unique_ptr<char, decltype(&std::free)> requiredToken(bool typeMode, const char* what)
    {
        auto text = token(typeMode, false, what);
        // A missing token gives a null text, which token() lets through. Here it is an error, so
        // callers can release the result without a null test.
        if (!text)
            fail(kVYRError_MIMEEmptyToken, what);
        return text;
    }
};

using Text = std::unique_ptr<char, decltype(&std::free)>;

/// The end of an encoded word that starts at `word` ("=?"), or nullptr: the "?=" after the '?'
/// that ends the encoding letter, so that a text such as "=C3" inside the word does not end it.
const char* sEncodedWordEnd(const char* word, const char* end)
{
    // The caller has checked that two bytes "=?" are there. In "=?utf-8?Q?=C3=A9?=" rest starts at
    // "utf-8", charsetEnd is 5 and the '?' after the letter is at 7. The search from 8 finds the
    // closing "?=" at 14; a search from 7 would stop at the "?=" of "?=C3".
    const std::string_view rest(word + 2, static_cast<size_t>(end - word - 2));
    const size_t charsetEnd = rest.find('?');
    // The size test comes before the index, so a word cut off after its charset is not read past
    // its end. The encoding has to be exactly one character long.
    if (charsetEnd == std::string_view::npos || charsetEnd + 2 >= rest.size() ||
        rest[charsetEnd + 2] != '?')
        return nullptr;
    const size_t close = rest.find("?=", charsetEnd + 3);
    return close == std::string_view::npos ? nullptr : rest.data() + close + 2;
}

bool sIsWordSpace(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

/// A run of encoded words written without quotes, kept as written and joined by single spaces.
void sEncodedWords(Reader& reader, VYRMIMEParserToken& value)
{
    // position runs ahead over blanks while reader.at stays behind the last complete word. Blanks
    // or an unfinished word after the run are therefore left for the caller.
    char* position = reader.at;
    bool spaced = false;
    bool first = true;
    while (reader.end - position >= 2 && position[0] == '=' && position[1] == '?') {
        const char* wordEnd = sEncodedWordEnd(position, reader.end);
        if (!wordEnd)
            break;
        // The space is added only once a further word has been found, so the value does not end in
        // one. Words that touch each other are joined without a space.
        if (spaced && !first)
            VYRMIMEParserTokenAppendInt(" ", 1, &value);
        VYRMIMEParserTokenAppendInt(position, static_cast<uint32_t>(wordEnd - position), &value);
        reader.at = const_cast<char*>(wordEnd);
        first = false;
        position = reader.at;
        spaced = false;
        while (position < reader.end && sIsWordSpace(*position)) {
            ++position;
            spaced = true;
        }
    }
    if (value.error)
        fail(value.error, "encoded words");
}

/// The value of a parameter: a token, a quoted string, or (for Content-Type) encoded words.
Text sParameterValue(Reader& reader, bool contentType)
{
    VYRMIMEParserToken value = kVYRMIMEParserTokenInit;
    uint32_t taken = VYRMIMEParseToken(reader.at, reader.left(), 0, 1, &value);
    // A quoted string is tried only when the token took nothing and reported no error, so an error
    // of the first read is not covered up by the second.
    if (!taken && !value.error)
        taken = VYRMIMEParseQuoted_String(reader.at, reader.left(), &value);
    reader.at += taken;
    // The text moves to its owner and the token lets go of it. Otherwise the encoded words below
    // would work on a pointer that text also frees.
    Text text(value.text, std::free);
    value.text = nullptr;
    // Only Content-Type gets this third attempt; in Content-Disposition an unquoted run that is no
    // token leaves the value empty.
    if (!taken && !value.error && contentType) {
        sEncodedWords(reader, value);
        text.reset(value.text);
        value.text = nullptr;
    }
    if (value.error)
        fail(value.error, "parameter value");
    // A parameter without a value, as in "name=", gets an empty string, so its value pointer is
    // not null.
    return text ? std::move(text) : Text(newString(""), std::free);
}

void sFreeParameters(VYRMIMEHeaderField& field) noexcept
{
    // next is read first, because the parameter that holds it is freed in the same turn.
    for (VYRMIMEHeaderFieldParameter* parameter = field.firstParameter; parameter;) {
        VYRMIMEHeaderFieldParameter* next = parameter->next;
        VYRMIMEFreeHeaderFieldParameter(parameter);
        parameter = next;
    }
    // Cleared so that a second call finds nothing to free and a new parse starts from an empty
    // list.
    field.firstParameter = nullptr;
}

/// Reads the parameters after the type or disposition. Content-Type keeps them in text order;
/// Content-Disposition in reverse, so that a name given twice finds its last occurrence.
void sParameters(VYRMIMEHeaderField& field, Reader& reader, bool contentType)
{
    // The last '=' tells whether a word without a semicolon can still be a parameter. On failure
    // the parameters linked so far stay on the field, so both callers free them before they pass
    // the exception on.
    const char* lastEquals = static_cast<const char*>(memrchr(reader.at, '=', reader.left()));
    VYRMIMEHeaderFieldParameter* tail = nullptr;
    while (!reader.atEnd()) {
        const bool startsWithSemicolon = *reader.at == ';';
        // A missing semicolon is tolerated before a letter if an '=' still follows: "text/plain
        // charset=utf-8" has its parameter. In "text/plain; a=b (c) junk" the last '=' lies before
        // "junk", so reading ends there without an error.
        if (!startsWithSemicolon &&
            !(VYR::ascii::isAlpha(*reader.at) && lastEquals && lastEquals > reader.at))
            return;
        // Until it is linked below, the record belongs to this pointer, which frees it on an early
        // return or an exception.
        std::unique_ptr<VYRMIMEHeaderFieldParameter, decltype(&VYRMIMEFreeHeaderFieldParameter)>
            parameter(newRecord<VYRMIMEHeaderFieldParameter>(), VYRMIMEFreeHeaderFieldParameter);
        parameter->field = &field;
        parameter->data = reader.at;
        if (startsWithSemicolon)
            ++reader.at;
        reader.skipCFWS();
        // A semicolon with nothing but blanks or comments after it ends the list and is no error.
        if (reader.atEnd())
            return;

        parameter->nameData = reader.at;
        parameter->name = reader.requiredToken(false, "parameter name").release();
        // Taken before the blanks are skipped, unlike the two lengths below, which are taken after
        // it.
        parameter->nameLength = static_cast<uint32_t>(reader.at - parameter->nameData);
        reader.skipCFWS();
        if (reader.atEnd() || *reader.at != '=')
            fail(kVYRError_MIMEHeaderSyntax, "=",
                 Site::here(contentType ? kContentTypeField : kContentDispositionField));
        ++reader.at;
        reader.skipCFWS();

        parameter->valueData = reader.at;
        parameter->value = sParameterValue(reader, contentType).release();
        reader.skipCFWS();
        // Both lengths include the blanks and comments after the value. For the first parameter of
        // "; name="a" ; x=1" the length is 11 from the semicolon on, and valueLength is 4, the
        // quotes and the blank included, while value holds just a.
        parameter->length = static_cast<uint32_t>(reader.at - parameter->data);
        parameter->valueLength = static_cast<uint32_t>(reader.at - parameter->valueData);

        // The order decides which of two equal names sNamedParameter finds, as it returns the
        // first match. "filename=a; filename=b" in Content-Disposition is linked as b, a and finds
        // b; in Content-Type the earlier one wins.
        if (contentType) {
            (tail ? tail->next : field.firstParameter) = parameter.get();
            // Linked first and released second, so the record has an owner throughout.
            tail = parameter.release();
        } else {
            parameter->next = field.firstParameter;
            field.firstParameter = parameter.release();
        }
    }
}

VYRMIMEHeaderField& sRequiredField(VYRMIMEPart& part, const char* name)
{
    VYRMIMEHeaderField* field = findHeaderField(part, name);
    if (!field)
        fail(kVYRError_MatchNotFound, "no such field");
    return *field;
}

Reader sValueReader(VYRMIMEHeaderField& field)
{
    const std::string_view value = valueData(field);
    // The reader works on the bytes of the field itself, not on a copy. The data pointers stored
    // in the parameters hold only as long as those bytes stay in place.
    char* start = const_cast<char*>(value.data());
    return {start, start + value.size()};
}

/// Parses Content-Type into type, subtype and parameters, once; nullptr without the field.
VYRMIMEHeaderField* sFindContentType(VYRMIMEPart& part)
{
    VYRMIMEHeaderField* found = findHeaderField(part, kContentType);
    // A set part.type marks the field as parsed, and its parameters are then used as they are.
    if (!found || part.type)
        return found;
    VYRMIMEHeaderField& field = *found;
    sFreeParameters(field);
    try {
        Reader reader = sValueReader(field);
        reader.skipCFWS();
        Text type = reader.requiredToken(true, "type");
        reader.skipCFWS();
        // At least one byte has to follow the '/', so "text/" fails here and not at the subtype.
        if (reader.left() < 2 || *reader.at != '/')
            fail(kVYRError_MIMEHeaderSyntax, "/", Site::here(kContentTypeField));
        ++reader.at;
        reader.skipCFWS();
        Text subtype = reader.requiredToken(false, "subtype");
        reader.skipCFWS();
        sParameters(field, reader, true);
        // Stored last, when nothing can fail any more. A failed parse thus leaves part.type null,
        // and the next call tries again instead of returning half a result.
        part.type = type.release();
        part.subtype = subtype.release();
    } catch (...) {
        // Drops the parameters read before the failure, so that the field does not show a partial
        // list.
        sFreeParameters(field);
        throw;
    }
    return found;
}

VYRMIMEHeaderField& sContentType(VYRMIMEPart& part)
{
    VYRMIMEHeaderField* field = sFindContentType(part);
    if (!field)
        fail(kVYRError_MatchNotFound, "no such field");
    return *field;
}

/// Parses Content-Disposition into disposition and parameters, once.
VYRMIMEHeaderField& sContentDisposition(VYRMIMEPart& part)
{
    VYRMIMEHeaderField& field = sRequiredField(part, kContentDisposition);
    // A stored disposition marks the field as parsed, as part.type does for Content-Type.
    if (part.disposition)
        return field;
    sFreeParameters(field);
    try {
        Reader reader = sValueReader(field);
        reader.skipCFWS();
        Text disposition = reader.requiredToken(false, "disposition");
        reader.skipCFWS();
        sParameters(field, reader, false);
        // Set after the parameters have been read, so a failure among them leaves the part marked
        // as not parsed.
        part.disposition = disposition.release();
    } catch (...) {
        sFreeParameters(field);
        throw;
    }
    return field;
}

/// The encoding token, read once; nullptr without the field.
const char* sFindTransferEncoding(VYRMIMEPart& part)
{
    if (!part.transferEncoding) {
        VYRMIMEHeaderField* field = findHeaderField(part, kContentTransferEncoding);
        // A missing field gives nullptr, but a field without a token throws. Callers can then
        // apply the default to the first case alone.
        if (!field)
            return nullptr;
        Reader reader = sValueReader(*field);
        reader.skipCFWS();
        // Only the first token counts; text after it is not looked at.
        part.transferEncoding = reader.requiredToken(false, "encoding").release();
    }
    return part.transferEncoding;
}

const char* sTransferEncoding(VYRMIMEPart& part)
{
    const char* encoding = sFindTransferEncoding(part);
    if (!encoding)
        fail(kVYRError_MatchNotFound, "no such field");
    return encoding;
}

VYRMIMEHeaderFieldParameter* sNamedParameter(VYRMIMEHeaderFieldParameter* first, const char* name)
{
    // Names match without regard to case, and the first match in list order is returned.
    for (VYRMIMEHeaderFieldParameter* parameter = first; parameter; parameter = parameter->next) {
        if (VYR::ascii::iequals(parameter->name, name))
            return parameter;
    }
    return nullptr;
}

int32_t sPeekParameter(VYRMIMEHeaderField& field, const char* name,
                       VYRMIMEHeaderFieldParameter** parameter, const char** value)
{
    VYRMIMEHeaderFieldParameter* found = sNamedParameter(field.firstParameter, name);
    // A missing parameter is returned as a code and not thrown; the callers hand that code on as
    // the result of their guarded block.
    if (!found)
        return failed(kVYRError_MIMEParameterNotFound, "no such parameter");
    give(parameter, found);
    give(value, found->value);
    return int32_t{kVYRError_NoErr};
}

} // namespace

namespace VYRMail {

Effective effectiveTypeAndEncoding(VYRMIMEPart& part)
{
    // The strings in the result are constants or belong to the part, so the caller must not free
    // them and may use them only while the part keeps them.
    const char* encoding = sFindTransferEncoding(part);
    if (!encoding)
        encoding = kDefaultEncoding;
    const bool known = std::ranges::any_of(
        kKnownEncodings, [&](const char* name) { return VYR::ascii::iequals(encoding, name); });
    // An unknown encoding is decided before Content-Type is looked at, so even a text part becomes
    // application/octet-stream. The unknown name itself is still reported as the encoding.
    if (!known)
        return {kOpaque.type, kOpaque.subtype, encoding};
    // A Content-Type that is there but malformed throws here; the defaults below apply only when
    // the field is absent.
    if (sFindContentType(part))
        return {part.type, part.subtype, encoding};
    // Inside multipart/digest the default is message/rfc822. The call climbs to further ancestors
    // only while they have no Content-Type themselves. A digest with an unknown encoding counts as
    // opaque, so its children fall back to text/plain.
    if (part.parent) {
        const Effective parent = effectiveTypeAndEncoding(*part.parent);
        if (VYR::ascii::iequals(parent.type, "multipart") &&
            VYR::ascii::iequals(parent.subtype, "digest"))
            return {kEmbeddedMessage.type, kEmbeddedMessage.subtype, encoding};
    }
    return {kPlainText.type, kPlainText.subtype, encoding};
}

VYRMIMEHeaderField* findContentType(VYRMIMEPart& part)
{
    // Shares the parse and the stored result with the functions below, so the order in which they
    // are called does not matter.
    return sFindContentType(part);
}

} // namespace VYRMail

extern "C" {

int32_t VYRMIMEPartPeekContentTransferEncoding(VYRMIMEPart* part, const char** encoding)
{
    return guarded([&] {
        clearOut(encoding);
        require(part, "null part");
        // Without the field this fails with kVYRError_MatchNotFound;
        // VYRMIMEPartPeekTypeAndEncoding reports "7bit" in that case.
        give(encoding, sTransferEncoding(*part));
    });
}

int32_t VYRMIMEPartPeekContentTypeField(VYRMIMEPart* part, VYRMIMEHeaderField** field,
                                        const char** type, const char** subtype)
{
    return guarded([&] {
        clearOut(field, type, subtype);
        require(part, "null part");
        // Has to come first: this call parses the field and fills the type and subtype that are
        // given out next. Both strings stay with the part.
        give(field, &sContentType(*part));
        give(type, part->type);
        give(subtype, part->subtype);
    });
}

int32_t VYRMIMEPartPeekContentTypeParameters(VYRMIMEPart* part, VYRMIMEHeaderFieldParameter** first)
{
    return guarded([&] {
        clearOut(first);
        require(part, "null part");
        // A field without parameters is a success with a null list; a missing field is an error.
        give(first, sContentType(*part).firstParameter);
    });
}

int32_t VYRMIMEPartPeekContentTypeParameterValue(VYRMIMEPart* part, const char* name,
                                                 VYRMIMEHeaderFieldParameter** parameter,
                                                 const char** value)
{
    return guarded([&] {
        clearOut(parameter, value);
        require(part && name, "null part or name");
        // Two failures can be told apart: kVYRError_MatchNotFound for a part without the field,
        // kVYRError_MIMEParameterNotFound for a field without this name.
        return sPeekParameter(sContentType(*part), name, parameter, value);
    });
}

int32_t VYRMIMEPartPeekContentDispositionField(VYRMIMEPart* part, VYRMIMEHeaderField** field,
                                               const char** disposition)
{
    return guarded([&] {
        clearOut(field, disposition);
        require(part, "null part");
        // Parses the field on first use, so part->disposition may be read only after it.
        give(field, &sContentDisposition(*part));
        give(disposition, part->disposition);
    });
}

int32_t VYRMIMEPartPeekContentDispositionParameters(VYRMIMEPart* part,
                                                    VYRMIMEHeaderFieldParameter** first)
{
    return guarded([&] {
        clearOut(first);
        require(part, "null part");
        // The list runs from the last parameter of the text to the first, the reverse of the
        // Content-Type list.
        give(first, sContentDisposition(*part).firstParameter);
    });
}

int32_t VYRMIMEPartPeekContentDispositionParameterValue(VYRMIMEPart* part, const char* name,
                                                        VYRMIMEHeaderFieldParameter** parameter,
                                                        const char** value)
{
    return guarded([&] {
        clearOut(parameter, value);
        require(part && name, "null part or name");
        return sPeekParameter(sContentDisposition(*part), name, parameter, value);
    });
}

int32_t VYRMIMEPartPeekTypeAndEncoding(VYRMIMEPart* part, const char** type, const char** subtype,
                                       const char** encoding)
{
    return guarded([&] {
        clearOut(type, subtype, encoding);
        require(part, "null part");
        // Differs from the field functions above in that absent fields are filled in: a part with
        // no parent and neither field gives text, plain and 7bit.
        const Effective effective = effectiveTypeAndEncoding(*part);
        give(type, effective.type);
        give(subtype, effective.subtype);
        give(encoding, effective.encoding);
    });
}

// ---- Parameters -------------------------------------------------------------------------------

int32_t VYRMIMEHeaderFieldParameterPeekHeaderField(VYRMIMEHeaderFieldParameter* parameter,
                                                   VYRMIMEHeaderField** field)
{
    return guarded([&] {
        clearOut(field);
        require(parameter, "null parameter");
        give(field, parameter->field);
    });
}

int32_t VYRMIMEHeaderFieldParameterPeekData(VYRMIMEHeaderFieldParameter* parameter, char** data,
                                            uint32_t* length)
{
    return guarded([&] {
        clearOut(data, length);
        require(parameter, "null parameter");
        // The raw text of the parameter, from its semicolon, if it has one, to the blanks after
        // the value. It is not terminated at length, so the two outputs belong together.
        give(data, parameter->data);
        give(length, parameter->length);
    });
}

int32_t VYRMIMEHeaderFieldParameterPeekNameData(VYRMIMEHeaderFieldParameter* parameter, char** data,
                                                uint32_t* length)
{
    return guarded([&] {
        clearOut(data, length);
        require(parameter, "null parameter");
        give(data, parameter->nameData);
        give(length, parameter->nameLength);
    });
}

int32_t VYRMIMEHeaderFieldParameterPeekValueData(VYRMIMEHeaderFieldParameter* parameter,
                                                 char** data, uint32_t* length)
{
    return guarded([&] {
        clearOut(data, length);
        require(parameter, "null parameter");
        // The value as it was written, with quotes and trailing blanks.
        // VYRMIMEHeaderFieldParameterPeekValue gives the text without them.
        give(data, parameter->valueData);
        give(length, parameter->valueLength);
    });
}

int32_t
VYRMIMEHeaderFieldParameterPeekNextHeaderFieldParameter(VYRMIMEHeaderFieldParameter* parameter,
                                                        VYRMIMEHeaderFieldParameter** next)
{
    return guarded([&] {
        clearOut(next);
        require(parameter, "null parameter");
        // Null after the last parameter, which is a success and ends a walk over the list.
        give(next, parameter->next);
    });
}

int32_t VYRMIMEHeaderFieldParameterPeekNameAndValue(VYRMIMEHeaderFieldParameter* parameter,
                                                    const char** name, const char** value)
{
    return guarded([&] {
        clearOut(name, value);
        require(parameter, "null parameter");
        give(name, parameter->name);
        give(value, parameter->value);
    });
}

int32_t VYRMIMEHeaderFieldParameterPeekName(VYRMIMEHeaderFieldParameter* parameter,
                                            const char** name)
{
    // The unused output is passed as null, which the shared function accepts for either of its two
    // outputs.
    return VYRMIMEHeaderFieldParameterPeekNameAndValue(parameter, name, nullptr);
}

int32_t VYRMIMEHeaderFieldParameterPeekValue(VYRMIMEHeaderFieldParameter* parameter,
                                             const char** value)
{
    return VYRMIMEHeaderFieldParameterPeekNameAndValue(parameter, nullptr, value);
}

const char* VYRMIMEPeekHeaderFieldParameterValue(const VYRMIMEHeaderFieldParameter* first,
                                                 const char* name)
{
    // Reports no error code: null arguments and a name that is not found both give nullptr. A
    // parameter that was written without a value gives an empty string instead.
    if (!first || !name)
        return nullptr;
    // The search does not change the list, so taking the const away has no effect on the caller's
    // data.
    const VYRMIMEHeaderFieldParameter* found =
        sNamedParameter(const_cast<VYRMIMEHeaderFieldParameter*>(first), name);
    return found ? found->value : nullptr;
}

void VYRMIMEFreeHeaderFieldParameter(VYRMIMEHeaderFieldParameter* parameter)
{
    if (!parameter)
        return;
    // Frees this one record and its two strings, not the parameters after it; sFreeParameters
    // walks the list. The data pointers are left alone, as they point into the field's bytes.
    std::free(parameter->name);
    std::free(parameter->value);
    std::free(parameter);
}

} // extern "C"
