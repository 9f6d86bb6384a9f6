// The decryption of a decode job's encrypted sections.

#include "sdk/jobs/section_decryption.h"
#include "common/owned.h"
#include "sdk/base/failure.h"
#include "sdk/jobs/message_shape.h"
#include "sdk/jobs/openpgp_run.h"
#include "sdk/jobs/openssl_container.h"
#include "sdk/jobs/session_keys.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace VYR::sdk {

namespace {

// A handler that keeps adding secrets that fail is asked no more than this for one section.
constexpr uint32_t kMaxPassphraseEvents = 64;
// The passphrase packets of a section that are tried; those after them are not.
constexpr uint32_t kMaxPassphrasePackets = 16;

struct SessionKeyPacket {
    uint8_t tag;
    std::span<const uint8_t> body;
    VYRKeyID keyID{};
};

struct SessionKeyPackets {
    std::vector<SessionKeyPacket> packets;
    std::vector<VYRKeyID> keyIDs;
    uint32_t passphrasePackets = 0;
    std::vector<uint8_t> bytes;         ///< the session-key packets as they stand
    std::span<const uint8_t> encrypted; ///< the packets after them
    std::vector<uint8_t> firstHead;     ///< the first octets of the body of the first of them
    uint8_t firstTag = 0;
};

struct Candidate {
    Secret sessionKey;
    std::optional<VYRKeyID> key;   ///< the key whose packet held it
    VYRKeyDBObj* holder = nullptr; ///< the copy of that key whose secret opened the packet
};

struct Candidates {
    std::vector<Candidate> found;
    Closed why = Closed::NoKey; ///< when none opens
};

/// What the attempts at a section tried already: the passphrases that went through its
/// passphrase packets, the public-key packets that a key opened or refused, and the session keys
/// that were run over its data.
struct Tried {
    size_t passphrases = 0;
    std::vector<bool> packetsDone;
    std::vector<Secret> sessionKeys;

