// What the tests of the crypto layer share.

#include "tests/sdk/support/sdk_helpers.h"

#include "tests/support/context.h"

#include <gtest/gtest.h>

#include <openssl/asn1.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

namespace VYR::test {

namespace {

// Makes, copies and carries keys between the library and gpg for the tests, and forges one CMS
// structure. Library calls go through sharedContext(), and keys travel as armored text: exportKeys
// writes it, importKeys and Gpg::import read it. sharedKey keeps its keys in memory and in a cache
// folder, and gpgWithSharedKeys loads those same keys into one gpg home. Failures are reported
// through gtest expectations, so most helpers still return a value after one.
std::string sTrimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

} // namespace

// The key pointer belongs to the database in the same TestKey, so it must not be used after that
// TestKey is gone.
TestKey makeKey(uint32_t kind, const std::string& userID, const std::string& passphrase)
{
    VYRContext* context = sharedContext();
    TestKey made;
    made.passphrase = passphrase;
    VYRNewKeyDB(context, out(made.db));
    EXPECT_EQ(VYRGenerateKey(made.db.get(), &made.key, VYROKeyGenType(context, kind, 0),
                             VYROUserID(context, userID.c_str()),
                             VYROPassphrase(context, passphrase.c_str()), VYROLastOption(context)),
              kVYRError_NoErr);
    return made;
}

const TestKey& sharedKey(uint32_t kind)
{
    // DSA and ElGamal keys take seconds to make, so the first test program that needs one makes
    // it and leaves its key text for the others.
    static std::map<uint32_t, std::unique_ptr<TestKey>> keys;
    // The kind is the index here, so only 1 to 3 have a name; a new kind needs its entry before
    // sharedKey can make it.
    static const char* kNames[] = {"", "Rita RSA <rita@example.org>", "Dora DSA <dora@example.org>",
                                   "Edna Edwards <edna@example.org>"};
    auto& key = keys[kind];
    if (key)
        return *key;
    const std::filesystem::path cache = VYR_TEST_KEY_CACHE;
    const std::filesystem::path file = cache / ("key" + std::to_string(kind) + ".asc");
    key = std::make_unique<TestKey>();
    key->passphrase = "correct horse";
    std::error_code ignored;
    if (std::filesystem::exists(file, ignored)) {
        key->db = importKeys(readFile(file));
        KeyIter iterator;
        VYRNewKeyIterFromKeyDB(key->db.get(), out(iterator));
        VYRKeyIterNextKeyDBObj(iterator.get(), kVYRKeyDBObjKind_Key, &key->key);
    }
    // Reached when there was no cached file, or when it gave no key. Both ways end with the same
    // passphrase, which the cached secret key needs too.
    if (!key->key) {
        *key = makeKey(kind, kNames[kind], "correct horse");
        std::filesystem::create_directories(cache, ignored);
        // Test programs may run side by side, so each writes a file named by its process ID and
        // renames it into place; a reader then never meets a half-written key. Errors are ignored
        // because the key in memory serves this program anyway.
        const std::filesystem::path temporary = file.string() + "." + std::to_string(getpid());
        std::ofstream(temporary) << exportKeys(key->key, true);
        std::filesystem::rename(temporary, file, ignored);
    }
    return *key;
}

KeyDB emptyDB()
{
    KeyDB db;
    VYRNewKeyDB(sharedContext(), out(db));
    return db;
}

KeyDB copyOf(VYRKeyDB* db)
{
    KeyDB copy = emptyDB();
    EXPECT_EQ(VYRCopyKeys(VYRPeekKeyDBRootKeySet(db), copy.get(), nullptr), kVYRError_NoErr);
    return copy;
}

std::string exportKeys(VYRKeyDBObj* key, bool withSecret)
{
    VYRContext* context = sharedContext();
    SdkBlock block;
    EXPECT_EQ(VYRExport(context, VYROExportKeyDBObj(context, key),
                        VYROOutputFormat(context, kVYRFormat_Keys), VYROArmorOutput(context, 1),
                        VYROExportPrivateKeys(context, withSecret),
                        VYROAllocatedOutputBuffer(context, &block.data, SIZE_MAX, &block.size),
                        VYROLastOption(context)),
              kVYRError_NoErr);
    return block.str();
}

KeyDB importKeys(std::string_view text, uint32_t format)
{
    VYRContext* context = sharedContext();
    KeyDB db;
    VYRImport(context, out(db), VYROInputBuffer(context, text.data(), text.size()),
              VYROInputFormat(context, format), VYROLastOption(context));
    return db;
}

std::string keyIDText(VYRKeyDBObj* object)
{
    VYRKeyID id{};
    // Zeroed, so that the result is an empty string if nothing is written to it.
    char text[kVYRKeyIDStringSize] = {};
    VYRGetKeyID(object, &id);
    VYRGetKeyIDString(&id, kVYRKeyIDForm_Full, text);
    return text;
}

std::string_view textOf(const void* data, size_t size)
{
    return {static_cast<const char*>(data), size};
}

Gpg::Gpg() = default;

Gpg::~Gpg()
{
    // The body of a destructor runs before the members are destroyed, so the home folder still
    // exists here. The qualified name reaches the free function, which Gpg::run hides.
    VYR::test::run({"gpgconf", "--homedir", home_.path().string(), "--kill", "all"});
}

Outcome Gpg::run(std::vector<std::string> arguments, std::string_view input) const
{
    std::vector<std::string> command = {"gpg",
                                        "--homedir",
                                        home_.path().string(),
                                        "--batch",
                                        "--no-tty",
                                        "--yes",
                                        "--pinentry-mode",
                                        "loopback",
                                        "--trust-model",
                                        "always",
                                        "--quiet"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return VYR::test::run(command, input);
}

const Gpg& gpgWithSharedKeys()
{
    static const Gpg* gpg = [] {
        auto* made = new Gpg;
        for (const uint32_t kind : {kVYRKeyGen_RSA, kVYRKeyGen_DSAElGamal, kVYRKeyGen_Curve25519})
            made->import(exportKeys(sharedKey(kind).key, true));
        return made;
    }();
    return *gpg;
}

void Gpg::import(std::string_view keyText) const
{
    const Outcome outcome = run({"--passphrase", "correct horse", "--import"}, keyText);
    // ASSERT returns from this function only; a caller goes on after a refused import, with the
    // test marked as failed.
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
}

std::string Gpg::generate(const std::string& userID, const std::string& algorithm,
                          const std::string& passphrase,
                          const std::vector<std::string>& extra) const
{
    std::vector<std::string> arguments = {"--passphrase", passphrase};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    arguments.insert(arguments.end(), {"--quick-gen-key", userID, algorithm, "default", "never"});
    const Outcome made = run(arguments);
    EXPECT_EQ(made.status, 0) << made.errors;
    const Outcome listed = run({"--with-colons", "--list-keys", userID});
    const size_t fpr = listed.output.find("\nfpr:");
    EXPECT_NE(fpr, std::string::npos) << listed.output;
    // The first fpr record is the primary key's. "fpr" and nine colons make 12 characters, so in
    // "fpr:::::::::ABCD:" the value starts at 12, the next colon is at 16, and 4 characters are
    // taken.
    const std::string rest = listed.output.substr(fpr + 1);
    // fpr:::::::::FINGERPRINT:
    return sTrimmed(rest.substr(12, rest.find(':', 12) - 12));
}

std::string Gpg::exportKey(const std::string& who, bool secret, const std::string& passphrase) const
{
    const Outcome outcome = run(
        {"--passphrase", passphrase, "--armor", secret ? "--export-secret-keys" : "--export", who});
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    return outcome.output;
}

std::string withUnprotectedAttribute(const std::string& enveloped, const std::string& text)
{
    // DER wants the shortest length: below 0x80 a single byte, otherwise a count byte and
    // big-endian digits. 300 is 0x012C, so the loop puts 2C and then 01 in front of it, giving 82
    // 01 2C after the tag.
    const auto header = [](unsigned char tag, size_t length) {
        std::string bytes(1, static_cast<char>(tag));
        if (length < 0x80)
            return bytes + static_cast<char>(length);
        std::string digits;
        for (; length > 0; length >>= 8)
            digits.insert(digits.begin(), static_cast<char>(length & 0xFF));
        return bytes + static_cast<char>(0x80 | digits.size()) + digits;
    };
    // The extent of the element at `at`: where its content starts and how long it is.
    const auto content = [&](size_t at) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(enveloped.data()) + at;
        const unsigned char* start = bytes;
        long length = 0;
        int tag = 0, kind = 0;
        EXPECT_NE(
            ASN1_get_object(&start, &length, &tag, &kind, static_cast<long>(enveloped.size() - at)),
            0x80);
        return std::pair<size_t, size_t>{at + (start - bytes), static_cast<size_t>(length)};
    };
    const auto [infoStart, infoLength] = content(0);
    const auto [typeStart, typeLength] = content(infoStart);
    const auto [wrapStart, wrapLength] = content(typeStart + typeLength);
    const auto [dataStart, dataLength] = content(wrapStart);
    // Attribute: the OID of a description, and a set of one UTF8String.
    const std::string oid("\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x09\x0D", 11);
    // The + 2 counts a tag and a one-byte length, so the text must be shorter than 128 bytes. Four
    // bytes of text give a set of length 6 around a string of length 4.
    const std::string values = header(0x31, text.size() + 2) + header(0x0C, text.size()) + text;
    const std::string attribute = header(0x30, oid.size() + values.size()) + oid + values;
    const std::string fields =
        enveloped.substr(dataStart, dataLength) + header(0xA1, attribute.size()) + attribute;
    // The new field lengthens every element around it, so the headers are rebuilt from the inside
    // out: the enveloped data, its explicit [0] wrapper, then the outer sequence with the type
    // copied unchanged.
    const std::string data = header(0x30, fields.size()) + fields;
    const std::string wrapped = header(0xA0, data.size()) + data;
    const std::string type = enveloped.substr(infoStart, typeStart + typeLength - infoStart);
    return header(0x30, type.size() + wrapped.size()) + type + wrapped;
}

} // namespace VYR::test
