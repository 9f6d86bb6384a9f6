// Header fields of the parse tree: made when they are looked up or walked to, and kept in the
// part's list in text order.

#include "mime/vyrMIMELibParser.h"
#include "mime/vyrMIMELibTree.h"

#include "common/ascii.h"
#include "support/vyrMailJournal.h"

#include <algorithm>

using namespace VYRMail;

namespace {

// Turns the header block of a part into field records on demand, each pointing into the message
// buffer instead of copying its text. New records come from sField, which measures, checks and
// links them into the part's list. That list is sorted by address but can have gaps, because a
// lookup by name makes a record just for the field it finds. Names are parsed at creation and
// values when first asked for, and both stay cached in the record until VYRMIMEFreeHeaderField
// releases it.
constexpr std::string_view kCRLF = "\r\n";

bool sIsFieldNameChar(char c)
{
    // Bytes with the high bit set fail this test whether char is signed (negative, below 0x21) or
    // unsigned (above 0x7E).
    return c >= 0x21 && c <= 0x7E && c != ':';
}

bool sFoldFollows(const char* at, const char* end)
{
    // At the end of the block nothing can follow, so the last CRLF of the header always ends its
    // field.
    return at < end && VYR::ascii::isBlank(*at);
}

/// The end of the field that starts at `start`: after the first CRLF that ends the header block
/// or is not followed by a blank.
char* sFieldEnd(VYRMIMEPart& part, char* start)
{
    char* end = const_cast<char*>(headerEnd(part));
    // In "To: a\r\n b\r\nCc: c\r\n" the CRLF at offset 5 is followed by a blank, so the search
    // goes on from 7; the one at 9 is followed by 'C', so the field ends at 11 with its CRLF
    // included.
    for (char* from = start; from < end;) {
        char* crlf = findBytes(from, static_cast<uint64_t>(end - from), kCRLF);
        if (!crlf)
            break;
        char* after = crlf + kCRLF.size();
        if (!sFoldFollows(after, end))
            return after;
        from = after;
    }
    fail(kVYRError_MIMEStructure, "no CRLF after the field");
}

/// The fields that hold mailboxes, where an internationalized address is written in UTF-8.
constexpr std::string_view kAddressFields[] = {"From", "Sender", "Reply-To", "To", "Cc", "Bcc"};

/// Whether a field named `name` starts at `at`.
bool sNamedFieldAt(std::string_view rest, std::string_view name)
{
    // The character after the name must not be able to continue it: "To" matches "To:" and "To :",
    // but not "Topic:".
    return VYR::ascii::istartsWith(rest, name) &&
           (rest.size() == name.size() || !sIsFieldNameChar(rest[name.size()]));
}

/// Bytes with the high bit set become '?', in the buffer itself; in a field of mailboxes, those
/// of well-formed UTF-8 characters stay.
void sReplaceEightBitBytes(char* data, uint32_t length)
{
    const std::string_view field(data, length);
    const bool keepUTF8 = std::ranges::any_of(
        kAddressFields, [&](std::string_view name) { return sNamedFieldAt(field, name); });
    bool replaced = false;
    for (uint32_t at = 0; at < length;) {
        if (static_cast<unsigned char>(data[at]) < 0x80) {
            ++at;
        } else if (const uint32_t kept =
                       keepUTF8 ? utf8CharacterBeyondASCII(data + at, length - at) : 0) {
            at += kept;
        } else {
            data[at++] = '?';
            replaced = true;
        }
    }
    if (replaced)
        JournalNode::add("Replaced bad header character(s)");
}

/// Links a new field before the first kept field that starts at or after it.
void sLink(VYRMIMEPart& part, VYRMIMEHeaderField* field, VYRMIMEHeaderField* after)
{
    VYRMIMEHeaderField* next = after ? after->next : part.firstHeaderField;
    // Keeps the list ascending by address, which sKeptFieldAt needs in order to stop early.
    while (next && next->data < field->data) {
        after = next;
        next = next->next;
    }
    field->previous = after;
    field->next = next;
    if (after)
        after->next = field;
    else
        part.firstHeaderField = field;
    if (next)
        next->previous = field;
}

VYRMIMEHeaderField* sKeptFieldAt(VYRMIMEPart& part, const char* start)
{
    // Since the list is sorted, the walk can stop at the first field beyond the wanted position.
    for (VYRMIMEHeaderField* field = part.firstHeaderField; field && field->data <= start;
         field = field->next) {
        if (field->data == start)
            return field;
    }
    return nullptr;
}

/// The field that starts at `start`: the kept one, or a new one linked after `hint` or later.
VYRMIMEHeaderField* sField(VYRMIMEPart& part, char* start, VYRMIMEHeaderField* hint = nullptr)
{
    // The split has to come first, because the range check below reads the header pointers it
    // sets.
    splitPart(part);
    require(start >= part.headerData && start <= headerEnd(part), "start outside the header");
    const std::string_view rest(start, static_cast<size_t>(headerEnd(part) - start));
    // An empty rest or a bare CRLF means that there is no further field, which is reported as "not
    // found" and not as broken structure.
    if (rest.empty() || rest.starts_with(kCRLF))
        fail(kVYRError_MatchNotFound, "end of the header block");
    if (hint && hint->next && hint->next->data == start)
        return hint->next;
    // With a hint, the caller passes the position right behind that field. A kept field there
    // would have been the hint's direct successor, so no search of the list is needed.
    if (!hint) {
        if (VYRMIMEHeaderField* kept = sKeptFieldAt(part, start))
            return kept;
    }

    char* end = sFieldEnd(part, start);
    // Until it is linked, the record belongs to this pointer, so that a failure below frees it
    // together with its name.
    auto field = std::unique_ptr<VYRMIMEHeaderField, decltype(&VYRMIMEFreeHeaderField)>(
        newRecord<VYRMIMEHeaderField>(), VYRMIMEFreeHeaderField);
    field->part = &part;
    field->data = start;
    field->length = static_cast<uint32_t>(end - start);
    // This must precede the parsing of the name, so that the parser reads the bytes that will
    // remain in the buffer.
    sReplaceEightBitBytes(field->data, field->length);

    VYRMIMEParserToken name = kVYRMIMEParserTokenInit;
    field->nameLength = VYRMIMEParseField_Name(field->data, field->length, &name);
    // Stored before the error is checked, so that the deleter also frees a text that came with an
    // error.
    field->name = name.text;
    if (name.error)
        fail(name.error, "field name");
    if (field->nameLength == 0)
        fail(kVYRError_MIMEEmptyToken, "empty field name");

    // Linking is the last step, so the list never holds a field whose name failed to parse. From
    // here on the part's list owns the record.
    sLink(part, field.get(), hint);
    return field.release();
}

VYRMIMEHeaderField* sPrevious(VYRMIMEHeaderField& field)
{
    VYRMIMEPart& part = *field.part;
    if (field.data == part.headerData)
        return nullptr;
    // A kept neighbour counts only if it ends exactly where this field starts; otherwise fields
    // that have no record yet lie between the two.
    if (field.previous && field.previous->data + field.previous->length == field.data)
        return field.previous;
    // The previous field starts after the last CRLF, before the byte in front of this field,
    // that is not followed by a blank.
    char* start = part.headerData;
    // Starting two bytes back skips the CRLF directly in front. In "A: 1\r\nB: 2\r\nC: 3\r\n" the
    // field C starts at 12, the scan begins at 10 and stops at the line feed at 5, so the previous
    // field starts at 6. If no such line end is found, it is the first field of the block.
    for (char* at = field.data - 2; at > part.headerData; --at) {
        if (at[0] == '\n' && at[-1] == '\r' && !VYR::ascii::isBlank(at[1])) {
            start = at + 1;
            break;
        }
    }
    // The call links the record in address order, right in front of this field, which sets
    // field.previous as a side effect.
    sField(part, start);
    return field.previous;
}

} // namespace

