// The choice of a Content-Transfer-Encoding for a body that is about to be sent.

#include "common/ascii.h"
#include "support/vyrMailFailure.h"

#include <vyr/mail/encodings.h>

#include <algorithm>
#include <iterator>

using namespace VYRMail;

namespace {

enum class Encoding { Other, SevenBit, QuotedPrintable, Base64, EightBit, Binary };

struct EncodingName {
    Encoding encoding;
    const char* name;
};

constexpr EncodingName kEncodingNames[] = {
    {Encoding::SevenBit, "7BIT"}, {Encoding::QuotedPrintable, "QUOTED-PRINTABLE"},
    {Encoding::Base64, "BASE64"}, {Encoding::EightBit, "8BIT"},
    {Encoding::Binary, "BINARY"},
};

Encoding sClass(const char* name)
{
    const auto found = std::ranges::find_if(kEncodingNames, [&](const EncodingName& known) {
        return name && VYR::ascii::iequals(name, known.name);
    });
    return found == std::end(kEncodingNames) ? Encoding::Other : found->encoding;
}

const char* sName(Encoding encoding)
{
    return std::ranges::find(kEncodingNames, encoding, &EncodingName::encoding)->name;
}

void sNote(const char* label)
{
    JournalNode::add("TransferEncoding").text("label", label);
}

/// The current class, or Other when the body cannot stay in it.
Encoding sKept(const VYRMailBufferScan& scan, bool strict, const char* current)
{
    Encoding encoding = sClass(current);
    if (encoding == Encoding::Other) {
        sNote("No original encoding");
        encoding = Encoding::SevenBit;
    }
    if (encoding == Encoding::SevenBit && !VYRMailIsText7BitClean(&scan, strict)) {
        sNote("Original 7bit encoding not compatible with content");
        return Encoding::Other;
    }
    if (encoding == Encoding::EightBit || encoding == Encoding::Binary) {
        sNote("Original 8bit or Binary encoding not compatible with 7bit MIME");
        return Encoding::Other;
    }
    return encoding;
}

Encoding sChoice(const VYRMailBufferScan& scan, const char* type, bool strict)
{
    if (VYRMailIsText7BitClean(&scan, strict))
        return Encoding::SevenBit;
    if (!type || !VYR::ascii::iequals(type, "text"))
        return Encoding::Base64;
    if (strict)
        return Encoding::QuotedPrintable;
    // Quoted-printable triples every such byte; past a point Base64 is shorter.
    const uint64_t escaped = uint64_t{scan.nulCount} + scan.eightBitCount;
    return escaped * 3 < uint64_t{scan.length} * 4 / 3 ? Encoding::QuotedPrintable
                                                       : Encoding::Base64;
}

const char* sRecommend(const VYRMailBufferScan& scan, const char* type, bool strict,
                       const char* current)
{
    const Encoding kept = sKept(scan, strict, current);
    if (kept != Encoding::Other) {
        sNote("No encoding change recommended");
        return current ? current : sName(kept);
    }
    const Encoding choice = sChoice(scan, type, strict);
    JournalNode::add("TransferEncoding")
        .text("label", "Recommend encoding change")
        .text("encoding", sName(choice));
    return sName(choice);
}

} // namespace

int32_t VYRMailGetBestTransferEncoding(const VYRMailBufferScan* scan, const char* type,
                                       const char* /*subtype*/, const char* /*charset*/,
                                       unsigned char /*allow8bit*/, unsigned char strict,
                                       const char* current, const char** out)
{
    return guarded([&] {
        require(scan && out);
        *out = sRecommend(*scan, type, strict != 0, current);
    });
}
