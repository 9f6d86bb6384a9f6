// Decoding: cutting the input into sections, and reporting each to the handler as it is opened
// and verified.

#include "sdk/jobs/decode.h"
#include "sdk/base/failure.h"
#include "sdk/jobs/armor.h"
#include "sdk/jobs/job.h"
#include "sdk/jobs/openpgp_run.h"
#include "sdk/jobs/output.h"
#include "sdk/jobs/packets.h"
#include "sdk/jobs/session_keys.h"
#include "sdk/jobs/signature_packets.h"

#include "common/ascii.h"

#include <algorithm>
#include <cstring>

namespace VYR::sdk {

namespace {

constexpr std::string_view kMessage = "PGP MESSAGE";
// A handler that keeps adding secrets that fail is asked no more than this for one section.
constexpr uint32_t kMaxPassphraseEvents = 64;
constexpr std::string_view kSignature = "PGP SIGNATURE";

/// Thrown when the handler asks to skip the current section.
struct SkipSection {};

/// Why a protected section stayed closed, from the least to the most telling.
enum class Closed { No, NoKey, BadPassphrase, Damaged };

struct Section {
    size_t offset = 0;
    std::string_view text;                 ///< passed-through text
    std::vector<uint8_t> packets;          ///< OpenPGP packets
    std::vector<ArmorHeader> armorHeaders; ///< of an armored message
    bool armoredMessage = false;
    bool clearSigned = false;
    std::string signedText; ///< of a clear-signed message
    std::string charset;
};

std::string sCharsetOf(const std::vector<ArmorHeader>& headers)
{
    for (const auto& [name, value] : headers)
        if (ascii::iequals(name, "Charset"))
            return value;
    return {};
}

bool sBlank(std::string_view text)
{
    return std::ranges::all_of(text, [](char c) { return ascii::isSpace(c); });
}

std::span<const uint8_t> sBytes(std::string_view text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

class Decoder {
public:
    explicit Decoder(VYRJob& job) : job_(job)
    {
        job_.add = [this](std::vector<Option> added) { take(std::move(added)); };
    }

    ~Decoder()
    {
        for (const auto* held : {&dbs_, &signerDBs_})
            for (VYRKeyDB* db : *held)
                releaseKeyDB(db);
    }

    int32_t run()
    {
        const OptionArguments& options = job_.options;
        take({}); // the databases given with the job
        for (const Option& option : options.all())
            holdDB(option);
        const Option* input = options.find(OptionKind::InputBuffer);
        require(input && (input->data || input->size == 0));
        input_ = std::span(static_cast<const uint8_t*>(input->data), input->size);
        text_ = options.flag(OptionKind::DataIsText, false);
        passThrough_ = options.flag(OptionKind::PassThrough, false);
        crlf_ = text_ && options.number(OptionKind::LineEnd, kVYRLineEnd_LF) == kVYRLineEnd_CRLF;
        if (const Option* detached = options.find(OptionKind::DetachedSignature))
            signedData_ = signedDataOf(*detached);

        int32_t result = kVYRError_NoErr;
        try {
            emit(kVYREventType_Initial);
            result = decode();
        } catch (const Failure& failure) {
            result = failure.code;
        } catch (const SkipSection&) {
            // Skipping where no section is open ends the job with what it has.
            result = opened_ ? kVYRError_NoErr : kVYRError_CorruptData;
        }
        VYREvent final{.type = kVYREventType_Final};
        sendEvent(job_, final);
        if (result == kVYRError_NoErr)
            deliverCollected();
        return result;
    }

private:
    int32_t decode()
    {
        if (job_.options.number(OptionKind::InputFormat, kVYRFormat_OpenPGP) == kVYRFormat_CMS)
            try {
                return decodeCMS(job_, input_, *this->cmsCallbacks());
            } catch (const SkipSection&) {
                emit(kVYREventType_EndLex);
                return kVYRError_NoErr;
            }
        if (signedData_)
            return decodeDetachedInput();
        const auto packets = readPackets(input_);
        const auto kind = packets ? messageKind(*packets) : std::nullopt;
        if (kind == MessageKind::SessionKeysOnly &&
            job_.options.flag(OptionKind::AllowBareESKs, false))
            return decodeBareSessionKeys(*packets);

        std::vector<Section> sections =
            kind ? std::vector<Section>{Section{.packets = {input_.begin(), input_.end()}}}
                 : split();
        const bool anyProtected =
            std::ranges::any_of(sections, [](const Section& s) { return s.text.empty(); });
        if (!anyProtected)
            return passThrough_ ? kVYRError_NoErr : kVYRError_CorruptData;
        for (const Section& section : sections) {
            try {
                decodeSection(section);
            } catch (const SkipSection&) {
                VYREvent end{.type = kVYREventType_EndLex};
                sendEvent(job_, end);
            }
        }
        if (opened_)
            return kVYRError_NoErr;
        switch (closed_) {
        case Closed::NoKey:
            return kVYRError_NoDecryptionKey;
        case Closed::BadPassphrase:
            return kVYRError_BadPassphrase;
        default:
            return kVYRError_CorruptData;
        }
    }

    /// The sections of text: armored blocks, and the text around them when it passes through.
    std::vector<Section> split() const
    {
        std::vector<Section> sections;
        const std::string_view text(reinterpret_cast<const char*>(input_.data()), input_.size());
        if (!text_ && std::memchr(text.data(), 0, text.size()))
            return sections;
        auto addText = [&](size_t begin, size_t end, bool last) {
            const std::string_view part = text.substr(begin, end - begin);
            if (!passThrough_ || part.empty() || ((!text_ || last) && sBlank(part)))
                return;
            sections.push_back({.offset = begin, .text = part});
        };
        size_t at = 0, textBegin = 0;
        ArmorFinder finder(text);
        while (auto block = finder.next(at)) {
            at = block->end;
            Section section{.offset = block->begin};
            if (block->clearSigned) {
                section.clearSigned = true;
                section.signedText = block->signedText;
                section.packets = block->data;
                section.charset = sCharsetOf(block->signatureHeaders);
            } else if (block->label == kMessage || block->label == kSignature) {
                const auto packets = readPackets(block->data);
                if (!packets || !messageKind(*packets))
                    continue;
                section.packets = block->data;
                section.armorHeaders = block->headers;
                section.armoredMessage = block->label == kMessage;
                section.charset = sCharsetOf(block->headers);
            } else {
                continue; // key blocks and other armor are text
            }
            addText(textBegin, block->begin, false);
            sections.push_back(std::move(section));
            textBegin = block->end;
        }
        addText(textBegin, text.size(), true);
        return sections;
    }

    void decodeSection(const Section& section)
    {
        VYREvent begin{.type = kVYREventType_BeginLex};
        begin.data.beginLex.sectionOffset = section.offset;
        emit(begin);
        if (!section.text.empty()) {
            analyze(kVYRSectionType_Text);
            std::string copy(section.text);
            output(sBytes(copy), {}, true);
        } else if (section.clearSigned) {
            analyze(kVYRSectionType_Signed);
            output(sBytes(section.signedText), {}, true);
            verify(section, sBytes(section.signedText));
        } else {
            if (section.armoredMessage)
                for (const auto& [name, value] : section.armorHeaders) {
                    VYREvent header{.type = kVYREventType_ArmorHeader};
                    header.data.armorHeader = {name.c_str(), value.c_str()};
                    emit(header);
                }
            const auto packets = readPackets(section.packets);
            switch (*messageKind(*packets)) {
            case MessageKind::Encrypted:
                decrypt(section, *packets);
                break;
            case MessageKind::Signed:
                openSigned(section);
                break;
            case MessageKind::DetachedSignature:
                detachedSection(section);
                break;
            case MessageKind::SessionKeysOnly:
                closed_ = std::max(closed_, Closed::Damaged);
                break;
            }
        }
        emit(kVYREventType_EndLex);
    }

    void analyze(uint32_t type)
    {
        VYREvent event{.type = kVYREventType_Analyze};
        event.data.analyze.sectionType = type;
        emit(event);
    }

    /// Hands a section's output to the handler's buffer, or to the job's.
    void output(std::span<const uint8_t> bytes, const std::string& fileName, bool isText)
    {
        sectionOutput_.reset();
        VYREvent event{.type = kVYREventType_Output};
        event.data.output.fileName = fileName.empty() ? nullptr : fileName.c_str();
        emit(event);
        std::string converted;
        if (crlf_ && (isText || bytes.empty() || !std::memchr(bytes.data(), 0, bytes.size()))) {
            converted = withCRLF(bytes);
            bytes = sBytes(converted);
        }
        if (sectionOutput_)
            deliver(*sectionOutput_, bytes);
        else
            collected_.insert(collected_.end(), bytes.begin(), bytes.end());
        sectionOutput_.reset();
    }

    static std::string withCRLF(std::span<const uint8_t> bytes)
    {
        std::string text;
        text.reserve(bytes.size() + bytes.size() / 16);
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
                text += '\r';
            text += static_cast<char>(bytes[i]);
        }
        return text;
    }

    void openSigned(const Section& section)
    {
        analyze(kVYRSectionType_Signed);
        refreshStore();
        RunOutcome outcome = runOpenPGP(*store_, section.packets, {}, std::nullopt);
        if (!outcome.opened) {
            closed_ = std::max(closed_, Closed::Damaged);
            return;
        }
        output(outcome.output, outcome.fileName, false);
        reportSignatures(section, outcome,
                         [&] { return runOpenPGP(*store_, section.packets, {}, std::nullopt); });
        opened_ = opened_ || !outcome.signatures.empty();
    }

    void detachedSection(const Section& section)
    {
        analyze(kVYRSectionType_DetachedSignature);
        if (!signedData_) {
            emit(kVYREventType_DetachedSignature);
            if (!signedData_)
                return;
        }
        verify(section, *signedData_);
    }

    /// Verifies signatures over data that the job has: clear-signed text, or detached data.
    void verify(const Section& section, std::span<const uint8_t> data)
    {
        refreshStore();
        auto run = [&] { return checkSignatures(section.packets, data); };
        RunOutcome outcome = run();
        if (outcome.signatures.empty()) {
            closed_ = std::max(closed_, Closed::Damaged);
            return;
        }
        reportSignatures(section, outcome, run);
        opened_ = true;
    }

    /// Checks signatures over data. When no key of the job could have made any of them, they are
    /// read instead, which reports the same and spares RNP a complaint about the missing keys.
    RunOutcome checkSignatures(std::span<const uint8_t> packets, std::span<const uint8_t> data)
    {
        if (auto read = readSignatures(packets);
            read && std::ranges::none_of(*read, [&](const SignatureOutcome& signature) {
                return findIn(dbs_, signature.signer) || findIn(signerDBs_, signature.signer);
            }))
            return RunOutcome{.result = RNP_ERROR_KEY_NOT_FOUND, .signatures = std::move(*read)};
        return runOpenPGP(*store_, packets, {}, data);
    }

    int32_t decodeDetachedInput()
    {
        std::vector<uint8_t> packets(input_.begin(), input_.end());
        if (!readPackets(packets)) {
            const std::string_view text(reinterpret_cast<const char*>(input_.data()),
                                        input_.size());
            const auto block = findArmor(text, 0);
            if (!block || block->label != kSignature)
                return kVYRError_CorruptData;
            packets = block->data;
        }
        const auto parsed = readPackets(packets);
        // An inline-signed message must never pass as a signature over other data.
        if (!parsed || messageKind(*parsed) != MessageKind::DetachedSignature)
            return kVYRError_CorruptData;
        Section section{.packets = std::move(packets)};
        try {
            VYREvent begin{.type = kVYREventType_BeginLex};
            emit(begin);
            analyze(kVYRSectionType_DetachedSignature);
            verify(section, *signedData_);
            emit(kVYREventType_EndLex);
        } catch (const SkipSection&) {
            emit(kVYREventType_EndLex);
        }
        return opened_ ? kVYRError_NoErr : kVYRError_CorruptData;
    }

    void decrypt(const Section& section, const std::vector<Packet>& packets)
    {
        analyze(kVYRSectionType_Encrypted);
        const SessionKeyPackets keys = sessionKeyPackets(section.packets, packets);
        recipients(keys);
        for (uint32_t attempt = 1; attempt <= kMaxPassphraseEvents; ++attempt) {
            Attempt tried = attemptDecrypt(keys);
            if (tried.outcome.opened) {
                opened(section, tried, keys);
                return;
            }
            if (tried.why == Closed::Damaged) {
                closed_ = std::max(closed_, Closed::Damaged);
                break;
            }
            const size_t before = secretsAdded_;
            VYREvent event{.type = kVYREventType_Passphrase};
            event.data.passphrase = {keys.bytes.data(), keys.bytes.size(), attempt};
            emit(event);
            if (secretsAdded_ == before) {
                closed_ = std::max(closed_, tried.why);
                break;
            }
        }
        emit(kVYREventType_NotDecrypted);
    }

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
        std::span<const uint8_t> firstBody; ///< the body of the first of them
        uint8_t firstTag = 0;
    };

