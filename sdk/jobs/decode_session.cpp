// The state that the steps of one decode job share.

#include "sdk/jobs/decode_session.h"
#include "sdk/base/context.h"
#include "sdk/base/failure.h"
#include "sdk/jobs/output.h"
#include "sdk/jobs/secret_keys.h"
#include "sdk/jobs/session_keys.h"
#include "sdk/keys/on_demand_store_cache.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <utility>

namespace VYR::sdk {

namespace {

constexpr uint64_t kNoLimit32 = 0xFFFFFFFF;
/// The key work that one decode may do. Work nested inside what a section holds counts as well,
/// so a small message cannot buy more than this many private-key operations.
constexpr uint64_t kMaxKeyWork = 256;

/// A given session key names its cipher in its first octet, and has that cipher's key length:
/// one that does not is the caller's mistake, not a key that fails.
void sRequireWellFormedSessionKeys(const std::vector<Option>& options)
{
    for (const Option& option : options)
        if (option.kind == OptionKind::SessionKey)
            require(wellFormedSessionKey(option.secret));
}

/// How many LFs of the bytes lack a CR before them.
size_t sBareLineFeeds(std::span<const uint8_t> bytes)
{
    size_t bare = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        bare += bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r');
    return bare;
}

/// The bytes with a CR before every LF that lacks one, of which they have `bare`.
OutputBytes sWithCRLF(std::span<const uint8_t> bytes, size_t bare)
{
    OutputBytes text;
    const std::span<uint8_t> room = text.extend(bytes.size() + bare);
    size_t at = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            room[at++] = '\r';
        room[at++] = bytes[i];
    }
    return text;
}

std::optional<std::span<const uint8_t>> sSignedDataOf(const Option& detached)
{
    for (const Option& nested : detached.sub)
        if (nested.kind == OptionKind::InputBuffer && (nested.data || nested.size == 0))
            return std::span(static_cast<const uint8_t*>(nested.data), nested.size);
    return std::nullopt;
}

VYRKeyDBObj* sFindIn(const std::vector<VYRKeyDB*>& dbs, const VYRKeyID& id)
{
    for (VYRKeyDB* db : dbs)
        if (VYRKeyDBObj* found = findByKeyID(*db, id))
            return found;
    return nullptr;
}

bool sHasSecret(const VYRKeyDBObj& object)
{
    const KeyInfo* info = object.info();
    return info && info->hasSecret;
}

/// The first key or subkey of the databases, in their order, with an ID or a fingerprint that
/// `preferred` takes, or else the first with it at all.
VYRKeyDBObj* sFindPreferring(const std::vector<const std::vector<VYRKeyDB*>*>& groups,
                             const VYRKeyID& id, std::span<const uint8_t> fingerprint,
                             const std::function<bool(const VYRKeyDBObj&)>& preferred)
{
    const auto matches = [&](const VYRKeyDBObj& object) {
        return fingerprint.empty() ? std::ranges::equal(keyIDOfObject(object).bytes, id.bytes)
                                   : std::ranges::equal(object.fingerprint, fingerprint);
    };
    VYRKeyDBObj* first = nullptr;
    for (const std::vector<VYRKeyDB*>* dbs : groups)
        for (VYRKeyDB* db : *dbs)
            for (VYRKeyDBObj* key : liveKeys(*db)) {
                std::vector<VYRKeyDBObj*> objects{key};
                for (VYRKeyDBObj* subkey : key->subkeys)
                    if (!subkey->removed)
                        objects.push_back(subkey);
                for (VYRKeyDBObj* object : objects) {
                    if (!matches(*object))
                        continue;
                    if (preferred(*object))
                        return object;
                    first = first ? first : object;
                }
            }
    return first;
}

} // namespace

DecodeSession::DecodeSession(VYRJob& job) : job_(job)
{
    job_.add = [this](std::vector<Option> added) { take(std::move(added)); };
}

DecodeSession::~DecodeSession()
{
    if (store_)
        putStoreBack();
    for (const auto* held : {&dbs_, &signerDBs_})
        for (VYRKeyDB* db : *held)
            releaseKeyDB(db);
}

void DecodeSession::readOptions()
{
    const OptionArguments& options = job_.options;
    sRequireWellFormedSessionKeys(options.all());
    for (const Option& option : options.all())
        holdDB(option);
    const Option* input = options.find(OptionKind::InputBuffer);
    require(input && (input->data || input->size == 0));
    input_ = std::span(static_cast<const uint8_t*>(input->data), input->size);
    text_ = options.flag(OptionKind::DataIsText, false);
    passThrough_ = options.flag(OptionKind::PassThrough, false);
    crlf_ = text_ && options.number(OptionKind::LineEnd, kVYRLineEnd_LF) == kVYRLineEnd_CRLF;
    if (const Option* detached = options.find(OptionKind::DetachedSignature))
        signedData_ = sSignedDataOf(*detached);
    if (const Option* limit = options.find(OptionKind::MaxOutputSize);
        limit && limit->number != kNoLimit32 && limit->number < SIZE_MAX)
        outputLimit_ = limit->number;
    beginSection(input_.size());
}

