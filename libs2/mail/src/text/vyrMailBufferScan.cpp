// The byte scan whose counts decide whether a text can travel as 7-bit or 8-bit text.

#include "support/vyrMailFailure.h"

#include <vyr/mail/strings.h>

#include <algorithm>

using namespace VYRMail;

namespace {

constexpr uint32_t kLongestLine = 998;
constexpr uint32_t kLongestStrictLine = 72;
constexpr unsigned char kFirstEightBitByte = 0x80;
constexpr unsigned char kSpace = 0x20;

// Counts everything in one pass. Zero bytes also count as seven-bit, but not as control
// characters; tab, CR and LF do.
VYRMailBufferScan sScan(const unsigned char* data, uint32_t len)
{
    VYRMailBufferScan scan{.length = len};
    uint32_t line = 0;
    for (uint32_t i = 0; i < len; ++i) {
        const unsigned char byte = data[i];
        scan.nulCount += byte == 0;
        scan.sevenBitCount += byte < kFirstEightBitByte;
        scan.eightBitCount += byte >= kFirstEightBitByte;
        scan.controlCount += byte != 0 && byte < kSpace;
        ++line;
        // Only CR followed by LF ends a line. Both are already in `line`, so "ab\r\n" gives 4 - 2
        // = 2, and the subtraction cannot wrap.
        if (byte == '\n' && i > 0 && data[i - 1] == '\r') {
            scan.longestLine = std::max(scan.longestLine, line - 2);
            line = 0;
        }
    }
    // Takes in a last line without a line break.
    scan.longestLine = std::max(scan.longestLine, line);
    return scan;
}

bool sShortLines(const VYRMailBufferScan& scan, bool strict)
{
    return scan.longestLine <= (strict ? kLongestStrictLine : kLongestLine);
}

} // namespace

int32_t VYRMailScanBuffer(const void* data, uint32_t len, VYRMailBufferScan* scan)
{
    return guarded([&] {
        // Null data is accepted with length 0, which gives a scan of zeros.
        require(scan && (data || len == 0));
        *scan = sScan(static_cast<const unsigned char*>(data), len);
    });
}

unsigned char VYRMailIsText7BitClean(const VYRMailBufferScan* scan, unsigned char strict)
{
    return scan && scan->nulCount == 0 && scan->eightBitCount == 0 && sShortLines(*scan, strict);
}

// Differs from the 7-bit test only in allowing bytes from 0x80 up. A null scan gives 0, and
// control characters affect neither test.
unsigned char VYRMailIsText8BitClean(const VYRMailBufferScan* scan, unsigned char strict)
{
    return scan && scan->nulCount == 0 && sShortLines(*scan, strict);
}