    static SessionKeyPackets sessionKeyPackets(std::span<const uint8_t> data,
                                               const std::vector<Packet>& packets)
    {
        constexpr size_t kKeyIDOffset = 1;
        constexpr size_t kKeyIDSize = 8;
        SessionKeyPackets keys;
        size_t dataBegin = data.size();
        for (const Packet& packet : packets) {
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
                if (packet.begin < dataBegin) {
                    dataBegin = packet.begin;
                    keys.firstTag = packet.tag;
                    keys.firstBody = data.subspan(packet.bodyBegin, packet.end - packet.bodyBegin);
                }
                continue;
            }
            keys.bytes.insert(keys.bytes.end(), data.begin() + packet.begin,
                              data.begin() + packet.end);
        }
        keys.encrypted = data.subspan(dataBegin);
        return keys;
    }

    struct Candidate {
        Secret sessionKey;
        std::optional<VYRKeyID> key; ///< the key whose packet held it
    };

    struct Candidates {
        std::vector<Candidate> found;
        Closed why = Closed::NoKey; ///< when none opens
    };

    /// The session keys that the job's keys, passphrases and given session keys open.
    Candidates sessionKeys(const SessionKeyPackets& keys)
    {
        refreshStore();
        Candidates candidates;
        for (const Option& option : job_.options.all())
            if (option.kind == OptionKind::SessionKey && wellFormedSessionKey(option.secret))
                candidates.found.push_back({option.secret, std::nullopt});
        const std::vector<Secret> secrets = job_.options.passphrases();
        bool locked = false, rejected = false, triedPassphrase = false;
        for (const SessionKeyPacket& packet : keys.packets) {
            if (packet.tag == kSymmetricKeyEncryptedSessionKey) {
                for (const Secret& secret : secrets) {
                    if (secret.empty())
                        continue;
                    triedPassphrase = true;
                    if (auto key = openPassphrasePacket(packet.body, secret))
                        candidates.found.push_back({std::move(*key), std::nullopt});
                }
                continue;
            }
            VYRKeyDBObj* key = find(packet.keyID);
            const KeyInfo* info = key ? key->info() : nullptr;
            if (!info || !info->hasSecret)
                continue;
            store_->add(*key);
            const rnp::KeyHandle handle = store_->handle(*key);
            if (!unlockKey(handle.get(), secrets)) {
                locked = true;
                continue;
            }
            if (auto opened = openPublicKeyPacket(packet.body, secretNumbersOf(handle.get()),
                                                  key->fingerprint))
                candidates.found.push_back({std::move(*opened), packet.keyID});
            else
                rejected = true;
        }
        candidates.why = rejected                    ? Closed::Damaged
                         : locked || triedPassphrase ? Closed::BadPassphrase
                                                     : Closed::NoKey;
        return candidates;
    }