void DecodeSession::beginSection(size_t packetBytes)
{
    sectionPackets_ = packetBytes;
    sectionLimit_ = outputLimit_ ? static_cast<size_t>(*outputLimit_ - openedBytes_) : SIZE_MAX;
    // The sections of a decode share the decompression cap: once one inflated, the next may
    // inflate only what is left of it, and data no larger than its packets was not inflated.
    if (inflatedBytes_ > 0) {
        const uint64_t cap = decompressionLimit();
        const uint64_t left = cap - std::min(cap, inflatedBytes_);
        sectionLimit_ = static_cast<size_t>(
            std::min<uint64_t>(sectionLimit_, std::max<uint64_t>(left, packetBytes)));
    }
}

void DecodeSession::emit(uint32_t type)
{
    VYREvent event{.type = type};
    emit(event);
}

void DecodeSession::emit(VYREvent& event)
{
    check(sendEvent(job_, event));
}

void DecodeSession::check(int32_t result)
{
    if (result == kVYRError_SkipSection)
        throw SkipSection{};
    if (result != kVYRError_NoErr)
        fail(result);
}

void DecodeSession::analyze(uint32_t type)
{
    VYREvent event{.type = kVYREventType_Analyze};
    event.data.analyze.sectionType = type;
    emit(event);
}

void DecodeSession::output(std::span<const uint8_t> bytes, const std::string& fileName, bool isText)
{
    OutputBytes copy;
    copy.append(bytes);
    output(std::move(copy), fileName, isText);
}

void DecodeSession::output(OutputBytes&& bytes, const std::string& fileName, bool isText)
{
    // Text gets CRLF line ends; what the limit holds is what the caller receives.
    const std::span<const uint8_t> held = bytes.bytes();
    const bool converted =
        crlf_ && (isText || held.empty() || !std::memchr(held.data(), 0, held.size()));
    const size_t bare = converted ? sBareLineFeeds(held) : 0;
    if (!isText && outputLimit_) {
        const uint64_t size = uint64_t{held.size()} + bare;
        if (size > *outputLimit_ - openedBytes_)
            fail(kVYRError_BufferTooSmall);
        openedBytes_ += size;
    }
    if (!isText && held.size() > sectionPackets_)
        inflatedBytes_ += held.size();
    sectionOutput_.reset();
    VYREvent event{.type = kVYREventType_Output};
    event.data.output.fileName = fileName.empty() ? nullptr : fileName.c_str();
    emit(event);
    if (bare)
        bytes = sWithCRLF(bytes.bytes(), bare);
    if (sectionOutput_)
        deliver(*sectionOutput_, std::move(bytes));
    else if (collected_.empty())
        collected_ = std::move(bytes);
    else
        collected_.append(bytes.bytes());
    sectionOutput_.reset();
}

void DecodeSession::noteRun(const RunOutcome& outcome)
{
    if (outcome.tooLarge)
        inflatedBytes_ = std::max<uint64_t>(inflatedBytes_, decompressionLimit());
}

void DecodeSession::deliverCollected()
{
    if (const Option* output = job_.options.find(OptionKind::AllocatedOutput))
        deliver(*output, std::move(collected_));
}

KeyStore::Finder DecodeSession::finder()
{
    return [this](const VYRKeyID& id, std::span<const uint8_t> fingerprint, bool secret) {
        // A secret key is one of the job's own databases that holds it, where another key may
        // claim a subkey that needs no back signature.
        if (VYRKeyDBObj* found =
                secret ? sFindPreferring({&dbs_}, id, fingerprint, sHasSecret) : nullptr;
            found && sHasSecret(*found))
            return static_cast<const VYRKeyDBObj*>(found);
        // A subkey that a key claims without the right to never stands in for the key that
        // holds it rightly.
        return static_cast<const VYRKeyDBObj*>(
            sFindPreferring({&dbs_, &signerDBs_}, id, fingerprint,
                            [](const VYRKeyDBObj& object) { return !isUnboundSubkey(object); }));
    };
}

/// The view of the databases in the order that the finder looks through them.
KeyView DecodeSession::keyView() const
{
    std::vector<VYRKeyDB*> order = dbs_;
    order.insert(order.end(), signerDBs_.begin(), signerDBs_.end());
    return keyViewOf(order);
}

