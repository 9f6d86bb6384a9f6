// One context decodes through random changes of its key databases, and each of its decodes must
// tell exactly what a fresh context tells for the same job at the same moment. gpg makes the keys
// and the messages. VYR_KEPT_STEPS sets how many steps a run takes (a few hundred by default),
// VYR_KEPT_SEED the seed of its choices.

#include "tests/sdk/support/recorded_decode.h"
#include "tests/sdk/support/sdk_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <random>
#include <sstream>
#include <utility>
#include <vector>

using namespace VYR;
using namespace VYR::test;

namespace {

using Context = Owned<VYRContext, VYRFreeContext>;

constexpr const char* kPassphrase = "kept and fresh";
constexpr int kShortLife = 4; ///< seconds after which one sender's key expires
constexpr int kLongerLife = 25;

/// Senders whose keys come as secret, public and revoked key text, and messages among them.
struct World {
    Gpg gpg;
    std::vector<std::string> keyTexts;
    std::vector<std::string> revocations;
    std::vector<std::string> messages;
    /// The seconds within which each short-lived key expires.
    std::vector<std::pair<time_t, time_t>> expiries;

    /// Whether a key may have expired between two moments.
    bool expiresWithin(time_t from, time_t to) const
    {
        return std::ranges::any_of(expiries, [&](const auto& expiry) {
            return expiry.first <= to && from <= expiry.second;
        });
    }

    World()
    {
        const std::string alice = gpg.generate("Alice <alice@example.org>", "ed25519", kPassphrase);
        for (const auto& [algorithm, usage] : {std::pair{"cv25519", "encr"}, {"ed25519", "sign"}})
            run({"--passphrase", kPassphrase, "--quick-add-key", alice, algorithm, usage, "never"});
        const std::string bob = gpg.generate("Bob <bob@example.org>", "rsa2048", "");
        run({"--passphrase", "", "--quick-add-key", bob, "rsa2048", "encr", "never"});
        const std::string carol = "carol@example.org", dave = "dave@example.org";
        for (const auto& [who, life] : {std::pair{carol, kShortLife}, {dave, kLongerLife}}) {
            const time_t before = std::time(nullptr);
            run({"--passphrase", "", "--quick-gen-key", who, "ed25519", "sign",
                 "seconds=" + std::to_string(life)});
            expiries.push_back({before + life, std::time(nullptr) + life});
        }
        for (const std::string& who : {alice, bob}) {
            keyTexts.push_back(gpg.exportKey(who, true, kPassphrase));
            keyTexts.push_back(gpg.exportKey(who, false));
        }
        for (const std::string& who : {carol, dave})
            keyTexts.push_back(gpg.exportKey(who, false));
        const std::string plain = "kept or fresh\n";
        for (const std::string& who : {alice, bob, carol, dave}) {
            messages.push_back(made({"--local-user", who, "--sign"}, plain));
            messages.push_back(made({"--local-user", who, "--clearsign"}, plain));
        }
        messages.push_back(made({"--recipient", alice, "--encrypt"}, plain));
        messages.push_back(made({"--recipient", bob, "--encrypt"}, plain));
        messages.push_back(
            made({"--recipient", bob, "--local-user", alice, "--sign", "--encrypt"}, plain));
        messages.push_back(
            made({"--recipient", alice, "--local-user", bob, "--sign", "--encrypt"}, plain));
        for (const std::string& who : {alice, bob}) {
            std::string revocation =
                readFile(gpg.folder().path() / "openpgp-revocs.d" / (who + ".rev"));
            revocation.replace(revocation.find(":-----BEGIN"), 1, "");
            gpg.import(revocation);
            revocations.push_back(gpg.exportKey(who, false));
        }
    }

    void run(std::vector<std::string> arguments) const
    {
        const Outcome outcome = gpg.run(std::move(arguments));
        EXPECT_EQ(outcome.status, 0) << outcome.errors;
    }

