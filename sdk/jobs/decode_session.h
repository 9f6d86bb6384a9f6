// What the steps of one decode job share: the key databases it holds, the options its handler
// adds, the key store, its events and its output, and how its sections fared.

#pragma once

#include "sdk/jobs/decode.h"
#include "sdk/jobs/job.h"
#include "sdk/jobs/openpgp_run.h"
#include "sdk/jobs/output.h"
#include "sdk/keys/key_store.h"
#include "sdk/keys/on_demand_store_cache.h"
#include "sdk/keys/secret_numbers.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace VYR::sdk {

/// Thrown when the handler asks to skip the current section.
struct SkipSection {};

/// Why a protected section stayed closed, from the least to the most telling.
enum class Closed { No, NoKey, BadPassphrase, Damaged };

/// The state of a running decode. It holds a reference on every key database that the job or
/// its handler gives, and releases them when it goes; the job must outlive it.
class DecodeSession {
public:
    /// Takes from now on the options that the job's handler adds.
    explicit DecodeSession(VYRJob& job);
    ~DecodeSession();
    DecodeSession(const DecodeSession&) = delete;
    DecodeSession& operator=(const DecodeSession&) = delete;

    /// Holds the job's key databases and reads its input and flags; fails with
    /// kVYRError_BadParams when the job has no input.
    void readOptions();

    VYRJob& job() { return job_; }
    std::span<const uint8_t> input() const { return input_; }
    bool inputIsText() const { return text_; }
    bool passThrough() const { return passThrough_; }
    /// The data that a detached signature signs, once the job or its handler gave it.
    const std::optional<std::span<const uint8_t>>& signedData() const { return signedData_; }
    /// The job's own databases, which decrypt and are reported.
    const std::vector<VYRKeyDB*>& databases() const { return dbs_; }
    /// How many passphrases and session keys the job has been given so far.
    size_t secretsAdded() const { return secretsAdded_; }

    /// Sends an event; throws SkipSection or a Failure when the handler says so.
    void emit(uint32_t type);
    void emit(VYREvent& event);
    /// Throws SkipSection or a Failure for a handler's result other than kVYRError_NoErr.
    static void check(int32_t result);
    /// Sends the analyze event of a section of a type.
    void analyze(uint32_t type);

    /// Hands a section's output to the handler's buffer, or to the job's. Output that is not text
    /// of the input counts against the job's output limit, and fails with
    /// kVYRError_BufferTooSmall when it would pass it.
    void output(std::span<const uint8_t> bytes, const std::string& fileName, bool isText);
    /// The same, taking the bytes, which reach the caller without a copy when they need no
    /// conversion.
    void output(OutputBytes&& bytes, const std::string& fileName, bool isText);
    /// Starts a section of so many packet bytes: its runs may open what is left of the job's output
    /// limit now, and inflate what the sections before left of the decompression cap.
    void beginSection(size_t packetBytes);
    /// What the current section may open; every run over it, repeated or not, is held to it.
    size_t sectionLimit() const { return sectionLimit_; }
    /// Notes a run of the current section that inflated up to the decompression cap and stopped:
    /// it spent the cap, so no later section inflates anything.
    void noteRun(const RunOutcome& outcome);
    /// Gives the job's allocated output what its sections collected.
    void deliverCollected();

