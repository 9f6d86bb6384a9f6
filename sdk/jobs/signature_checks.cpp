// The signature checks of a decode job.

#include "sdk/jobs/signature_checks.h"
#include "sdk/jobs/message_shape.h"
#include "sdk/jobs/signature_packets.h"

#include <algorithm>

namespace VYR::sdk {

namespace {

/// Whether a key or subkey may make signatures over data, as its binding says. A subkey bound
/// for other uses needs no back signature, so its binding proves nothing of who holds it.
bool sMaySign(const KeyInfo& info)
{
    return (info.usage & kVYRKeyUsage_SignMessages) != 0;
}

/// Whether a key or subkey has expired by now, or had not been made or had expired when a
/// signature was made.
bool sExpired(const KeyInfo& info, uint32_t signatureMade)
{
    const uint64_t end = uint64_t{info.creation} + info.expiration;
    return expiredAt(info, secondsNow()) || (info.expiration && signatureMade > end) ||
           signatureMade < info.creation;
}

/// Clear-signed text says which hashes sign it; a signature by another hash conflicts with it and
/// is not checked, so it names no key.
void sSetAsideUndeclared(RunOutcome& outcome, const std::vector<uint32_t>& declared)
{
    for (SignatureOutcome& signature : outcome.signatures)
        if (std::ranges::find(declared, signature.hash) == declared.end()) {
            signature.status = RNP_ERROR_BAD_FORMAT;
            signature.checkedBy.clear();
        }
}

} // namespace

void SignatureChecks::openSigned(const Section& section)
{
    session_.analyze(kVYRSectionType_Signed);
    // Packets that are not one message, such as literal data with more after it, are damaged.
    const MessageShape shape = shapeOf(section.packetBytes(), session_.sectionLimit());
    if (!shape.oneMessage) {
        session_.closedFor(Closed::Damaged);
        return;
    }
    const auto forRnp = packetsForRnp(section.packetBytes(), shape, session_.sectionLimit());
    const std::span<const uint8_t> packets = forRnp ? *forRnp : section.packetBytes();
    // The store of each run is the session's at the time, which the handler's keys may change.
    auto run = [&] {
        return runOpenPGP(session_.store(), packets, {}, std::nullopt, session_.sectionLimit(),
                          session_.nestedKeyPassphrase());
    };
    RunOutcome outcome = run();
    session_.noteRun(outcome);
    if (!outcome.opened) {
        session_.closedFor(Closed::Damaged);
        return;
    }
    session_.output(std::move(outcome.output), outcome.fileName, false);
    report(section, outcome, run);
    session_.opened = session_.opened || !outcome.signatures.empty();
}

void SignatureChecks::checkDetached(const Section& section)
{
    session_.analyze(kVYRSectionType_DetachedSignature);
    if (!session_.signedData()) {
        session_.emit(kVYREventType_DetachedSignature);
        if (!session_.signedData())
            return;
    }
    verify(section, *session_.signedData());
}

void SignatureChecks::verify(const Section& section, std::span<const uint8_t> data)
{
    session_.store();
    auto run = [&] {
        RunOutcome outcome = checkSignatures(section.packetBytes(), data);
        if (section.declaredHashes)
            sSetAsideUndeclared(outcome, *section.declaredHashes);
        return outcome;
    };
    RunOutcome outcome = run();
    if (outcome.signatures.empty()) {
        session_.closedFor(Closed::Damaged);
        return;
    }
    report(section, outcome, run);
    session_.opened = true;
}

/// Checks signatures over data. When no key of the job could have made any of them, they are
/// read instead, which reports the same and spares RNP a complaint about the missing keys.
RunOutcome SignatureChecks::checkSignatures(std::span<const uint8_t> packets,
                                            std::span<const uint8_t> data)
{
    if (auto read = readSignatures(packets);
        read && std::ranges::none_of(*read, [&](const SignatureOutcome& signature) {
            return session_.anyHas(signature.signer);
        }))
        return RunOutcome{.result = RNP_ERROR_KEY_NOT_FOUND, .signatures = std::move(*read)};
    return runOpenPGP(session_.store(), packets, {}, data, session_.sectionLimit());
}

void SignatureChecks::report(const Section& section, const RunOutcome& outcome,
                             const std::function<RunOutcome()>& rerun)
{
    for (size_t i = 0; i < outcome.signatures.size(); ++i) {
        SignatureOutcome signature = outcome.signatures[i];
        for (bool again = true; again;) {
            again = false;
            const size_t databases = session_.databases().size();
            VYRKeyDBObj* signer = signerOf(signature);
            signatureEvent(section, signature, signer);
            if (!signer && session_.databases().size() > databases) {
                session_.store();
                const RunOutcome repeated = rerun();
                if (i < repeated.signatures.size())
                    signature = repeated.signatures[i];
                signatureEvent(section, signature, signerOf(signature));
            }
        }
    }
}

/// The key that checked a signature, as the job's databases hold it; null when no key could be
/// had. A signature is never put down to a key that its fields name but that did not check it.
VYRKeyDBObj* SignatureChecks::signerOf(const SignatureOutcome& signature) const
{
    // One subkey may be bound to several keys; the binding that lets it sign is the one meant. A
    // key that claims the subkey without the right to is none of its keys, whatever checked it.
    std::vector<VYRKeyDBObj*> found = session_.withFingerprint(signature.checkedBy);
    std::erase_if(found, [](const VYRKeyDBObj* object) { return isUnboundSubkey(*object); });
    const auto maySign = std::ranges::find_if(found, [](const VYRKeyDBObj* object) {
        const KeyInfo* info = object->info();
        return info && sMaySign(*info);
    });
    return maySign != found.end() ? *maySign : found.empty() ? nullptr : found.front();
}

void SignatureChecks::signatureEvent(const Section& section, const SignatureOutcome& signature,
                                     VYRKeyDBObj* signer)
{
    VYREvent event{.type = kVYREventType_Signature};
    VYRSignatureEventData& data = event.data.signature;
    data.signingKeyID = signature.signer;
    data.signingKey = signer;
    // A signature speaks for the whole key: its primary key and the subkey that made it.
    const KeyInfo* info = signer ? signer->info() : nullptr;
    const KeyInfo* primary = signer ? signer->key->info() : nullptr;
    const auto either = [&](auto test) {
        return (info && test(*info)) || (primary && test(*primary));
    };
    data.checked = signer && wasChecked(signature.status);
    data.verified = signer && signature.status == RNP_SUCCESS && info && sMaySign(*info);
    data.keyRevoked = either([](const KeyInfo& key) { return key.revoked; });
    data.keyExpired = either([&](const KeyInfo& key) { return sExpired(key, signature.created); });
    data.keyDisabled = 0;
    const bool valid = signer && !data.keyRevoked && !data.keyExpired;
    data.keyMeetsValidityThreshold = valid;
    data.keyValidity = valid ? kVYRValidity_Complete : kVYRValidity_Unknown;
    data.creationTime = signature.created;
    data.expirationPeriod = signature.expires;
    data.hashAlgorithm = static_cast<VYRHashAlgorithm_>(signature.hash);
    data.charset = section.charset.empty() ? nullptr : section.charset.c_str();
    session_.emit(event);
}

} // namespace VYR::sdk