    void recipients(const SessionKeyPackets& keys)
    {
        VYRKeySet* set = nullptr;
        if (!dbs_.empty()) {
            set = new VYRKeySet{dbs_.front(), false, {}};
            ++dbs_.front()->references;
            for (const VYRKeyID& id : keys.keyIDs)
                if (VYRKeyDBObj* found = find(id))
                    set->members.push_back(found);
        }
        VYREvent event{.type = kVYREventType_Recipients};
        event.data.recipients = {set, keys.passphrasePackets,
                                 static_cast<uint32_t>(keys.keyIDs.size()), keys.keyIDs.data()};
        const int32_t result = sendEvent(job_, event);
        if (set) {
            VYRKeyDB* db = set->db;
            delete set;
            releaseKeyDB(db);
        }
        check(result);
    }

    struct Attempt {
        RunOutcome outcome;
        Closed why = Closed::No;
        Secret sessionKey;
    };

    /// Opens the data with the first session key that the job's secrets give.
    Attempt attemptDecrypt(const SessionKeyPackets& keys)
    {
        Candidates candidates = sessionKeys(keys);
        Attempt attempt{.why = candidates.why};
        bool onlyPassphrases = true;
        for (Candidate& candidate : candidates.found) {
            if (!sessionKeyFits(candidate.sessionKey, keys.firstBody, keys.firstTag)) {
                attempt.why =
                    std::max(attempt.why, candidate.key ? Closed::Damaged : Closed::BadPassphrase);
                continue;
            }
            // The session key goes in under a passphrase of this run only.
            const Secret passphrase = throwAwayPassphrase();
            std::vector<uint8_t> message = passphrasePacket(candidate.sessionKey, passphrase);
            message.insert(message.end(), keys.encrypted.begin(), keys.encrypted.end());
            const std::string password(passphrase.begin(), passphrase.end());
            attempt.outcome = runOpenPGP(*store_, message, {password}, std::nullopt);
            if (attempt.outcome.opened) {
                attempt.outcome.usedKey = candidate.key;
                attempt.sessionKey = std::move(candidate.sessionKey);
                return attempt;
            }
            onlyPassphrases = onlyPassphrases && !candidate.key;
            if (attempt.outcome.tooLarge || !onlyPassphrases)
                attempt.why = Closed::Damaged;
            else
                attempt.why = std::max(attempt.why, Closed::BadPassphrase);
        }
        return attempt;
    }