namespace VYRMail {

VYRMIMEHeaderField* findHeaderField(VYRMIMEPart& part, std::string_view name)
{
    splitPart(part);
    // The fields kept from the header start on, one after the other, are not read again.
    char* from = part.headerData;
    // The run breaks at the first gap, and `from` is then the first position not yet covered. Kept
    // fields beyond the gap are still reused, since sField looks for them by position.
    for (VYRMIMEHeaderField* field = part.firstHeaderField; field && field->data == from;
         field = field->next) {
        if (VYR::ascii::iequals(field->name, name))
            return field;
        from = field->data + field->length;
    }
    // Each later line start is a candidate; continuation lines start with a blank, which no name
    // holds.
    const char* end = headerEnd(part);
    while (from < end) {
        const std::string_view rest(from, static_cast<size_t>(end - from));
        if (sNamedFieldAt(rest, name))
            return sField(part, from);
        const char* crlf = findBytes(rest, kCRLF);
        if (!crlf)
            break;
        from = const_cast<char*>(crlf) + kCRLF.size();
    }
    // Absence is no error here; callers that need the field turn the null into one.
    return nullptr;
}

std::string_view valueData(VYRMIMEHeaderField& field)
{
    if (!field.valueData) {
        auto* colon = static_cast<char*>(std::memchr(field.data, ':', field.length));
        if (!colon)
            fail(kVYRError_MIMEHeaderSyntax, "no ':'",
                 Site::here("VYRMIMEHeaderFieldPeekValueData"));
        // The raw value keeps its leading blank and its folds and loses just the final CRLF. For
        // "To: a\r\n" of length 7 the colon is at 2, so the value starts at 3 and has 7 - 2 - 3 =
        // 2 bytes, " a".
        field.valueData = colon + 1;
        field.valueLength =
            static_cast<uint32_t>(field.data + field.length - kCRLF.size() - field.valueData);
    }
    return view(field.valueData, field.valueLength);
}

} // namespace VYRMail

