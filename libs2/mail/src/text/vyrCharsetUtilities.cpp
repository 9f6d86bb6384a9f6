// Charset conversion over the system's converter: the names that mail uses mapped to names it
// knows, legacy charsets widened to their supersets, and the Japanese rules on top.

#include "text/vyrCharsetUtilities.h"

#include "common/ascii.h"
#include "support/vyrMailFailure.h"
#include "text/vyrCharsetUtilitiesJapanese.h"
#include "text/vyrMailStrings.h"

#include <vyr/mail/charset.h>
#include <vyr/mail/unicode.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <optional>
#include <unordered_map>

#include <iconv.h>

using namespace VYRMail;
using VYR::ascii::iequals;

namespace {

struct Alias {
    std::string_view name;
    const char* replacement;
};

constexpr Alias kOfficialNames[] = {
    {"ascii", "US-ASCII"},
    {"utf8", "UTF-8"},
    {"unicode-1-1-utf-7", "UTF-7"},
    {"shift_jis", "SHIFT-JIS"},
};

/// Supersets that decode what real mail holds under the narrower name.
constexpr Alias kConverterNames[] = {
    {"iso-2022-jp-1", "iso-2022-jp-2"}, {"gb2312", "gb18030"},          {"ks_c_5601-1987", "CP949"},
    {"shift-jis", "shift_jisx0213"},    {"iso-8859-8-i", "iso-8859-8"},
};

constexpr std::string_view kIso2022Jp = "iso-2022-jp";
constexpr std::string_view kIso2022Jp1 = "iso-2022-jp-1";
constexpr std::string_view kIso2022Jp2 = "iso-2022-jp-2";
constexpr std::string_view kIso2022Jp3 = "iso-2022-jp-3";
constexpr std::string_view kShiftJisX0213 = "shift_jisx0213";
constexpr std::string_view kUsAscii = "US-ASCII";

/// The charsets that readers of the Japanese targets decode them in.
constexpr Alias kJapaneseReaders[] = {{kIso2022Jp3, "ISO-2022-JP"}, {kShiftJisX0213, "SHIFT_JIS"}};

/// Targets written by the converter of a superset, by the name that the text declares, and the
/// charset that their readers decode them in.
constexpr Alias kNarrowerReaders[] = {{"gb2312", "GB2312"}, {"iso-2022-jp-1", "ISO-2022-JP-2"}};

/// Unicode forms whose byte order a mark gives; without one they are big-endian, and they are
/// written big-endian without a mark, so that the engine reads back what it writes.
struct ByteOrderForm {
    std::string_view name;
    std::string_view bigEndian;
    std::string_view littleEndian;
    std::string_view bigEndianMark;
    std::string_view littleEndianMark;
};

using namespace std::string_view_literals;
constexpr ByteOrderForm kByteOrderForms[] = {
    {"utf-16", "UTF-16BE", "UTF-16LE", "\xFE\xFF"sv, "\xFF\xFE"sv},
    {"utf16", "UTF-16BE", "UTF-16LE", "\xFE\xFF"sv, "\xFF\xFE"sv},
    {"ucs-2", "UCS-2BE", "UCS-2LE", "\xFE\xFF"sv, "\xFF\xFE"sv},
    {"ucs2", "UCS-2BE", "UCS-2LE", "\xFE\xFF"sv, "\xFF\xFE"sv},
    {"utf-32", "UTF-32BE", "UTF-32LE", "\0\0\xFE\xFF"sv, "\xFF\xFE\0\0"sv},
    {"utf32", "UTF-32BE", "UTF-32LE", "\0\0\xFE\xFF"sv, "\xFF\xFE\0\0"sv},
};

/// What a lossy conversion goes through, one character in each unit of four bytes.
constexpr std::string_view kPivot = "UTF-32BE";
constexpr size_t kPivotUnit = 4;
/// The size of a unit of UTF-16 and UCS-2, the forms whose byte order text can show.
constexpr size_t kUnitOfWideForms = 2;

constexpr size_t kInitialRoom = 4096;
/// How many characters a lossy conversion holds between reading and writing them.
constexpr size_t kPivotRoom = 16384 * kPivotUnit;
constexpr unsigned char kFirstHighByte = 0x80;
constexpr uint64_t kOneInAHundred = 100;

const char* sOfficialName(const char* name)
{
    const auto alias = std::ranges::find_if(
        kOfficialNames, [&](const Alias& known) { return iequals(name, known.name); });
    return alias == std::end(kOfficialNames) ? name : alias->replacement;
}

/// A name from a mail, refused unless it is a plain charset name: anything else could carry
/// options to the converter or line breaks into a header.
std::string_view sCheckedName(std::string_view name)
{
    const auto plain = [](char c) {
        return VYR::ascii::isAlnum(c) ||
               std::string_view("-_.:+").find(c) != std::string_view::npos;
    };
    if (!std::ranges::all_of(name, plain))
        fail(kVYRError_CharsetConversionFailed, "charset name refused");
    return name.empty() ? kUsAscii : name;
}

/// The name handed to the converter; `data` is the text to be read, when it is the source.
std::string sGetBestConversionCharset(std::string_view name,
                                      std::optional<std::string_view> data = std::nullopt)
{
    const std::string official(sOfficialName(std::string(sCheckedName(name)).c_str()));
    if (iequals(official, kIso2022Jp))
        return std::string(data && japanese::hasIso2022Jp2Designations(*data) ? kIso2022Jp2
                                                                              : kIso2022Jp3);
    const auto alias = std::ranges::find_if(
        kConverterNames, [&](const Alias& known) { return iequals(official, known.name); });
    return alias == std::end(kConverterNames) ? official : alias->replacement;
}

/// Whether two-byte units without a mark show little-endian order: text keeps to a few blocks,
/// so the byte that names the block takes few values and the other many. Read in the wrong order,
/// ASCII and most scripts give unassigned or CJK characters of as many blocks as there are
/// letters. A text that shows neither order is read big-endian.
bool sShowsLittleEndian(std::string_view input)
{
    std::bitset<256> even, odd;
    for (size_t i = 0; i + 1 < input.size(); i += 2) {
        even.set(static_cast<unsigned char>(input[i]));
        odd.set(static_cast<unsigned char>(input[i + 1]));
    }
    return odd.count() < even.count();
}

/// A source in a Unicode form: its byte order made explicit, and its mark taken off. Two-byte
/// units without a mark are read in the order their bytes show.
std::string_view sSettleByteOrder(std::string& source, std::string_view input)
{
    for (const ByteOrderForm& form : kByteOrderForms) {
        if (!iequals(source, form.name))
            continue;
        const bool littleMark = input.starts_with(form.littleEndianMark);
        const bool marked = littleMark || input.starts_with(form.bigEndianMark);
        const bool twoBytes = form.bigEndianMark.size() == kUnitOfWideForms;
        const bool little = littleMark || (!marked && twoBytes && sShowsLittleEndian(input));
        source = little ? form.littleEndian : form.bigEndian;
        return marked ? input.substr(form.bigEndianMark.size()) : input;
    }
    return input;
}

/// A target in a Unicode form, in the byte order that a source of that name is read in.
std::string sWithByteOrder(std::string target)
{
    const auto form = std::ranges::find_if(
        kByteOrderForms, [&](const ByteOrderForm& known) { return iequals(target, known.name); });
    return form == std::end(kByteOrderForms) ? target : std::string(form->bigEndian);
}

/// Converted bytes and the room after them that the converter writes into.
class Output {
public:
    explicit Output(size_t room) : bytes_(room, '\0') {}