    void opened(const Section& section, Attempt& attempt, const SessionKeyPackets& keys)
    {
        RunOutcome& outcome = attempt.outcome;
        VYREvent event{.type = kVYREventType_Decryption};
        std::vector<VYRKeyID> used;
        VYRKeyDBObj* key = nullptr;
        if (outcome.usedKey) {
            used.push_back(*outcome.usedKey);
            key = find(*outcome.usedKey);
        }
        event.data.decryption = {static_cast<VYRCipherAlgorithm_>(outcome.cipher),
                                 key,
                                 static_cast<uint32_t>(used.size()),
                                 used.data(),
                                 attempt.sessionKey.data(),
                                 attempt.sessionKey.size(),
                                 section.charset.empty() ? nullptr : section.charset.c_str()};
        emit(event);
        opened_ = true;
        output(outcome.output, outcome.fileName, false);
        reportSignatures(section, outcome, [&] { return attemptDecrypt(keys).outcome; });
    }

    /// Sends one signature event per signature; a missing signer comes again once the handler
    /// added a database.
    void reportSignatures(const Section& section, const RunOutcome& outcome,
                          const std::function<RunOutcome()>& rerun)
    {
        for (size_t i = 0; i < outcome.signatures.size(); ++i) {
            SignatureOutcome signature = outcome.signatures[i];
            for (bool again = true; again;) {
                again = false;
                const size_t databases = dbs_.size();
                VYRKeyDBObj* signer = find(signature.signer);
                signatureEvent(section, signature, signer);
                if (!signer && dbs_.size() > databases) {
                    refreshStore();
                    const RunOutcome repeated = rerun();
                    if (i < repeated.signatures.size())
                        signature = repeated.signatures[i];
                    VYRKeyDBObj* found = find(signature.signer);
                    signatureEvent(section, signature, found);
                }
            }
        }
    }

