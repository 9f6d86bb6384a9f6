// The text forms of the XML types on the wire, and the steps that every writer and reader of an
// element shares.

#pragma once

#include "qel/protocol/records.h"

#include <stdsoap2.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace VYR::qel::protocol {

/// One row of an enumeration's table.
struct Word {
    int32_t code;
    const char* word;
};

/// The table of an enumeration, in code order.
template <class E>
std::span<const Word> words();

/// The word of a code, or its decimal number; the text lives in `scratch`.
const char* wordOf(std::span<const Word> table, int32_t code, std::string& scratch);

/// The code of a word, compared exactly, or of a whole decimal number (empty text is 0); nothing
/// for other text.
std::optional<int32_t> codeOf(std::span<const Word> table, std::string_view text);

/// Starts an element without an `id` attribute; `xsi:type` only when `type` is not empty.
int beginOut(soap* soap, const char* tag, const void* value, int typeId, const char* type);

/// Sends element text: each byte as the character of that value, "&", "<" and ">" as entities,
/// line feed and carriage return as character references.
int sendText(soap* soap, std::string_view text);

int writeWord(soap* soap, const char* tag, std::span<const Word> table, int32_t code,
              const char* type);

/// Reads an element holding a word or a number; an empty tag keeps `code`.
bool readWord(soap* soap, const char* tag, std::span<const Word> table, int32_t& code,
              const char* type);

/// The text of the element that was just opened (empty for an empty tag), in the context's
/// memory; null with the error set.
const char* elementText(soap* soap);

/// The dateTime text of a time in UTC, "1969-12-31T23:59:59Z" for one that does not convert.
std::string formatTime(time_t time);

/// Reads the XML Schema dateTime forms; a value without a zone is local time, the year 1 counts
/// as 1970, and text that does not parse is -1.
time_t parseTime(std::string_view text);

/// A whole decimal number with an optional sign, white space around it ignored, empty as 0.
std::optional<int32_t> parseInt(std::string_view text);

std::optional<bool> parseBool(std::string_view text);

/// Decodes base64 into the context's memory, skipping white space and stopping at "=".
bool decodeBase64(soap* soap, std::string_view text, xsd__base64Binary& bytes);

std::string_view trimmed(std::string_view text);

/// The name of an element without its prefix.
std::string_view localName(const char* tag);

/// True when the element opened refers to another by `href`.
bool isReference(const soap* soap);

/// True, with the error cleared, when the children of the element ended.
bool endOfChildren(soap* soap);

/// True, with the tag mismatch code set, when the peeked element is in the envelope's namespace,
/// where no child of ours can be.
bool isEnvelopeElement(soap* soap);

/// Skips the peeked element with its content; one in the envelope's namespace fails with the tag
/// mismatch code, one that must be understood with the must-understand code.
bool skip(soap* soap);

} // namespace VYR::qel::protocol