namespace {

const char* sValue(VYRMIMEHeaderField& field)
{
    if (field.value)
        return field.value;
    const std::string_view raw = valueData(field);
    const uint32_t space = VYRMIMEParseFWS(raw.data(), static_cast<uint32_t>(raw.size()), nullptr);
    // Only the fields of mailboxes kept bytes beyond ASCII (UTF-8 characters).
    VYRMIMEParserToken value = kVYRMIMEParserTokenInit;
    parseInternational(&VYRMIMEParser::parseUnstructured, raw.data() + space,
                       static_cast<uint32_t>(raw.size() - space), &value);
    if (value.error)
        fail(value.error, "value");
    // An empty value is cached as an empty string, not as null, so that it counts as parsed on the
    // next call.
    field.value = value.text ? value.text : newString("");
    return field.value;
}

void sForget(char*& text)
{
    std::free(text);
    text = nullptr;
}

/// A part forgets what it read from a field that goes, so that it reads it again on demand.
void sForgetParsedValues(VYRMIMEPart& part, const VYRMIMEHeaderField& field)
{
    // A field given up before its name was parsed has filled nothing in the part.
    if (!field.name)
        return;
    if (VYR::ascii::iequals(field.name, "Content-Type")) {
        sForget(part.type);
        sForget(part.subtype);
    } else if (VYR::ascii::iequals(field.name, "Content-Disposition")) {
        sForget(part.disposition);
    } else if (VYR::ascii::iequals(field.name, "Content-Transfer-Encoding")) {
        sForget(part.transferEncoding);
    }
}

VYRMIMEHeaderField& sRequiredField(VYRMIMEPart& part, const char* name)
{
    VYRMIMEHeaderField* field = findHeaderField(part, name);
    if (!field)
        fail(kVYRError_MatchNotFound, "no such field");
    return *field;
}

} // namespace