    void signatureEvent(const Section& section, const SignatureOutcome& signature,
                        VYRKeyDBObj* signer)
    {
        VYREvent event{.type = kVYREventType_Signature};
        VYRSignatureEventData& data = event.data.signature;
        data.signingKeyID = signature.signer;
        data.signingKey = signer;
        const KeyInfo* info = signer ? signer->info() : nullptr;
        data.checked = signer && (signature.status == RNP_SUCCESS ||
                                  signature.status == RNP_ERROR_SIGNATURE_INVALID ||
                                  signature.status == RNP_ERROR_SIGNATURE_EXPIRED);
        data.verified = signer && signature.status == RNP_SUCCESS;
        data.keyRevoked = info && info->revoked;
        data.keyExpired = info && info->expired;
        data.keyDisabled = 0;
        const bool valid = signer && !data.keyRevoked && !data.keyExpired;
        data.keyMeetsValidityThreshold = valid;
        data.keyValidity = valid ? kVYRValidity_Complete : kVYRValidity_Unknown;
        data.creationTime = signature.created;
        data.expirationPeriod = signature.expires;
        data.hashAlgorithm = static_cast<VYRHashAlgorithm_>(signature.hash);
        data.charset = section.charset.empty() ? nullptr : section.charset.c_str();
        emit(event);
    }

