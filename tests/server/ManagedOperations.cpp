// MAKs and MSDs: made, imported, changed, removed, searched; and the certificate operations.

#include "tests/server/Consumers.h"
#include "tests/server/Managed.h"
#include "tests/server/Operations.h"
#include "tests/server/Search.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <string_view>

namespace VYR::test::keyserver {

namespace {

/// The key that CreateMAK makes: quick to make, and of every use.
constexpr uint32_t kCreatedKeyKind = kVYRKeyGen_Curve25519;

// PEM has two headings for the same kind of request, and the OpenSSL reader in
// KeyMaker::examineRequest takes either, so both are looked for.
constexpr std::string_view kRequestBegin = "-----BEGIN CERTIFICATE REQUEST-----";
constexpr std::string_view kNewRequestBegin = "-----BEGIN NEW CERTIFICATE REQUEST-----";

// Each name serves twice: as the element of the answer and as the word looked for in the enabled
// settings. The order here is the order in the answer, and an enabled word missing from this list
// is not told.
constexpr auto kSettingFlags = std::to_array<std::string_view>({
    "basic-constraint",
    "distribution-point",
    "subject-key-identifier",
    "authority-key-identifier",
    "derive-key-usage-extension-value",
    "set-non-repudiation-key-usage",
    "digitalsignature",
    "nonrepudiation",
    "keyencipherment",
    "dataencipherment",
    "keyagreement",
    "encipheronly",
    "decipheronly",
    "tls-www-server-authentication",
    "tls-www-client-authentication",
    "email-protection",
});

// Decides which reader an imported text goes to. Only leading white space is skipped, so
// "\n-----BEGIN CERTIFICATE REQUEST-----" counts as a request, but one with other text before its
// heading is read as a key.
bool sIsRequest(const std::string& text)
{
    const auto start = text.find_first_not_of(" \t\r\n");
    // Without this return, a blank or empty text would make substr throw for a start past the end.
    if (start == std::string::npos)
        return false;
    const std::string_view rest = std::string_view(text).substr(start);
    return rest.starts_with(kRequestBegin) || rest.starts_with(kNewRequestBegin);
}

std::string sUserID(const std::string& name)
{
    return name.empty() ? std::string("MAK") : name;
}

// Returns the object inside the store, not a copy, so a caller can still complete it before it is
// written to the answer. The key is made by the caller first, so nothing is added if that throws.
StoredMAK& sAdd(Call& call, const std::string& name, KeyFacts key)
{
    StoredMAK mak;
    mak.uuid = State::newUuid();
    mak.name = name;
    mak.key = std::move(key);
    mak.created = std::time(nullptr);
    return call.state.maks.add(std::move(mak));
}

// A record without such elements gives an empty list, which on saving clears the stored requests.
std::vector<StoredCertificateRequest> sRequests(const xml::Element& record)
{
    std::vector<StoredCertificateRequest> requests;
    for (const auto& request : record.children("certificate-request"))
        requests.push_back({request.text("request"), request.text("certificate")});
    return requests;
}

/// A new MSD of the request's name under the request's MAK, without data.
StoredMSD sNewMSD(const Call& call)
{
    StoredMSD msd;
    msd.uuid = State::newUuid();
    msd.name = call.request.text("name");
    msd.parentMakUuid = call.state.maks.at(call.request.text("mak-uuid")).uuid;
    return msd;
}

} // namespace

// Gives the values a search can compare for one keyword. Subkey IDs and user IDs may be several or
// none; the other known keywords give exactly one, and an unknown keyword gives none.
std::vector<std::string> StoredMAK::values(std::string_view keyword) const
{
    if (keyword == "NAME")
        return {name};
    if (keyword == "UUID")
        return {uuid};
    if (keyword == "KEY_MODE")
        return {key.mode};
    if (keyword == "KEY_ID")
        return {key.keyID};
    if (keyword == "SUBKEY_ID")
        return key.subkeyIDs;
    if (keyword == "USER_ID")
        return key.userIDs;
    // Keys the server holds are neither expired nor revoked.
    if (keyword == "KEY_EXPIRED" || keyword == "KEY_REVOKED")
        return {"FALSE"};
    return {};
}

void StoredMAK::write(xml::Writer& record) const
{
    record.text("uuid", uuid);
    record.text("name", name);
    record.text("key-mode", key.mode);
    record.text("keyid", key.keyID);
    record.texts("subkeyid", key.subkeyIDs);
    // The mode alone decides here, and a save can change it. A MAK switched to CKM is told by its
    // public text although the stored text may still hold secrets, and switching back makes the
    // full text appear again.
    record.text("keyblock", key.mode == "CKM" ? key.publicText : key.text);
    record.text("location", "local");
    record.time("created", created);
    for (const auto& request : requests) {
        record.record("certificate-request", [&](xml::Writer& child) {
            child.text("request", request.request);
            child.text("certificate", request.certificate);
        });
    }
    writeAttributes(record, attributes);
}

std::vector<std::string> StoredMSD::values(std::string_view keyword) const
{
    if (keyword == "NAME")
        return {name};
    if (keyword == "UUID")
        return {uuid};
    if (keyword == "PARENT_MAK_UUID")
        return {parentMakUuid};
    // The size is the one stored beside the data as its unencrypted size, not the length of the
    // stored bytes, which can differ when the data is encrypted.
    if (keyword == "DATA_SIZE")
        return {std::to_string(bytes.plainSize)};
    return {};
}

void StoredMSD::write(xml::Writer& record) const
{
    record.text("uuid", uuid);
    record.text("name", name);
    record.text("mime-type", mimeType);
    record.text("parent-mak-uuid", parentMakUuid);
    record.bytes("data", bytes.data);
    record.integer("unencrypted-size", bytes.plainSize);
    record.boolean("encrypted-to-mak", bytes.encrypted);
    writeAttributes(record, attributes);
}

void serveCreateMAK(Call& call)
{
    const auto name = call.request.text("name");
    // The bit count is 0, as this kind names its curve and leaves no size to choose.
    writeRecord(call.answer, "mak",
                sAdd(call, name, call.state.keyMaker.generate(sUserID(name), kCreatedKeyKind, 0)));
}

void serveCreateMAKCustom(Call& call)
{
    const auto name = call.request.text("name");
    const auto size = call.request.integer("size");
    // Refused before the cast to an unsigned type below, where -1 would become 4294967295 bits.
    if (size < 0)
        throw xml::Fault(kKeyServerFault_BadRequest, "No such size");
    // Only the exact word "DSA" selects DSA; any other algorithm text, an empty one included,
    // makes an RSA key.
    const auto kind =
        call.request.text("algorithm") == "DSA" ? kVYRKeyGen_DSAElGamal : kVYRKeyGen_RSA;
    writeRecord(
        call.answer, "mak",
        sAdd(call, name,
             call.state.keyMaker.generate(sUserID(name), kind, static_cast<uint32_t>(size))));
}

/// A key text becomes a MAK of the mode its key asks for; a certificate request a MAK of the
/// request's key that holds the request, pending.
void serveImportMAK(Call& call)
{
    const auto keyblock = call.request.text("keyblock");
    const bool isRequest = sIsRequest(keyblock);
    // This has to stay a reference: the request added below must reach the stored MAK, and not a
    // copy. A text that cannot be read throws before anything is stored.
    auto& mak = sAdd(call, call.request.text("name"),
                     isRequest ? call.state.keyMaker.examineRequest(keyblock)
                               : call.state.keyMaker.examine(keyblock));
    // Added before the record is written, so the answer already shows it. The empty certificate is
    // what marks it as pending.
    if (isRequest)
        mak.requests.push_back({keyblock, ""});
    writeRecord(call.answer, "mak", mak);
}

/// Replaces what the record tells; texts sent empty keep what is stored, and so the stored key,
/// with its secret parts, stays unless a key text comes.
void serveSaveMAKChanges(Call& call)
{
    const auto record = call.request.child("mak");
    if (!record)
        throw xml::Fault(kKeyServerFault_BadRequest, "No MAK");
    auto& mak = call.state.maks.at(record->text("uuid"));
    if (auto name = record->text("name"); !name.empty())
        mak.name = std::move(name);
    if (const auto keyblock = record->text("keyblock"); !keyblock.empty()) {
        auto key = call.state.keyMaker.examine(keyblock);
        // The key ID ties the new text to the same key, so a save can add or drop parts of a key
        // but not swap it for a different one.
        if (key.keyID != mak.key.keyID)
            throw xml::Fault(kKeyServerFault_BadRequest, "Another key");
        mak.key = std::move(key);
    }
    // Comes after the key is replaced, because examine brings a mode of its own. If the new text
    // is classed as SKM and the record says CKM, the MAK ends as CKM.
    if (auto mode = record->text("key-mode"); !mode.empty())
        mak.key.mode = std::move(mode);
    // Unlike the texts above, the requests and attributes are replaced whole, so a record that
    // leaves them out empties them.
    mak.requests = sRequests(*record);
    mak.attributes = readAttributes(*record);
}

void serveRemoveMAK(Call& call)
{
    call.state.maks.remove(call.request.text("uuid"));
}

void serveMAKSearch(Call& call)
{
    // With 25 matches, a page size of 10 and page number 2, the answer tells 25 as the count and
    // then holds the records from index 20 to 24.
    serveSearchOf(call, call.state.maks, "mak");
}

void serveCreateMSD(Call& call)
{
    writeRecord(call.answer, "msd", call.state.msds.add(sNewMSD(call)));
}

void serveImportMSD(Call& call)
{
    StoredMSD msd = sNewMSD(call);
    // Data, flag and size are kept as the client sent them: nothing is decrypted and the size is
    // not compared with the data.
    msd.bytes = {call.request.bytes("data"), call.request.boolean("encrypted-to-mak"),
                 call.request.integer("unencrypted-size")};
    writeRecord(call.answer, "msd", call.state.msds.add(std::move(msd)));
}

/// The data always comes whole; the texts sent empty keep what is stored.
void serveSaveMSDChanges(Call& call)
{
    const auto record = call.request.child("msd");
    if (!record)
        throw xml::Fault(kKeyServerFault_BadRequest, "No MSD");
    auto& msd = call.state.msds.at(record->text("uuid"));
    // The pairs hold pointers, since the braced list is copied and plain strings in it would leave
    // the MSD unchanged. An empty name with the mime type "text/plain" changes only the mime type.
    for (auto [field, element] :
         {std::pair{&msd.name, "name"}, std::pair{&msd.mimeType, "mime-type"},
          std::pair{&msd.parentMakUuid, "parent-mak-uuid"}}) {
        if (auto text = record->text(element); !text.empty())
            *field = std::move(text);
    }
    msd.bytes = {record->bytes("data"), record->boolean("encrypted-to-mak"),
                 record->integer("unencrypted-size")};
    msd.attributes = readAttributes(*record);
}

void serveRemoveMSD(Call& call)
{
    call.state.msds.remove(call.request.text("uuid"));
}

void serveMSDSearch(Call& call)
{
    serveSearchOf(call, call.state.msds, "msd");
}

void serveGetCertificateSettings(Call& call)
{
    const auto& settings = call.state.certificateSettings;
    call.answer.text("common-name", settings.commonName);
    call.answer.text("country", settings.country);
    call.answer.text("state-province", settings.stateProvince);
    call.answer.text("locality", settings.locality);
    call.answer.text("organization", settings.organization);
    call.answer.texts("organization-unit", settings.organizationUnits);
    // Each flag is told, true or false, so a setting that is off still appears in the answer.
    for (const auto flag : kSettingFlags)
        call.answer.boolean(flag,
                            std::ranges::find(settings.enabled, flag) != settings.enabled.end());
}

/// A check needs the public parts only: a key text with secrets is refused. A key that the
/// server can read is valid, and trusted when it carries a certificate.
void serveVerifyCertificate(Call& call)
{
    const auto keyblock = call.request.text("keyblock");
    // Tested before the text is parsed, so a text with a private key heading is refused even if it
    // could not be read as a key.
    if (call.state.keyMaker.holdsSecret(keyblock))
        throw xml::Fault(kKeyServerFault_BadRequest, "A secret key to verify");
    // Called only for its throw: the facts are dropped, and the answer below is reached only when
    // a key could be read.
    call.state.keyMaker.examine(keyblock);
    call.answer.text("entry", "valid");
}

} // namespace VYR::test::keyserver