    /// At least `room` bytes free after those written; the buffer doubles when it has less.
    void makeRoom(size_t room)
    {
        if (bytes_.size() - used_ < room)
            bytes_.resize(std::max(bytes_.size() * 2, used_ + room));
    }
    char* end() { return bytes_.data() + used_; }
    size_t room() const { return bytes_.size() - used_; }
    void wrote(const char* newEnd) { used_ = static_cast<size_t>(newEnd - bytes_.data()); }
    void grow() { bytes_.resize(bytes_.size() * 2); }

    /// What was written; the output is spent.
    std::string taken() &&
    {
        bytes_.resize(used_);
        return std::move(bytes_);
    }

private:
    std::string bytes_;
    size_t used_ = 0;
};

class Converter {
public:
    Converter(std::string_view target, std::string_view source)
        : handle_(iconv_open(std::string(target).c_str(), std::string(source).c_str()))
    {
        if (handle_ == kNone)
            fail(kVYRError_CharsetConversionFailed, "charset unknown to the converter");
    }

    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    ~Converter() { iconv_close(handle_); }

    /// The whole input converted, and the shift state closed. The loop follows `errno`: a full
    /// output grows, cut input fails, and input that cannot be converted fails, or loses the
    /// `skipped` bytes at that place when they are given.
    std::string convert(std::string_view input, std::optional<size_t> skipped)
    {
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        Output output(input.size() + kInitialRoom);
        append(input, skipped, output);
        close(output);
        return std::move(output).taken();
    }