KeyStore& DecodeSession::store()
{
    KeyView view = keyView();
    OnDemandStoreCache& kept = *job_.context->decodeStores;
    if (!store_) {
        store_ = kept.storeFor(view);
        // No key of the store is ever open to RNP, so that each use of one is counted.
        store_->guardSecrets(throwAwayPassphrase());
        store_->loadOnDemand(finder());
        storeView_ = std::move(view);
        return *store_;
    }
    if (view == storeView_ && secondsNow() < store_->judgedUntil())
        return *store_;
    // The handler changed the job's keys, or RNP would now judge a key otherwise than when it
    // loaded it: from now on the store is what a new one would be for this job alone, with the
    // keys carried over that the job has not met left out, and no later job is served it.
    storeView_ = std::move(view);
    keepsStore_ = false;
    if (store_->carriesUnmetKeys()) {
        std::shared_ptr<KeyStore> replacement = store_->metKeysOnly(finder());
        putStoreBack();
        retired_.push_back(std::exchange(store_, std::move(replacement)));
    }
    return *store_;
}

std::optional<SecretNumbers> DecodeSession::secretNumbers(rnp_key_handle_t key,
                                                          const std::vector<Secret>& passphrases)
{
    rnp::Text hex;
    rnp::check(rnp_key_get_fprint(key, hex.out()), kVYRError_KeyUnavailable);
    const std::vector<uint8_t> fingerprint = rnp::bytesOfHex(hex.str());
    bool isProtected = false;
    rnp_key_is_protected(key, &isProtected);
    Unlocks& unlocks = unlocks_[fingerprint];
    const Secret* guard = store_->guardOf(fingerprint);
    bool opened = !isProtected;
    if (guard) {
        opened = unlockKey(key, {*guard});
    } else if (unlocks.opener) {
        chargeKeyWork();
        opened = unlockKey(key, {passphrases[*unlocks.opener]});
    } else if (isProtected) {
        for (; !opened && unlocks.tried < passphrases.size(); ++unlocks.tried) {
            chargeKeyWork();
            opened = unlockKey(key, {passphrases[unlocks.tried]});
            if (opened)
                unlocks.opener = unlocks.tried;
        }
    }
    if (!opened)
        return std::nullopt;
    std::optional<SecretNumbers> numbers;
    try {
        numbers = secretNumbersOf(key);
    } catch (...) {
        if (isProtected && rnp_key_lock(key) != RNP_SUCCESS)
            unlocked_.push_back(hex.str());
        throw;
    }
    if (isProtected && rnp_key_lock(key) != RNP_SUCCESS)
        unlocked_.push_back(hex.str());
    return numbers;
}

void DecodeSession::chargeKeyWork()
{
    const Option* budget = job_.options.find(OptionKind::KeyWorkBudget);
    uint64_t& spent = budget ? *static_cast<uint64_t*>(budget->userValue) : keyWork_;
    if (spent >= (budget ? budget->number : kMaxKeyWork))
        fail(kVYRError_BufferTooSmall);
    ++spent;
}

KeyPassphrase DecodeSession::nestedKeyPassphrase()
{
    // RNP asks once for each session-key packet that names a key; a run tries each key once.
    return [this, asked = std::set<std::vector<uint8_t>>()](
               rnp_key_handle_t key) mutable -> std::optional<Secret> {
        rnp::Text hex;
        if (rnp_key_get_fprint(key, hex.out()) != RNP_SUCCESS)
            return std::nullopt;
        const std::vector<uint8_t> fingerprint = rnp::bytesOfHex(hex.str());
        if (!asked.insert(fingerprint).second)
            return std::nullopt;
        chargeKeyWork();
        if (const Secret* guard = store_ ? store_->guardOf(fingerprint) : nullptr)
            return *guard;
        // The passphrase that opened the key, or else each passphrase of the job once.
        const std::vector<Secret> passphrases = job_.options.passphrases();
        Unlocks& unlocks = unlocks_[fingerprint];
        if (unlocks.opener)
            return passphrases[*unlocks.opener];
        if (unlocks.offeredNested < passphrases.size())
            return passphrases[unlocks.offeredNested++];
        return std::nullopt;
    };
}

