// The core's text in two forms, its byte blocks, and its plain exceptions.

#include "qel/internal/Data.h"
#include "qel/internal/Exception.h"
#include "qel/internal/String.h"
#include "qel/protocol/records.h"

#include <vyr/sdk.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace VYR::qel::internal;

namespace {

std::vector<uint16_t> unitsOf(const uint16_t* text)
{
    std::vector<uint16_t> units;
    while (*text)
        units.push_back(*text++);
    return units;
}

int32_t codeOf(auto&& work)
{
    try {
        work();
    } catch (const Exception& failure) {
        return failure.err();
    }
    return kVYRError_NoErr;
}

} // namespace

TEST(CoreStrings, ConvertBothWaysOnceAndKeepTheirPointers)
{
    const struct {
        const char* utf8;
        std::vector<uint16_t> utf16;
    } cases[] = {
        {"", {}},
        {"caf\xC3\xA9", {0x63, 0x61, 0x66, 0xE9}},
        {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
    };
    for (const auto& [utf8, utf16] : cases) {
        String fromUtf8(utf8);
        const uint16_t* converted = fromUtf8.getUTF16();
        EXPECT_EQ(unitsOf(converted), utf16) << utf8;
        EXPECT_EQ(fromUtf8.getUTF16(), converted);
        EXPECT_STREQ(fromUtf8.getUTF8(), utf8);

        std::vector<uint16_t> terminated = utf16;
        terminated.push_back(0);
        String fromUtf16(terminated.data());
        const char* back = fromUtf16.getUTF8();
        EXPECT_STREQ(back, utf8);
        EXPECT_EQ(fromUtf16.getUTF8(), back);

        String copy(fromUtf16);
        EXPECT_STREQ(copy.getUTF8(), utf8);
    }
}

TEST(CoreStrings, BrokenUtf8FailsToConvertAndStaysAsItWas)
{
    String broken("\xC3\x28");
    EXPECT_EQ(codeOf([&] { broken.getUTF16(); }), kVYRError_BadUTF8);
    EXPECT_STREQ(broken.getUTF8(), "\xC3\x28");
    EXPECT_EQ(codeOf([&] { broken.getUTF16(); }), kVYRError_BadUTF8);

    // An unpaired high surrogate ends the text there.
    const uint16_t unpaired[] = {0x61, 0xD800, 0x62, 0};
    EXPECT_STREQ(String(unpaired).getUTF8(), "a");
}

TEST(CoreData, CopiesInOnceAndLendsTheBlockToTheWire)
{
    const unsigned char bytes[] = {1, 2, 3, 4, 5};
    Data data(bytes, sizeof bytes);
    ASSERT_EQ(data.getSize(), 5u);
    EXPECT_NE(data.peekData(), bytes);
    EXPECT_EQ(std::memcmp(data.peekData(), bytes, 5), 0);

    xsd__base64Binary wire;
    data.toxsd__base64Binary(wire);
    EXPECT_EQ(wire.__ptr, data.peekData());
    EXPECT_EQ(wire.__size, 5);

    Data copy(wire);
    EXPECT_NE(copy.peekData(), data.peekData());
    EXPECT_EQ(std::memcmp(copy.peekData(), bytes, 5), 0);

    Data other;
    other.swap(data);
    EXPECT_EQ(data.peekData(), nullptr);
    EXPECT_EQ(other.getSize(), 5u);
}

TEST(CoreData, SetsItselfFromItsOwnBytesAndHoldsNoBlockForNothing)
{
    const unsigned char bytes[] = "abcdef";
    Data data(bytes, 6);
    data.setData(data.peekData() + 2, 3);
    ASSERT_EQ(data.getSize(), 3u);
    EXPECT_EQ(std::memcmp(data.peekData(), "cde", 3), 0);

    data.setData(bytes, 0);
    EXPECT_EQ(data.peekData(), nullptr);
    EXPECT_EQ(data.getSize(), 0u);
    EXPECT_EQ(Data(nullptr, 0).peekData(), nullptr);

    EXPECT_EQ(codeOf([] { Data(nullptr, 1); }), kVYRError_BadParams);
    EXPECT_EQ(codeOf([&] { data.setData(bytes, 0x100000000ul); }), kVYRError_BadParams);
}

TEST(CoreData, OwnsWhatTheCryptoLayerPutsInItsPlaces)
{
    Data data(reinterpret_cast<const unsigned char*>("old"), 3);
    size_t* size = data.getSizePointer();
    void** place = data.getDataPointer();
    EXPECT_EQ(data.peekData(), nullptr);
    EXPECT_EQ(data.getSize(), 0u);

    *place = VYRNewData(VYRGetDefaultMemoryMgr(), 4, 0);
    std::memcpy(*place, "sdk!", 4);
    *size = 4;
    EXPECT_EQ(std::memcmp(data.peekData(), "sdk!", 4), 0);
    data.freeData();
    EXPECT_EQ(data.getSize(), 0u);
}

TEST(CoreExceptions, CarryTheirCodesAndTexts)
{
    const Exception plain("invalid filter operator");
    EXPECT_EQ(plain.err(), kVYRError_UnknownError);
    EXPECT_STREQ(plain.what(), "invalid filter operator");

    const VYRException coded(kVYRError_BadPassphrase);
    EXPECT_EQ(coded.err(), kVYRError_BadPassphrase);
    char text[256];
    VYRGetErrorString(kVYRError_BadPassphrase, sizeof text, text);
    EXPECT_STREQ(coded.what(), text);
    const Exception& asBase = coded;
    EXPECT_EQ(asBase.err(), kVYRError_BadPassphrase);
}