extern "C" {

int32_t VYRMIMENewHeaderFieldInPart(VYRMIMEPart* part, char* start, VYRMIMEHeaderField** field)
{
    return guarded([&] {
        clearOut(field);
        require(part && start, "null part or start");
        give(field, sField(*part, start));
    });
}

int32_t VYRMIMEPartPeekHeaderFields(VYRMIMEPart* part, VYRMIMEHeaderField** first)
{
    return guarded([&] {
        clearOut(first);
        require(part, "null part");
        // Needed before the next line, which reads headerData to build the argument.
        splitPart(*part);
        give(first, sField(*part, part->headerData));
    });
}

int32_t VYRMIMEHeaderFieldPeekNextHeaderField(VYRMIMEHeaderField* field, VYRMIMEHeaderField** next)
{
    return guarded([&] {
        clearOut(next);
        require(field, "null field");
        VYRMIMEPart& part = *field->part;
        char* end = field->data + field->length;
        const std::string_view rest(end, static_cast<size_t>(headerEnd(part) - end));
        // Behind the last field the result is a null `next` without an error, whereas asking for
        // the first field of an empty header fails with kVYRError_MatchNotFound.
        if (!rest.empty() && !rest.starts_with(kCRLF))
            give(next, sField(part, end, field));
    });
}

int32_t VYRMIMEHeaderFieldPeekPreviousHeaderField(VYRMIMEHeaderField* field,
                                                  VYRMIMEHeaderField** previous)
{
    return guarded([&] {
        clearOut(previous);
        require(field, "null field");
        give(previous, sPrevious(*field));
    });
}

int32_t VYRMIMEPartPeekHeaderField(VYRMIMEPart* part, const char* name, VYRMIMEHeaderField** field)
{
    return guarded([&] {
        clearOut(field);
        require(part && name, "null part or name");
        VYRMIMEHeaderField* found = findHeaderField(*part, name);
        // The code is returned and not thrown, unlike in sRequiredField.
        if (!found)
            return failed(kVYRError_MatchNotFound, "no such field");
        give(field, found);
        return int32_t{kVYRError_NoErr};
    });
}

int32_t VYRMIMEPartPeekHeaderFieldValueData(VYRMIMEPart* part, const char* name, char** data,
                                            uint32_t* length)
{
    return guarded([&] {
        clearOut(data, length);
        require(part && name, "null part or name");
        VYRMIMEHeaderField& field = sRequiredField(*part, name);
        // Called for its effect: it fills valueData and valueLength, which are then handed out.
        valueData(field);
        give(data, field.valueData);
        give(length, field.valueLength);
    });
}

int32_t VYRMIMEPartPeekHeaderFieldValue(VYRMIMEPart* part, const char* name, const char** value)
{
    return guarded([&] {
        clearOut(value);
        require(part && name, "null part or name");
        give(value, sValue(sRequiredField(*part, name)));
    });
}

int32_t VYRMIMEHeaderFieldPeekPart(VYRMIMEHeaderField* field, VYRMIMEPart** part)
{
    return guarded([&] {
        clearOut(part);
        require(field, "null field");
        give(part, field->part);
    });
}

int32_t VYRMIMEHeaderFieldPeekData(VYRMIMEHeaderField* field, char** data, uint32_t* length)
{
    return guarded([&] {
        clearOut(data, length);
        require(field, "null field");
        give(data, field->data);
        give(length, field->length);
    });
}

int32_t VYRMIMEHeaderFieldPeekNameData(VYRMIMEHeaderField* field, char** data, uint32_t* length)
{
    return guarded([&] {
        clearOut(data, length);
        require(field, "null field");
        // The name is the start of the field, so both share one pointer and only the length
        // differs.
        give(data, field->data);
        give(length, field->nameLength);
    });
}

int32_t VYRMIMEHeaderFieldPeekName(VYRMIMEHeaderField* field, const char** name)
{
    return guarded([&] {
        clearOut(name);
        require(field, "null field");
        give(name, field->name);
    });
}

int32_t VYRMIMEHeaderFieldPeekValueData(VYRMIMEHeaderField* field, char** data, uint32_t* length)
{
    return guarded([&] {
        clearOut(data, length);
        require(field, "null field");
        valueData(*field);
        give(data, field->valueData);
        give(length, field->valueLength);
    });
}

int32_t VYRMIMEHeaderFieldPeekValue(VYRMIMEHeaderField* field, const char** value)
{
    return guarded([&] {
        clearOut(value);
        require(field, "null field");
        give(value, sValue(*field));
    });
}

void VYRMIMEFreeHeaderField(VYRMIMEHeaderField* field)
{
    if (!field)
        return;
    // Must run before the name is freed, because the name decides which values the part forgets.
    // The text itself stays in the buffer, so a later lookup can make the field again.
    if (field->part)
        sForgetParsedValues(*field->part, *field);
    for (VYRMIMEHeaderFieldParameter* parameter = field->firstParameter; parameter;) {
        VYRMIMEHeaderFieldParameter* next = parameter->next;
        VYRMIMEFreeHeaderFieldParameter(parameter);
        parameter = next;
    }
    std::free(field->name);
    std::free(field->value);
    if (field->previous)
        field->previous->next = field->next;
    if (field->next)
        field->next->previous = field->previous;
    if (field->part && field->part->firstHeaderField == field)
        field->part->firstHeaderField = field->next;
    std::free(field);
}

} // extern "C"
