// Opening encrypted session keys with the keys that the server holds for its MAKs.

#include "tests/server/Operations.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace VYR::test::keyserver {

namespace {

using Context = Owned<VYRContext, VYRFreeContext>;
using KeyDB = Owned<VYRKeyDB, VYRFreeKeyDB>;

/// What opening the packets gave: the session key and the key or subkey that opened it.
struct Opened {
    std::string sessionKey;
    std::string keyID;
};

int32_t sOnEvent(VYRContext*, VYREvent* event, void* userValue)
{
    auto& opened = *static_cast<std::optional<Opened>*>(userValue);
    if (event->type == kVYREventType_Passphrase && event->data.passphrase.attempt > 1)
        return kVYRError_DecryptionStopped;
    if (event->type != kVYREventType_Decryption)
        return kVYRError_NoErr;
    const VYRDecryptionEventData& data = event->data.decryption;
    Opened result{
        std::string(reinterpret_cast<const char*>(data.sessionKey), data.sessionKeyLength), {}};
    if (data.keyIDCount > 0) {
        char text[kVYRKeyIDStringSize] = {};
        if (VYRGetKeyIDString(&data.keyIDs[0], kVYRKeyIDForm_Full, text) == kVYRError_NoErr)
            result.keyID = text;
    }
    opened = std::move(result);
    return kVYRError_NoErr;
}

/// The session key of the packets, when the MAK's key with its secret parts opens them.
std::optional<Opened> sOpen(VYRContext* context, const StoredMAK& mak, const std::string& esks)
{
    KeyDB keys;
    if (VYRImport(context, out(keys),
                  VYROInputBuffer(context, mak.key.text.data(), mak.key.text.size()),
                  VYROInputFormat(context, kVYRFormat_OpenPGP),
                  VYROLastOption(context)) != kVYRError_NoErr)
        return std::nullopt;
    std::optional<Opened> opened;
    void* output = nullptr;
    size_t size = 0;
    VYRDecode(context, VYROInputBuffer(context, esks.data(), esks.size()),
              VYROAllocatedOutputBuffer(context, &output, static_cast<size_t>(-1), &size),
              VYROEventHandler(context, sOnEvent, &opened), VYROKeyDBRef(context, keys.get()),
              VYROAllowBareESKs(context, 1), VYROPassphrase(context, ""), VYROLastOption(context));
    VYRFreeData(output);
    return opened;
}

bool sNamedBy(const StoredMAK& mak, const std::vector<std::string>& hints)
{
    auto named = [&](const std::string& id) { return std::ranges::count(hints, id) > 0; };
    return named(mak.key.keyID) || std::ranges::any_of(mak.key.subkeyIDs, named);
}

} // namespace

/// Tries the MAKs that the key IDs name first, then every other MAK with secret parts: the IDs
/// are only hints, and the packets are really opened.
void serveDecodeESK(Call& call)
{
    const std::string esks = call.request.bytes("esks");
    const std::vector<std::string> hints = call.request.texts("keyid");
    std::vector<const StoredMAK*> candidates;
    for (const auto& mak : call.state.maks.all()) {
        if (!mak->key.text.empty() && call.state.keyMaker.holdsSecret(mak->key.text))
            candidates.push_back(mak.get());
    }
    std::stable_partition(candidates.begin(), candidates.end(),
                          [&](const StoredMAK* mak) { return sNamedBy(*mak, hints); });
    Context context;
    if (VYRNewContext(out(context)) != kVYRError_NoErr)
        throw std::runtime_error("no crypto context");
    for (const StoredMAK* mak : candidates) {
        if (const auto opened = sOpen(context.get(), *mak, esks)) {
            call.answer.bytes("session-key", opened->sessionKey);
            writeRecord(call.answer, "mak", *mak);
            call.answer.text("decryption-subkey-id", opened->keyID);
            return;
        }
    }
    throw xml::Fault(kVYRError_NoDecryptionKey, "No key of the server opens the session key");
}

} // namespace VYR::test::keyserver