    /// Appends the input converted to `output`, in the shift state that the input before left.
    void append(std::string_view input, std::optional<size_t> skipped, Output& output)
    {
        auto* in = const_cast<char*>(input.data());
        size_t inLeft = input.size();
        while (inLeft > 0) {
            const size_t before = inLeft;
            if (step(&in, &inLeft, output))
                continue;
            if (errno != EILSEQ || !skipped)
                fail(kVYRError_CharsetConversionFailed, "input cannot be converted");
            if (inLeft == before) {
                const size_t unit = std::min(*skipped, inLeft);
                in += unit;
                inLeft -= unit;
            }
        }
    }

    /// Appends what closes the shift state to `output`.
    void close(Output& output)
    {
        if (!step(nullptr, nullptr, output))
            fail(kVYRError_CharsetConversionFailed, "input cannot be converted");
    }

    /// Converts the input in pieces of at most `room` bytes each, handed to `take` in turn,
    /// losing the `skipped` bytes of input that cannot be read; the last piece closes the state.
    template <class Take>
    void convertInPieces(std::string_view input, size_t skipped, size_t room, Take&& take)
    {
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        std::string piece(room, '\0');
        auto* in = const_cast<char*>(input.data());
        size_t inLeft = input.size();
        for (bool closing = false;;) {
            char* out = piece.data();
            size_t outLeft = piece.size();
            const size_t before = inLeft;
            const size_t result = closing ? iconv(handle_, nullptr, nullptr, &out, &outLeft)
                                          : iconv(handle_, &in, &inLeft, &out, &outLeft);
            const int error = errno;
            take(std::string_view(piece.data(), out - piece.data()));
            if (result != kFailed) {
                if (closing)
                    return;
                closing = true;
            } else if (error == EILSEQ && !closing) {
                if (inLeft == before) {
                    const size_t unit = std::min(skipped, inLeft);
                    in += unit;
                    inLeft -= unit;
                }
            } else if (error != E2BIG) {
                fail(kVYRError_CharsetConversionFailed, "input cannot be converted");
            }
        }
    }

private:
    static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
    static constexpr size_t kFailed = static_cast<size_t>(-1);

    /// One call of the converter into the room at the end of `output`, which grows when the
    /// call runs out of it; whether the call succeeded (else `errno` tells why it stopped).
    bool step(char** in, size_t* inLeft, Output& output)
    {
        output.makeRoom(kInitialRoom);
        for (;;) {
            char* out = output.end();
            size_t outLeft = output.room();
            const size_t result = iconv(handle_, in, inLeft, &out, &outLeft);
            const int error = errno;
            output.wrote(out);
            if (result != kFailed)
                return true;
            if (error != E2BIG) {
                errno = error;
                return false;
            }
            output.grow();
        }
    }