    int32_t decodeBareSessionKeys(const std::vector<Packet>& packets)
    {
        const SessionKeyPackets keys = sessionKeyPackets(input_, packets);
        recipients(keys);
        const bool anySecret = std::ranges::any_of(keys.keyIDs, [&](const VYRKeyID& id) {
            const VYRKeyDBObj* key = find(id);
            return key && key->info() && key->info()->hasSecret;
        });
        if (!anySecret && keys.passphrasePackets == 0)
            return kVYRError_NoDecryptionKey;
        for (uint32_t attempt = 1; attempt <= kMaxPassphraseEvents; ++attempt) {
            Candidates candidates = sessionKeys(keys);
            if (!candidates.found.empty()) {
                Candidate& opened = candidates.found.front();
                std::vector<VYRKeyID> used;
                if (opened.key)
                    used.push_back(*opened.key);
                VYREvent event{.type = kVYREventType_Decryption};
                event.data.decryption = {static_cast<VYRCipherAlgorithm_>(opened.sessionKey[0]),
                                         opened.key ? find(*opened.key) : nullptr,
                                         static_cast<uint32_t>(used.size()),
                                         used.data(),
                                         opened.sessionKey.data(),
                                         opened.sessionKey.size(),
                                         nullptr};
                emit(event);
                return kVYRError_NoErr;
            }
            const size_t before = secretsAdded_;
            VYREvent event{.type = kVYREventType_Passphrase};
            event.data.passphrase = {keys.bytes.data(), keys.bytes.size(), attempt};
            emit(event);
            if (secretsAdded_ == before)
                return candidates.why == Closed::BadPassphrase ? kVYRError_BadPassphrase
                       : candidates.why == Closed::Damaged     ? kVYRError_CorruptData
                                                               : kVYRError_NoDecryptionKey;
        }
        return kVYRError_BadPassphrase;
    }

    /// Takes options that the job was given or the handler added.
    void take(std::vector<Option> added)
    {
        for (Option& option : added) {
            holdDB(option);
            if (option.kind == OptionKind::Passphrase || option.kind == OptionKind::SessionKey)
                ++secretsAdded_;
            if (option.kind == OptionKind::AllocatedOutput) {
                sectionOutput_ = option;
                continue;
            }
            if (option.kind == OptionKind::DetachedSignature)
                if (auto data = signedDataOf(option))
                    signedData_ = data;
            job_.options.append({std::move(option)});
        }
    }

    static std::optional<std::span<const uint8_t>> signedDataOf(const Option& detached)
    {
        for (const Option& nested : detached.sub)
            if (nested.kind == OptionKind::InputBuffer && (nested.data || nested.size == 0))
                return std::span(static_cast<const uint8_t*>(nested.data), nested.size);
        return std::nullopt;
    }

    /// Holds the database of a key option: the job's keys, or keys only to check signers with.
    void holdDB(const Option& option)
    {
        const bool signerOnly = option.kind == OptionKind::SignerKeyDB;
        if ((option.kind != OptionKind::KeyDB && !signerOnly) || !option.db)
            return;
        std::vector<VYRKeyDB*>& held = signerOnly ? signerDBs_ : dbs_;
        if (std::ranges::find(held, option.db) != held.end())
            return;
        ++option.db->references;
        held.push_back(option.db);
    }