    /// The store, which loads the keys of the job's databases as a message names them. Signers
    /// are looked up in the databases kept for them as well, so that a signature is checked
    /// quietly even before the handler adds its signer's key.
    KeyStore& store();
    /// The numbers of a secret key of the store, opened with the first passphrase that opens it,
    /// once a job; null when none does. Each passphrase is tried on a key once a job, and each try
    /// is key work. They are wiped when the job ends.
    const SecretNumbers* openedNumbers(const VYRKeyDBObj& keyOrSubkey, rnp_key_handle_t key,
                                       const std::vector<Secret>& passphrases);
    /// The numbers of a secret key or subkey of the store as RNP reads them, unlocked with the
    /// first of the passphrases that opens it and locked again at once, so that RNP never finds it
    /// open; none when none opens it. Each passphrase is tried on a key once a job.
    std::optional<SecretNumbers> secretNumbers(rnp_key_handle_t key,
                                               const std::vector<Secret>& passphrases);
    /// Counts key work: a try of a passphrase on a key or a passphrase packet, or a session-key
    /// packet that a secret key opens. Work past the job's bound fails with
    /// kVYRError_BufferTooSmall.
    void chargeKeyWork();
    /// What RNP may unlock a key with that it meets inside an opened section, such as
    /// session-key packets inside compressed data; each time is key work.
    KeyPassphrase nestedKeyPassphrase();
    /// A key or subkey of the job's own databases with an ID, the first that holds its secret
    /// before any other; null when none has the ID.
    VYRKeyDBObj* find(const VYRKeyID& id) const;
    /// Every key and subkey of the job's own databases with an ID that holds its secret, in their
    /// order.
    std::vector<VYRKeyDBObj*> secretCopies(const VYRKeyID& id) const;
    /// Every key and subkey of the job's own databases with a fingerprint, in their order.
    std::vector<VYRKeyDBObj*> withFingerprint(std::span<const uint8_t> fingerprint) const;
    /// Whether a key of the job's databases, or of those kept for signers, has an ID.
    bool anyHas(const VYRKeyID& id) const;

    /// What a CMS decode may do to the job; lives as long as the session.
    const CMSCallbacks& cmsCallbacks();

    /// Whether a section was opened, and why the others stayed closed.
    bool opened = false;
    Closed closed = Closed::No;
    void closedFor(Closed why) { closed = std::max(closed, why); }

private:
    void take(std::vector<Option> added);
    void putStoreBack();
    KeyStore::Finder finder();
    KeyView keyView() const;
    void holdDB(const Option& option);

    VYRJob& job_;
    std::span<const uint8_t> input_;
    bool text_ = false;
    bool passThrough_ = false;
    bool crlf_ = false;
    std::optional<std::span<const uint8_t>> signedData_;
    std::vector<VYRKeyDB*> dbs_;
    std::vector<VYRKeyDB*> signerDBs_; ///< only to check signatures with
    std::shared_ptr<KeyStore> store_;  ///< shared with the context, which keeps it for later jobs
    /// Stores that the job went on from, held until it ends: a step may still hold one.
    std::vector<std::shared_ptr<KeyStore>> retired_;
    KeyView storeView_;                 ///< of the job's databases when the store last served it
    bool keepsStore_ = true;            ///< whether the store stays what it is for its view
    std::vector<std::string> unlocked_; ///< the fingerprints of keys to lock again, in hex
    /// By fingerprint and the material of the copy that held the secret.
    std::map<std::vector<uint8_t>, SecretNumbers> opened_;
    /// What the job's passphrases did to each key (by fingerprint, and by fingerprint and the
    /// material of each copy whose secret is read here): the first that opened it, and how many
    /// were tried on it, by the job and by RNP inside sections.
    struct Unlocks {
        std::optional<size_t> opener;
        size_t tried = 0;
        size_t offeredNested = 0;
    };
    std::map<std::vector<uint8_t>, Unlocks> unlocks_;
    uint64_t keyWork_ = 0;
    std::optional<Option> sectionOutput_;
    OutputBytes collected_;
    std::optional<uint64_t> outputLimit_; ///< what the opened sections may hold in all
    uint64_t openedBytes_ = 0;
    uint64_t inflatedBytes_ = 0; ///< output of the sections that came out larger than their packets
    size_t sectionPackets_ = 0;
    size_t sectionLimit_ = SIZE_MAX;
    size_t secretsAdded_ = 0;
    std::optional<CMSCallbacks> cms_;
};

/// The bytes of a text.
inline std::span<const uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

} // namespace VYR::sdk