const SecretNumbers* DecodeSession::openedNumbers(const VYRKeyDBObj& keyOrSubkey,
                                                  rnp_key_handle_t key,
                                                  const std::vector<Secret>& passphrases)
{
    // Copies of one key may hold different secrets, and another key may claim the subkey with a
    // secret of its own making: each copy's secret is opened, and tried, on its own.
    std::vector<uint8_t> copy = keyOrSubkey.fingerprint;
    const auto material = reinterpret_cast<uintptr_t>(keyOrSubkey.key->material.get());
    const auto* materialBytes = reinterpret_cast<const uint8_t*>(&material);
    copy.insert(copy.end(), materialBytes, materialBytes + sizeof material);
    if (const auto kept = opened_.find(copy); kept != opened_.end())
        return &kept->second;
    std::optional<SecretNumbers> numbers;
    try {
        // A key without protection opens with no passphrase; each passphrase is tried on a key
        // once a job.
        numbers = openedNumbersOf(key, keyOrSubkey, {});
        Unlocks& unlocks = unlocks_[copy];
        for (; !numbers && unlocks.tried < passphrases.size(); ++unlocks.tried) {
            chargeKeyWork();
            numbers = openedNumbersOf(key, keyOrSubkey, {passphrases[unlocks.tried]});
            if (numbers) {
                unlocks.opener = unlocks.tried;
                // RNP, inside a section, is given the passphrase that opened a copy first.
                Unlocks& ofKey = unlocks_[keyOrSubkey.fingerprint];
                ofKey.opener = ofKey.opener ? ofKey.opener : unlocks.opener;
            }
        }
    } catch (const Failure& failure) {
        // A key that is not read here is unlocked by RNP, and read from it.
        if (failure.code != kVYRError_UnsupportedAlgorithm)
            throw;
        store_->loadSecret(keyOrSubkey);
        const rnp::KeyHandle withSecret = store_->handle(keyOrSubkey);
        numbers = secretNumbers(withSecret.get(), passphrases);
    }
    if (!numbers)
        return nullptr;
    return &opened_.emplace(std::move(copy), std::move(*numbers)).first->second;
}

/// Leaves the store as a later job may find it: its keys locked again and no finder of this job.
/// A store whose key stays open, or that is no longer what a new store for its view would be, is
/// not kept.
void DecodeSession::putStoreBack()
{
    store_->loadOnDemand({});
    bool locked = true;
    for (const std::string& fingerprint : std::exchange(unlocked_, {})) {
        const rnp::KeyHandle key = rnp::locateByFingerprint(store_->ffi(), fingerprint);
        locked = locked && key && rnp_key_lock(key.get()) == RNP_SUCCESS;
    }
    if (!locked || !keepsStore_)
        job_.context->decodeStores->drop(store_);
}

VYRKeyDBObj* DecodeSession::find(const VYRKeyID& id) const
{
    // Another key may claim a subkey that needs no back signature: the copy with its secret is
    // the one that opens and is reported.
    return sFindPreferring({&dbs_}, id, {}, sHasSecret);
}

std::vector<VYRKeyDBObj*> DecodeSession::secretCopies(const VYRKeyID& id) const
{
    std::vector<VYRKeyDBObj*> found;
    sFindPreferring({&dbs_}, id, {}, [&found](const VYRKeyDBObj& object) {
        if (sHasSecret(object) && std::ranges::find(found, &object) == found.end())
            found.push_back(const_cast<VYRKeyDBObj*>(&object));
        return false;
    });
    return found;
}

std::vector<VYRKeyDBObj*> DecodeSession::withFingerprint(std::span<const uint8_t> fingerprint) const
{
    std::vector<VYRKeyDBObj*> found;
    if (fingerprint.empty())
        return found;
    for (VYRKeyDB* db : dbs_)
        for (VYRKeyDBObj* key : liveKeys(*db)) {
            if (std::ranges::equal(key->fingerprint, fingerprint))
                found.push_back(key);
            for (VYRKeyDBObj* subkey : key->subkeys)
                if (!subkey->removed && std::ranges::equal(subkey->fingerprint, fingerprint))
                    found.push_back(subkey);
        }
    return found;
}

bool DecodeSession::anyHas(const VYRKeyID& id) const
{
    return sFindIn(dbs_, id) || sFindIn(signerDBs_, id);
}

const CMSCallbacks& DecodeSession::cmsCallbacks()
{
    cms_ = CMSCallbacks{
        .emit = [this](VYREvent& event) { emit(event); },
        .output = [this](std::span<const uint8_t> bytes) { output(bytes, {}, false); },
        .find = [this](const VYRKeyID& id) { return find(id); },
        .databases = [this] { return dbs_; },
        .opened = [this] { opened = true; },
    };
    return *cms_;
}

/// Takes options that the job was given or the handler added.
void DecodeSession::take(std::vector<Option> added)
{
    sRequireWellFormedSessionKeys(added);
    for (Option& option : added) {
        holdDB(option);
        if (option.kind == OptionKind::Passphrase || option.kind == OptionKind::SessionKey)
            ++secretsAdded_;
        if (option.kind == OptionKind::AllocatedOutput) {
            sectionOutput_ = option;
            continue;
        }
        if (option.kind == OptionKind::DetachedSignature)
            if (auto data = sSignedDataOf(option))
                signedData_ = data;
        job_.options.append({std::move(option)});
    }
}

/// Holds the database of a key option: the job's keys, or keys only to check signers with.
void DecodeSession::holdDB(const Option& option)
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

} // namespace VYR::sdk
