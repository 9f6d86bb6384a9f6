// A compressed-data packet written with zlib: the algorithm octet, then the deflated packets.

#include "sdk/jobs/compressed_packet.h"

#include "sdk/base/failure.h"
#include "sdk/jobs/openssl_signature.h"
#include "sdk/jobs/packets.h"

#include <vyr/sdk/errors.h>
#include <vyr/sdk/options.h>

#include <zlib.h>

namespace VYR::sdk {

namespace {

constexpr int kLevel = 6;
constexpr size_t kGrowth = 64 * 1024;

/// A deflate stream, ended whatever happens.
struct Deflater {
    explicit Deflater(uint32_t compression)
    {
        // ZIP is deflate without a header; ZLIB has zlib's header and checksum.
        const int windowBits = compression == kVYRCompression_ZIP ? -15 : 15;
        if (deflateInit2(&stream, kLevel, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            fail(kVYRError_OutOfMemory);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    ~Deflater() { deflateEnd(&stream); }

    /// Deflates bytes into the output, growing it as needed; true once the stream ended.
    bool run(std::vector<uint8_t>& out, std::span<const uint8_t> bytes, int flush)
    {
        stream.next_in = const_cast<Bytef*>(bytes.data());
        stream.avail_in = static_cast<uInt>(bytes.size());
        for (;;) {
            if (written == out.size())
                out.resize(out.size() + kGrowth);
            stream.next_out = out.data() + written;
            stream.avail_out = static_cast<uInt>(out.size() - written);
            const int result = deflate(&stream, flush);
            written = out.size() - stream.avail_out;
            if (result == Z_STREAM_END)
                return true;
            if (result != Z_OK && result != Z_BUF_ERROR)
                fail(kVYRError_UnknownError);
            if (flush == Z_NO_FLUSH && stream.avail_in == 0 && stream.avail_out != 0)
                return false;
        }
    }

    z_stream stream{};
    size_t written = 0; ///< octets of the output that hold deflated data
};

} // namespace

bool writesCompression(uint32_t compression, size_t size)
{
    // Deflate grows data that does not compress by well under a hundredth.
    constexpr size_t kLargestDeflated = 0xF0000000u;
    return compression == kVYRCompression_None ||
           ((compression == kVYRCompression_ZIP || compression == kVYRCompression_ZLIB) &&
            size <= kLargestDeflated);
}

std::vector<uint8_t> compressedPacket(uint32_t compression,
                                      std::span<const std::span<const uint8_t>> pieces)
{
    require(compression == kVYRCompression_ZIP || compression == kVYRCompression_ZLIB);
    Deflater deflater(compression);
    std::vector<uint8_t> deflated;
    for (const auto piece : pieces)
        deflater.run(deflated, piece, Z_NO_FLUSH);
    deflater.run(deflated, {}, Z_FINISH);
    deflated.resize(deflater.written);

    std::vector<uint8_t> packet;
    appendPacketHeader(packet, kCompressedData, 1 + deflated.size());
    packet.reserve(packet.size() + 1 + deflated.size());
    packet.push_back(static_cast<uint8_t>(compression));
    packet.insert(packet.end(), deflated.begin(), deflated.end());
    return packet;
}

} // namespace VYR::sdk