    std::string made(std::vector<std::string> arguments, std::string_view input) const
    {
        arguments.insert(arguments.begin(), {"--passphrase", kPassphrase, "--armor"});
        const Outcome outcome = gpg.run(arguments, input);
        EXPECT_EQ(outcome.status, 0) << outcome.errors;
        return outcome.output;
    }
};

size_t sSetting(const char* name, size_t fallback)
{
    const char* text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

/// The keys and subkeys of a database that are not deleted.
std::vector<VYRKeyDBObj*> sObjectsOf(VYRKeyDB* db)
{
    std::vector<VYRKeyDBObj*> objects;
    KeyIter iterator;
    if (VYRNewKeyIterFromKeyDB(db, out(iterator)) != kVYRError_NoErr)
        return objects;
    VYRKeyDBObj* key = nullptr;
    while (VYRKeyIterNextKeyDBObj(iterator.get(), kVYRKeyDBObjKind_Key, &key) == kVYRError_NoErr) {
        objects.push_back(key);
        VYRKeyDBObj* subkey = nullptr;
        while (VYRKeyIterNextKeyDBObj(iterator.get(), kVYRKeyDBObjKind_Subkey, &subkey) ==
               kVYRError_NoErr)
            objects.push_back(subkey);
    }
    return objects;
}

/// A run of random steps over a few databases, in one kept context.
class Steps {
public:
    Steps(const World& world, uint64_t seed) : world_(world), random_(seed)
    {
        VYRNewContext(out(context_));
        for (KeyDB& db : dbs_)
            db = emptyDB();
    }

    /// Takes a step; false when a decode told otherwise than a fresh context.
    bool step()
    {
        switch (pick(9)) {
        case 0: {
            const size_t slot = pick(kSlots);
            dbs_[slot] = imported(anyKeyText());
            return note("import into " + slotName(slot));
        }
        case 1:
            return note("re-import into " + slotName(merge(anyKeyText())));
        case 2:
            return note("merge a revocation into " +
                        slotName(merge(world_.revocations[pick(world_.revocations.size())])));
        case 3:
            return deleteOne();
        case 4: {
            const size_t slot = pick(kSlots);
            dbs_[slot] = pick(2) ? emptyDB() : copyOf(dbs_[pick(kSlots)].get());
            return note("free and make anew " + std::to_string(slot));
        }
        default:
            return decode();
        }
    }

    const std::string& log() const { return log_; }

private:
    static constexpr size_t kSlots = 4;

    size_t pick(size_t count)
    {
        return std::uniform_int_distribution<size_t>(0, count - 1)(random_);
    }

    bool note(const std::string& what)
    {
        log_ += what + "\n";
        return true;
    }

    std::string slotName(size_t slot) const { return std::to_string(slot); }

    const std::string& anyKeyText() { return world_.keyTexts[pick(world_.keyTexts.size())]; }

    static KeyDB imported(const std::string& text)
    {
        KeyDB db = importKeys(text);
        return db ? std::move(db) : emptyDB();
    }

    size_t merge(const std::string& text)
    {
        const size_t slot = pick(kSlots);
        const KeyDB keys = imported(text);
        EXPECT_EQ(VYRCopyKeys(VYRPeekKeyDBRootKeySet(keys.get()), dbs_[slot].get(), nullptr),
                  kVYRError_NoErr);
        return slot;
    }

    bool deleteOne()
    {
        const size_t slot = pick(kSlots);
        const std::vector<VYRKeyDBObj*> objects = sObjectsOf(dbs_[slot].get());
        if (objects.empty())
            return note("nothing to delete in " + slotName(slot));
        VYRKeyDBObj* object = objects[pick(objects.size())];
        EXPECT_EQ(VYRDeleteKeyDBObj(object), kVYRError_NoErr);
        return note("delete " + keyIDText(object) + " in " + slotName(slot));
    }

    /// A slot, or none.
    std::optional<size_t> maybeSlot()
    {
        const size_t chosen = pick(kSlots + 2);
        return chosen < kSlots ? std::optional(chosen) : std::nullopt;
    }

    VYRKeyDB* db(std::optional<size_t> slot) { return slot ? dbs_[*slot].get() : nullptr; }

    bool decode()
    {
        const auto& messages = world_.messages;
        std::string message = messages[pick(messages.size())];
        if (pick(3) == 0)
            message += "\n" + messages[pick(messages.size())];
        const size_t slot = pick(kSlots);
        std::optional<size_t> signers = maybeSlot(), added = maybeSlot();
        const char* passphrases[] = {nullptr, kPassphrase, "wrong"};
        const char* passphrase = passphrases[pick(3)];
        // Merging changes the job's database: the fresh context gets a twin of it as it was,
        // and neither job sees the changed one in another role.
        std::optional<KeyDB> revocation, twinRevocation, twin;
        if (pick(4) == 0) {
            const std::string& text = world_.revocations[pick(world_.revocations.size())];
            revocation = imported(text);
            twinRevocation = imported(text);
            twin = copyOf(dbs_[slot].get());
            if (signers == slot)
                signers.reset();
            if (added == slot)
                added.reset();
        }
        // The handler adds its database at the end of the first section, or for a signer that
        // is missing, as it checks.
        const bool forSigner = added && pick(2) == 0;
        std::ostringstream what;
        what << "decode message " << std::hash<std::string>{}(message) % 10007 << " with " << slot
             << ", signers " << (signers ? slotName(*signers) : "-") << ", passphrase "
             << (passphrase ? passphrase : "-") << ", added " << (added ? slotName(*added) : "-")
             << (forSigner ? " for a missing signer" : "") << ", merged "
             << (revocation ? "yes" : "no");
        note(what.str());
        Decode kept{message, dbs_[slot].get(), passphrase, db(signers)};
        Decode fresh{message, twin ? twin->get() : dbs_[slot].get(), passphrase, db(signers)};
        for (Decode* decode : {&kept, &fresh}) {
            (forSigner ? decode->addedForAMissingSigner : decode->addedByTheHandler) = db(added);
            decode->mergedByTheHandler = !revocation       ? nullptr
                                         : decode == &kept ? revocation->get()
                                                           : twinRevocation->get();
        }
        const auto began = std::time(nullptr);
        const Told freshly = fresh.fresh();
        const Told told = kept.in(context_.get());
        // A key may have expired between the two; then a fresh context asked after tells. A
        // merged revocation cannot be merged afresh, so such a step tells nothing then.
        const auto ended = std::time(nullptr);
        if (told != freshly && revocation && world_.expiresWithin(began, ended))
            return true;
        const bool same =
            told == freshly || (ended != began && !revocation && told == fresh.fresh());
        if (!same) {
            EXPECT_EQ(told, freshly) << "after:\n" << log_;
        }
        return same;
    }

    const World& world_;
    std::mt19937_64 random_;
    Context context_;
    std::array<KeyDB, kSlots> dbs_;
    std::string log_;
};

} // namespace

TEST(KeptAgainstFresh, EveryDecodeTellsWhatAFreshContextTells)
{
    static const World world;
    const uint64_t seed = sSetting("VYR_KEPT_SEED", std::random_device{}());
    const size_t steps = sSetting("VYR_KEPT_STEPS", 300);
    Steps run(world, seed);
    for (size_t i = 0; i < steps; ++i)
        ASSERT_TRUE(run.step()) << "seed " << seed << ", step " << i;
}