    /// Makes the store, which loads the keys of the job's databases as a message names them.
    /// Signers are looked up in the databases kept for them as well, so that a signature is
    /// checked quietly even before the handler adds its signer's key.
    void refreshStore()
    {
        if (store_)
            return;
        store_.emplace();
        store_->loadOnDemand([this](const VYRKeyID& id, std::span<const uint8_t> fingerprint) {
            for (const auto* held : {&dbs_, &signerDBs_})
                if (VYRKeyDBObj* found = fingerprint.empty()
                                             ? findIn(*held, id)
                                             : findByFingerprint(*held, fingerprint))
                    return found;
            return static_cast<VYRKeyDBObj*>(nullptr);
        });
    }

    static VYRKeyDBObj* findByFingerprint(const std::vector<VYRKeyDB*>& dbs,
                                          std::span<const uint8_t> fingerprint)
    {
        for (VYRKeyDB* db : dbs)
            for (VYRKeyDBObj* key : liveKeys(*db)) {
                if (std::ranges::equal(key->fingerprint, fingerprint))
                    return key;
                for (VYRKeyDBObj* subkey : key->subkeys)
                    if (!subkey->removed && std::ranges::equal(subkey->fingerprint, fingerprint))
                        return subkey;
            }
        return nullptr;
    }

    /// A key of the job's own databases, which decrypt and are reported.
    VYRKeyDBObj* find(const VYRKeyID& id) const { return findIn(dbs_, id); }

    static VYRKeyDBObj* findIn(const std::vector<VYRKeyDB*>& dbs, const VYRKeyID& id)
    {
        for (VYRKeyDB* db : dbs)
            if (VYRKeyDBObj* found = findByKeyID(*db, id))
                return found;
        return nullptr;
    }

    void emit(uint32_t type)
    {
        VYREvent event{.type = type};
        emit(event);
    }

    void emit(VYREvent& event) { check(sendEvent(job_, event)); }

    static void check(int32_t result)
    {
        if (result == kVYRError_SkipSection)
            throw SkipSection{};
        if (result != kVYRError_NoErr)
            fail(result);
    }

    void deliverCollected()
    {
        if (const Option* output = job_.options.find(OptionKind::AllocatedOutput))
            deliver(*output, collected_);
    }

    const CMSCallbacks* cmsCallbacks()
    {
        cms_ = CMSCallbacks{
            .emit = [this](VYREvent& event) { emit(event); },
            .output = [this](std::span<const uint8_t> bytes) { output(bytes, {}, false); },
            .find = [this](const VYRKeyID& id) { return find(id); },
            .databases = [this] { return dbs_; },
            .opened = [this] { opened_ = true; },
        };
        return &*cms_;
    }

    VYRJob& job_;
    std::span<const uint8_t> input_;
    bool text_ = false;
    bool passThrough_ = false;
    bool crlf_ = false;
    std::optional<std::span<const uint8_t>> signedData_;
    std::vector<VYRKeyDB*> dbs_;
    std::vector<VYRKeyDB*> signerDBs_; ///< only to check signatures with
    std::optional<KeyStore> store_;
    std::optional<Option> sectionOutput_;
    std::vector<uint8_t> collected_;
    size_t secretsAdded_ = 0;
    bool opened_ = false;
    Closed closed_ = Closed::No;
    std::optional<CMSCallbacks> cms_;
};

} // namespace

} // namespace VYR::sdk

int32_t VYRDecode(VYRContext* context, VYROptionList* first, ...)
{
    va_list rest;
    va_start(rest, first);
    VYRJob job{.context = context, .options = VYR::sdk::takeOptions(first, rest)};
    va_end(rest);
    int32_t result = kVYRError_NoErr;
    const int32_t failed = VYR::sdk::guarded([&] {
        job.options.requireComplete();
        VYR::sdk::require(context);
        result = VYR::sdk::Decoder(job).run();
    });
    return failed ? failed : result;
}
