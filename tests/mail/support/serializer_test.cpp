// The byte serializer: the stored form of each value, and reading back damaged data.

#include "common/owned.h"
#include "support/vyrMailFailure.h"
#include "support/vyrMailSerializer.h"

#include <gmock/gmock.h>

#include <string>

using namespace VYRMail;

namespace {

// Finish passes its buffer to the caller, who has to free it, and leaves the writer empty for
// further use. The string is built from the size because the stored form contains zero bytes.
std::string finished(Serializer& writer)
{
    unsigned char* data = nullptr;
    unsigned long size = 0;
    writer.Finish(data, size);
    const VYR::Malloced<unsigned char> owned(data);
    return std::string(reinterpret_cast<const char*>(data), size);
}

/// A reader of `bytes`, which must outlive it.
Deserializer readerOf(const std::string& bytes)
{
    return Deserializer(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

} // namespace

TEST(Serializer, WritesEachValueInItsStoredForm)
{
    Serializer writer;
    // Integers take four bytes, lowest first. A string is its length and then its bytes, without a
    // terminator, and a null C string is a single 0 byte: 4 + 1 + 7 + 1 = 13.
    writer.WriteVYRInt32(1);
    writer.WriteBool(true);
    writer.WriteString("abc");
    writer.WriteCString(nullptr);
    EXPECT_EQ(finished(writer), std::string("\1\0\0\0\1\3\0\0\0abc\0", 13));

    writer.WriteVYRInt32(-2);
    writer.WriteVYRUInt32(0x01020304);
    writer.WriteSize(5);
    // An empty C string is a 1 followed by a length of 0, which keeps it apart from a null one.
    writer.WriteCString("");
    EXPECT_EQ(finished(writer), std::string("\xFE\xFF\xFF\xFF\4\3\2\1\5\0\0\0\1\0\0\0\0", 17));

    EXPECT_EQ(finished(writer), "");
}

TEST(Serializer, ReadsBackWhatItWrote)
{
    Serializer writer;
    for (int i = 0; i < 1000; ++i) {
        writer.WriteVYRInt32(-i);
        writer.WriteString(std::string(i % 7, 'x'));
        writer.WriteCString(i % 2 ? "odd" : nullptr);
        writer.WriteBool(i % 3 == 0);
    }
    const std::string bytes = finished(writer);
    auto reader = readerOf(bytes);
    // The stored form does not say what type a value has, so the reads have to follow the order of
    // the writes exactly.
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(reader.ReadVYRInt32(), -i);
        ASSERT_EQ(reader.ReadString(), std::string(i % 7, 'x'));
        const VYR::Malloced<char> text(reader.ReadCString());
        ASSERT_STREQ(text.get(), i % 2 ? "odd" : nullptr);
        ASSERT_EQ(reader.ReadBool(), i % 3 == 0);
    }
    EXPECT_EQ(guarded([&] { reader.ReadBool(); }), kVYRError_BufferTooSmall);

    const std::string emptyText("\1\0\0\0\0", 5);
    auto empty = readerOf(emptyText);
    const VYR::Malloced<char> text(empty.ReadCString());
    EXPECT_STREQ(text.get(), "");
}

TEST(Deserializer, RefusesToReadPastTheEnd)
{
    // Three bytes are one too few for an integer.
    const std::string shortInteger("\7\0\0", 3);
    auto reader = readerOf(shortInteger);
    try {
        reader.ReadVYRInt32();
        ADD_FAILURE() << "read past the end";
    } catch (const VYRException& exception) {
        EXPECT_EQ(exception.code(), kVYRError_BufferTooSmall);
        EXPECT_THAT(exception.loc(), testing::StartsWith("Read:"));
    }
    // The failed read consumed nothing, so the 7 is still next, and any value but 0 would do for
    // true here.
    EXPECT_EQ(reader.ReadBool(), true);
    EXPECT_EQ(guarded([&] { reader.Read(nullptr, 1); }), kVYRError_BadParams);
    // A null target is accepted when no bytes are asked for. An exception here would fail the
    // test.
    reader.Read(nullptr, 0);

    // Lengths that damaged data states are checked before anything is allocated.
    const struct {
        std::string bytes;
        // Selects ReadCString, whose data has a leading presence byte. The stated lengths are
        // either 0xFFFFFFFF with nothing behind them or 4 with only 3 bytes left.
        bool optional;
    } cases[] = {
        {std::string("\xFF\xFF\xFF\xFF", 4), false},
        {std::string("\1\xFF\xFF\xFF\xFF", 5), true},
        {std::string("\4\0\0\0abc", 7), false},
        {std::string("\1\4\0\0\0abc", 8), true},
    };
    for (const auto& damagedCase : cases) {
        auto damaged = readerOf(damagedCase.bytes);
        EXPECT_EQ(guarded([&] {
                      // The casts to void give both branches the same type. The free only runs if
                      // the read wrongly succeeds.
                      damagedCase.optional ? std::free(damaged.ReadCString())
                                           : void(damaged.ReadString());
                  }),
                  kVYRError_BufferTooSmall);
    }
}