    /// Whether a session key is new to the section, which then counts it as tried.
    bool firstRun(const Secret& sessionKey)
    {
        if (std::ranges::find(sessionKeys, sessionKey) != sessionKeys.end())
            return false;
        sessionKeys.push_back(sessionKey);
        return true;
    }
};

struct Attempt {
    RunOutcome outcome;
    Closed why = Closed::No;
    Secret sessionKey;
    VYRKeyDBObj* holder = nullptr;
};

SessionKeyPackets sSessionKeyPackets(std::span<const uint8_t> data)
{
    // Enough of the encrypted data for the check of its prefix: the version, a block and two.
    constexpr size_t kHeadSize = 1 + 16 + 2;
    constexpr size_t kKeyIDOffset = 1;
    constexpr size_t kKeyIDSize = 8;
    SessionKeyPackets keys;
    size_t dataBegin = data.size(), dataEnd = data.size();
    forEachPacket(data, [&](const Packet& packet) {
        const auto body = data.subspan(packet.bodyBegin, packet.end - packet.bodyBegin);
        if (packet.tag == kPublicKeyEncryptedSessionKey &&
            body.size() > kKeyIDOffset + kKeyIDSize) {
            const VYRKeyID id = keyIDOf(body.subspan(kKeyIDOffset, kKeyIDSize));
            keys.keyIDs.push_back(id);
            keys.packets.push_back({packet.tag, body, id});
        } else if (packet.tag == kSymmetricKeyEncryptedSessionKey) {
            ++keys.passphrasePackets;
            keys.packets.push_back({packet.tag, body});
        } else {
            // Markers, and session-key packets too short to name a key, are passed over; the
            // data is the packet after the keys.
            if (packet.tag != kMarker && packet.tag != kPublicKeyEncryptedSessionKey &&
                packet.begin < dataBegin) {
                dataBegin = packet.begin;
                dataEnd = packet.end;
                keys.firstTag = packet.tag;
                keys.firstHead = bodyHead(data, packet, kHeadSize);
            }
            return true;
        }
        keys.bytes.insert(keys.bytes.end(), data.begin() + packet.begin, data.begin() + packet.end);
        return true;
    });
    keys.encrypted = data.subspan(dataBegin, dataEnd - dataBegin);
    return keys;
}

bool sIsEncryptedData(uint8_t tag)
{
    return tag == kSymmetricallyEncryptedData || tag == kIntegrityProtectedData ||
           tag == kAeadEncryptedData;
}

/// The session keys that the job's keys, passphrases and given session keys open. Each passphrase
/// goes through the first passphrase packets once a section, so that a message of many costly
/// packets is opened at the cost of a few; each public-key packet is opened once, and a copy of
/// one not at all.
Candidates sSessionKeys(DecodeSession& session, const SessionKeyPackets& keys, Tried& tried)
{
    KeyStore& store = session.store();
    const OptionArguments& options = session.job().options;
    Candidates candidates;
    for (const Option& option : options.all())
        if (option.kind == OptionKind::SessionKey && wellFormedSessionKey(option.secret))
            candidates.found.push_back({option.secret, std::nullopt});
    const std::vector<Secret> secrets = options.passphrases();
    const size_t untried = std::exchange(tried.passphrases, secrets.size());
    tried.packetsDone.resize(keys.packets.size());
    bool locked = false, rejected = false, triedPassphrase = false;
    uint32_t passphrasePackets = 0;
    std::unordered_set<std::string_view> bodies;
    for (size_t index = 0; index < keys.packets.size(); ++index) {
        const SessionKeyPacket& packet = keys.packets[index];
        if (packet.tag == kSymmetricKeyEncryptedSessionKey) {
            if (++passphrasePackets > kMaxPassphrasePackets)
                continue;
            for (size_t i = 0; i < secrets.size(); ++i) {
                if (secrets[i].empty())
                    continue;
                triedPassphrase = true;
                if (i < untried)
                    continue;
                session.chargeKeyWork();
                if (auto key = openPassphrasePacket(packet.body, secrets[i]))
                    candidates.found.push_back({std::move(*key), std::nullopt});
            }
            continue;
        }
        const std::string_view body(reinterpret_cast<const char*>(packet.body.data()),
                                    packet.body.size());
        if (tried.packetsDone[index] || !bodies.insert(body).second)
            continue;
        // Another key may claim the subkey with a secret that opens nothing, a stub or one under
        // a passphrase of its own: each copy with a secret is tried until one opens the packet.
        const std::vector<VYRKeyDBObj*> copies = session.secretCopies(packet.keyID);
        if (copies.empty())
            continue;
        bool allRead = true, opened = false;
        for (VYRKeyDBObj* key : copies) {
            store.add(*key);
            const rnp::KeyHandle handle = store.handle(*key);
            const SecretNumbers* numbers = session.openedNumbers(*key, handle.get(), secrets);
            if (!numbers) {
                allRead = false;
                continue;
            }
            session.chargeKeyWork();
            if (auto sessionKey = openPublicKeyPacket(packet.body, *numbers, key->fingerprint)) {
                candidates.found.push_back({std::move(*sessionKey), packet.keyID, key});
                opened = true;
                break;
            }
        }
        tried.packetsDone[index] = opened || allRead;
        locked = locked || (!opened && !allRead);
        rejected = rejected || (!opened && allRead);
    }
    candidates.why = rejected                    ? Closed::Damaged
                     : locked || triedPassphrase ? Closed::BadPassphrase
                                                 : Closed::NoKey;
    return candidates;
}

/// Tells the handler whom the session keys are for.
void sRecipients(DecodeSession& session, const SessionKeyPackets& keys)
{
    const std::vector<VYRKeyDB*>& dbs = session.databases();
    // The set, and the reference to its database that it holds, go however the event ends.
    Owned<VYRKeySet, VYRFreeKeySet> set;
    if (!dbs.empty()) {
        auto made = std::make_unique<VYRKeySet>(VYRKeySet{dbs.front(), false, {}});
        ++dbs.front()->references;
        set.reset(made.release());
        for (const VYRKeyID& id : keys.keyIDs)
            if (VYRKeyDBObj* found = session.find(id))
                set->members.push_back(found);
    }
    VYREvent event{.type = kVYREventType_Recipients};
    event.data.recipients = {set.get(), keys.passphrasePackets,
                             static_cast<uint32_t>(keys.keyIDs.size()), keys.keyIDs.data()};
    const int32_t result = sendEvent(session.job(), event);
    set.reset();
    DecodeSession::check(result);
}

/// The outcome of literal data that stood alone in a container, moved to the front of the
/// packets that held it. Nothing of it was decompressed, so only the caller's limit holds it.
RunOutcome sLiteralOutcome(OutputBytes&& packets, LiteralData&& literal, size_t outputLimit)
{
    RunOutcome outcome{.result = RNP_SUCCESS};
    if (literal.size > outputLimit)
        fail(kVYRError_BufferTooSmall);
    const std::span<const uint8_t> inner = packets.bytes();
    packets.keepOnly([&](const auto& keep) { forEachDataChunk(inner, literal, keep); });
    outcome.output = std::move(packets);
    outcome.opened = true;
    outcome.fileName = std::move(literal.fileName);
    return outcome;
}

/// Refuses, before it is deciphered, a container whose packets are one literal packet of a
/// definite length with more data than the section may open.
void sRefuseLiteralPastLimit(std::span<const uint8_t> head, size_t size, size_t limit)
{
    constexpr uint8_t kNewLiteral = 0xC0 | kLiteralData;
    constexpr size_t kFixedHead = 2, kDateSize = 4;
    if (size <= limit || head.size() < 8)
        return;
    size_t headerSize = 0, length = 0;
    if (head[0] == kNewLiteral && head[1] < 192) {
        headerSize = 2, length = head[1];
    } else if (head[0] == kNewLiteral && head[1] < 224) {
        headerSize = 3, length = ((head[1] - 192) << 8) + head[2] + 192;
    } else if (head[0] == kNewLiteral && head[1] == 255) {
        headerSize = 6;
        length = size_t{head[2]} << 24 | size_t{head[3]} << 16 | size_t{head[4]} << 8 | head[5];
    } else if ((head[0] & 0xC0) == 0x80 && ((head[0] >> 2) & 0x0F) == kLiteralData &&
               (head[0] & 0x03) != 3) {
        headerSize = 1 + (size_t{1} << (head[0] & 0x03));
        for (size_t i = 1; i < headerSize; ++i)
            length = length << 8 | head[i];
    } else {
        return; // partial, or other packets
    }
    if (headerSize + length != size || head.size() < headerSize + kFixedHead)
        return;
    const size_t dataHead = kFixedHead + head[headerSize + 1] + kDateSize;
    if (length > dataHead && length - dataHead > limit)
        fail(kVYRError_BufferTooSmall);
}

/// Opens data that is one integrity-protected container under an AES session key with OpenSSL;
/// what it holds goes through RNP, unless it is nothing but literal data. None for data that RNP
/// alone opens.
std::optional<RunOutcome> sOpenWithOpenSSL(DecodeSession& session, const SessionKeyPackets& keys,
                                           const Secret& sessionKey)
{
    const auto packet = onlyPacket(keys.encrypted);
    if (!packet || packet->tag != kIntegrityProtectedData)
        return std::nullopt;
    auto container =
        openWithOpenSSL(sessionKey, keys.encrypted, *packet, [&](auto head, size_t size) {
            sRefuseLiteralPastLimit(head, size, session.sectionLimit());
        });
    if (!container)
        return std::nullopt;
    RunOutcome outcome{.result = RNP_ERROR_DECRYPT_FAILED};
    // Packets that are not one message, such as literal data with more after it, are damaged.
    const std::span<const uint8_t> inner = container->packets.bytes();
    const MessageShape shape =
        container->intact ? shapeOf(inner, session.sectionLimit()) : MessageShape{};
    if (shape.oneMessage) {
        if (auto literal = soleLiteralData(inner)) {
            outcome = sLiteralOutcome(std::move(container->packets), std::move(*literal),
                                      session.sectionLimit());
        } else {
            const auto forRnp = packetsForRnp(inner, shape, session.sectionLimit());
            outcome = runOpenPGP(session.store(), forRnp ? *forRnp : inner, {}, std::nullopt,
                                 session.sectionLimit(), session.nestedKeyPassphrase());
        }
    }
    outcome.cipher = sessionKey[0];
    return outcome;
}

/// Opens the data with a session key: with OpenSSL where it can, or else through RNP, where the
/// key goes in under a passphrase of this run only.
RunOutcome sRunWith(DecodeSession& session, const SessionKeyPackets& keys, const Secret& sessionKey)
{
    if (auto opened = sOpenWithOpenSSL(session, keys, sessionKey))
        return std::move(*opened);
    const Secret passphrase = throwAwayPassphrase();
    const std::vector<uint8_t> head = passphrasePacket(sessionKey, passphrase);
    return runOpenPGP(session.store(), {head, keys.encrypted}, {passphrase}, std::nullopt,
                      session.sectionLimit(), session.nestedKeyPassphrase());
}

/// Why data stayed closed to a session key that reached RNP. A key out of a public-key packet
/// passed its checksum, and one that passed the prefix check is right: the data is damaged then.
/// Where RNP alone checked the key, it finds that the run's passphrase opens nothing for a wrong
/// one.
Closed sWhyNotOpened(const Candidate& candidate, KeyFit fit, const RunOutcome& outcome)
{
    const bool wrongKey =
        outcome.result == RNP_ERROR_BAD_PASSWORD || outcome.result == RNP_ERROR_NO_SUITABLE_KEY;
    if (outcome.tooLarge || candidate.key || fit == KeyFit::Right || !wrongKey)
        return Closed::Damaged;
    return Closed::BadPassphrase;
}

/// Opens the data with the first session key that the job's secrets give.
Attempt sAttemptDecrypt(DecodeSession& session, const SessionKeyPackets& keys, Tried& tried)
{
    Candidates candidates = sSessionKeys(session, keys, tried);
    Attempt attempt{.why = candidates.why};
    for (Candidate& candidate : candidates.found) {
        if (!tried.firstRun(candidate.sessionKey))
            continue;
        const KeyFit fit = sessionKeyFit(candidate.sessionKey, keys.firstHead, keys.firstTag);
        if (fit == KeyFit::Wrong) {
            attempt.why =
                std::max(attempt.why, candidate.key ? Closed::Damaged : Closed::BadPassphrase);
            continue;
        }
        attempt.outcome = sRunWith(session, keys, candidate.sessionKey);
        session.noteRun(attempt.outcome);
        if (attempt.outcome.opened) {
            attempt.outcome.usedKey = candidate.key;
            attempt.holder = candidate.holder;
            attempt.sessionKey = std::move(candidate.sessionKey);
            return attempt;
        }
        attempt.why = std::max(attempt.why, sWhyNotOpened(candidate, fit, attempt.outcome));
        // A key that the data's prefix or a key's packet vouched for opened nothing: the data
        // is damaged, and no other key can open it.
        if (attempt.why == Closed::Damaged)
            break;
    }
    return attempt;
}

/// Sends the passphrase event of an attempt; whether the handler added a secret.
bool sAskForSecrets(DecodeSession& session, const SessionKeyPackets& keys, uint32_t attempt)
{
    const size_t before = session.secretsAdded();
    VYREvent event{.type = kVYREventType_Passphrase};
    event.data.passphrase = {keys.bytes.data(), keys.bytes.size(), attempt};
    session.emit(event);
    return session.secretsAdded() != before;
}

/// Reports an opened section: its decryption, its output and its signatures.
void sOpened(DecodeSession& session, SignatureChecks& signatures, const Section& section,
             Attempt& attempt, const SessionKeyPackets& keys)
{
    RunOutcome& outcome = attempt.outcome;
    VYREvent event{.type = kVYREventType_Decryption};
    std::vector<VYRKeyID> used;
    VYRKeyDBObj* key = nullptr;
    if (outcome.usedKey) {
        used.push_back(*outcome.usedKey);
        key = attempt.holder ? attempt.holder : session.find(*outcome.usedKey);
    }
    event.data.decryption = {static_cast<VYRCipherAlgorithm_>(outcome.cipher),
                             key,
                             static_cast<uint32_t>(used.size()),
                             used.data(),
                             attempt.sessionKey.data(),
                             attempt.sessionKey.size(),
                             section.charset.empty() ? nullptr : section.charset.c_str()};
    session.emit(event);
    session.opened = true;
    session.output(std::move(outcome.output), outcome.fileName, false);
    signatures.report(section, outcome,
                      [&] { return sRunWith(session, keys, attempt.sessionKey); });
}

} // namespace