    iconv_t handle_;
};

/// The bytes of one unit of a charset, which a lossy conversion drops where it cannot be read: the
/// converter is asked how much a second character adds, whatever the charset's name, so that a
/// mark before the first one does not count.
size_t sInputUnit(const std::string& source)
{
    try {
        Converter writer(source, "UTF-8");
        const size_t one = writer.convert("a", std::nullopt).size();
        const size_t two = writer.convert("aa", std::nullopt).size();
        return two > one ? two - one : 1;
    } catch (const VYRException& failure) {
        if (failure.code() != kVYRError_CharsetConversionFailed)
            throw;
        return 1;
    }
}

/// The charset that readers of a target decode it in, when the converter that writes the target
/// also writes characters that they refuse or read as others; `declared` is the target's name as
/// the caller gave it, `target` the converter's.
std::optional<std::string_view> sReaderOf(std::string_view declared, std::string_view target)
{
    const auto japanese = std::ranges::find_if(
        kJapaneseReaders, [&](const Alias& known) { return iequals(target, known.name); });
    if (japanese != std::end(kJapaneseReaders))
        return japanese->replacement;
    const auto narrower = std::ranges::find_if(
        kNarrowerReaders, [&](const Alias& known) { return iequals(declared, known.name); });
    if (narrower != std::end(kNarrowerReaders))
        return narrower->replacement;
    return std::nullopt;
}

/// The rules that a target's own converter lacks, applied to its output: the designations of
/// ISO-2022-JP and ISO-2022-JP-1, and the repertoire of Shift-JIS. Fails when the output breaks
/// them. `declared` is the target's name as the caller gave it, `target` the converter's.
std::string sWithTargetRules(std::string_view declared, std::string_view target, std::string output)
{
    if (iequals(target, kIso2022Jp3))
        return japanese::asJisX0208(output);
    if (iequals(target, kShiftJisX0213))
        japanese::checkShiftJis(output);
    if (iequals(declared, kIso2022Jp1))
        japanese::checkIso2022Jp1(output);
    return output;
}

/// Fails unless the readers of a target read every character of the text back from the output
/// (`decoder`), and their own encoder (`encoder`) takes it.
void sCheckReaders(Converter& encoder, Converter& decoder, std::string_view characters,
                   std::string_view output)
{
    encoder.convert(characters, std::nullopt);
    if (decoder.convert(output, std::nullopt) != characters)
        fail(kVYRError_CharsetConversionFailed, "character that readers of the charset misread");
}

/// Which characters a target holds as its readers read them, asked of the converters one
/// character at a time and remembered, for a lossy conversion to drop the others.
class ReadableCharacters {
public:
    ReadableCharacters(std::string_view declared, const std::string& target,
                       std::string_view reader)
        : declared_(declared), target_(target), writer_(target, kPivot), encoder_(reader, kPivot),
          decoder_(kPivot, reader)
    {}

    /// The characters (in the pivot's units) without those that the target's readers would not
    /// read back.
    std::string_view kept(std::string_view characters)
    {
        kept_.clear();
        for (size_t at = 0; at + kPivotUnit <= characters.size(); at += kPivotUnit) {
            const std::string_view character = characters.substr(at, kPivotUnit);
            if (readable(character))
                kept_ += character;
        }
        return kept_;
    }

private:
    bool readable(std::string_view character)
    {
        const auto [known, added] = known_.try_emplace(std::string(character), false);
        if (!added)
            return known->second;
        try {
            const std::string output =
                sWithTargetRules(declared_, target_, writer_.convert(character, std::nullopt));
            sCheckReaders(encoder_, decoder_, character, output);
            known->second = true;
        } catch (const VYRException& failure) {
            if (failure.code() != kVYRError_CharsetConversionFailed)
                throw;
        }
        return known->second;
    }