void SectionDecryption::decrypt(const Section& section)
{
    session_.analyze(kVYRSectionType_Encrypted);
    const SessionKeyPackets keys = sSessionKeyPackets(section.packetBytes());
    // Only encrypted data after its session keys makes the message; anything after it is damage.
    if (!sIsEncryptedData(keys.firstTag) ||
        !shapeOf(section.packetBytes(), session_.sectionLimit()).oneMessage) {
        session_.closedFor(Closed::Damaged);
        session_.emit(kVYREventType_NotDecrypted);
        return;
    }
    sRecipients(session_, keys);
    Tried secrets;
    for (uint32_t attempt = 1; attempt <= kMaxPassphraseEvents; ++attempt) {
        Attempt tried = sAttemptDecrypt(session_, keys, secrets);
        if (tried.outcome.opened) {
            sOpened(session_, signatures_, section, tried, keys);
            return;
        }
        if (tried.why == Closed::Damaged) {
            session_.closedFor(Closed::Damaged);
            break;
        }
        if (!sAskForSecrets(session_, keys, attempt)) {
            session_.closedFor(tried.why);
            break;
        }
    }
    session_.emit(kVYREventType_NotDecrypted);
}

int32_t SectionDecryption::openBareSessionKeys()
{
    const SessionKeyPackets keys = sSessionKeyPackets(session_.input());
    sRecipients(session_, keys);
    const bool anySecret = std::ranges::any_of(keys.keyIDs, [&](const VYRKeyID& id) {
        const VYRKeyDBObj* key = session_.find(id);
        return key && key->info() && key->info()->hasSecret;
    });
    if (!anySecret && keys.passphrasePackets == 0)
        return kVYRError_NoDecryptionKey;
    Tried secrets;
    for (uint32_t attempt = 1; attempt <= kMaxPassphraseEvents; ++attempt) {
        Candidates candidates = sSessionKeys(session_, keys, secrets);
        if (!candidates.found.empty()) {
            Candidate& opened = candidates.found.front();
            std::vector<VYRKeyID> used;
            if (opened.key)
                used.push_back(*opened.key);
            VYREvent event{.type = kVYREventType_Decryption};
            event.data.decryption = {static_cast<VYRCipherAlgorithm_>(opened.sessionKey[0]),
                                     opened.holder ? opened.holder
                                     : opened.key  ? session_.find(*opened.key)
                                                   : nullptr,
                                     static_cast<uint32_t>(used.size()),
                                     used.data(),
                                     opened.sessionKey.data(),
                                     opened.sessionKey.size(),
                                     nullptr};
            session_.emit(event);
            return kVYRError_NoErr;
        }
        if (!sAskForSecrets(session_, keys, attempt))
            return candidates.why == Closed::BadPassphrase ? kVYRError_BadPassphrase
                   : candidates.why == Closed::Damaged     ? kVYRError_CorruptData
                                                           : kVYRError_NoDecryptionKey;
    }
    return kVYRError_BadPassphrase;
}

} // namespace VYR::sdk