    std::string declared_, target_;
    Converter writer_, encoder_, decoder_;
    std::unordered_map<std::string, bool> known_;
    std::string kept_;
};

/// A lossy conversion reads the source into characters of four bytes and writes those that the
/// target holds, so that what the target cannot hold goes a whole character at a time: no rest of
/// a multi-byte character, nor the escape sequence before it, is left to be read as text. Source
/// bytes that cannot be read go one unit at a time. The characters pass in pieces, so that the
/// conversion holds little beside its output; a target that its readers read in a narrower
/// charset keeps only what they read back.
std::string sConvertLossy(std::string_view declared, const std::string& target,
                          std::string_view reader, const std::string& source,
                          std::string_view input)
{
    Converter sourceReader(kPivot, source);
    // The converter skips what the target lacks on its own, far faster than a call for each.
    Converter writer(target + "//IGNORE", kPivot);
    std::optional<ReadableCharacters> readable;
    if (!reader.empty())
        readable.emplace(declared, target, reader);
    Output output(input.size() + kInitialRoom);
    sourceReader.convertInPieces(
        input, sInputUnit(source), kPivotRoom, [&](std::string_view characters) {
            writer.append(readable ? readable->kept(characters) : characters, kPivotUnit, output);
        });
    writer.close(output);
    std::string written = std::move(output).taken();
    return iequals(target, kIso2022Jp3) ? japanese::asJisX0208(written) : written;
}

std::string sConvert(std::string_view fromCharset, std::string_view toCharset,
                     std::string_view input, bool lossy)
{
    const std::string declared(sOfficialName(std::string(sCheckedName(toCharset)).c_str()));
    const std::string target = sWithByteOrder(sGetBestConversionCharset(toCharset));
    std::string source = sGetBestConversionCharset(fromCharset, input);
    input = sSettleByteOrder(source, input);
    const std::optional<std::string_view> reader = sReaderOf(declared, target);

    const VYRDBG_JournalNode journal("iconv");
    journal.text("to-charset", target.c_str())
        .text("from-charset", source.c_str())
        .integer("read", input.size());

    // The journal learns the length written whatever the outcome: 0 when the conversion failed.
    struct Written {
        ~Written() { journal.integer("write", length); }
        const JournalNode& journal;
        size_t length = 0;
    } written{journal};

    std::string jisX0213;
    if (iequals(source, kIso2022Jp3))
        input = jisX0213 = japanese::asJisX0213(input);
    std::string output;
    if (lossy) {
        output = sConvertLossy(declared, target, reader.value_or(""), source, input);
    } else {
        output = sWithTargetRules(declared, target,
                                  Converter(target, source).convert(input, std::nullopt));
        if (reader) {
            Converter encoder(*reader, kPivot), decoder(kPivot, *reader);
            sCheckReaders(encoder, decoder, Converter(kPivot, source).convert(input, std::nullopt),
                          output);
        }
    }
    written.length = output.size();
    return output;
}

/// A text that is not UTF-8 read as Shift-JIS, the usual charset of undeclared 8-bit mail text.
void sConvertStringToUtf8(const char* s, char** out)
{
    require(out);
    *out = nullptr;
    if (!s || !*s || !vyrIsntUTF8String(s, kVYRUnicode_ToTerminator))
        return;
    try {
        *out = mallocText(sConvert("shift-jis", "utf-8", s, false));
    } catch (const VYRException& exception) {
        if (exception.code() != kVYRError_CharsetConversionFailed)
            throw;
    }
}

void sGuessCharset(const char* declared, const char** out, const char* data, uint32_t len)
{
    require(out && (data || len == 0));
    *out = declared ? declared : "US-ASCII";
    if (len == 0)
        return;
    const char* assumed = *out;
    const std::string_view text(data, len);
    const uint64_t highBytes = std::ranges::count_if(
        text, [](char c) { return static_cast<unsigned char>(c) >= kFirstHighByte; });
    // ISO-2022-JP is 7-bit: many high bytes mean that the declaration is wrong.
    if (iequals(assumed, kIso2022Jp) && highBytes * kOneInAHundred >= len)
        *out = "SHIFT-JIS";
    JournalNode::add("GuessCharset").text("assumed", assumed).text("guessed", *out);
}

} // namespace

std::string VYRMail::convertCharacters(std::string_view fromCharset, std::string_view toCharset,
                                       std::string_view in, bool lossy)
{
    return sConvert(fromCharset, toCharset, in, lossy);
}

const char* VYRMailGetOfficialCharsetName(const char* name)
{
    return name ? sOfficialName(name) : nullptr;
}

int32_t VYRMailConvertCharacters(const char* fromCharset, const char* toCharset, const char* in,
                                 uint32_t inLen, char** out, uint32_t* outLen, unsigned char lossy)
{
    return guarded([&] {
        require(fromCharset && toCharset && out && (in || inLen == 0));
        handOver(sConvert(fromCharset, toCharset, {in, inLen}, lossy != 0), out, outLen);
    });
}

int32_t VYRMailConvertStringToUTF8(const char* s, char** out)
{
    return guarded([&] { sConvertStringToUtf8(s, out); });
}

int32_t VYRMailGuessCharset(const char* declared, const char** out, const char* data, uint32_t len)
{
    return guarded([&] { sGuessCharset(declared, out, data, len); });
}
