// Decodes in a context that has met many senders beside the same decodes in a fresh context: the
// keys that a context keeps for later decodes may spare work, and never cost more than a small
// constant, however many keys it met.

#include "tests/support/context.h"

#include "common/owned.h"

#include <vyr/sdk.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace VYR;
using namespace VYR::test;

namespace {

using Context = Owned<VYRContext, VYRFreeContext>;
using KeyDB = Owned<VYRKeyDB, VYRFreeKeyDB>;

constexpr size_t kSenders = 1000;
constexpr size_t kSections = 2000;

std::string sSigned(VYRKeyDBObj* key, bool clearSigned)
{
    VYRContext* context = sharedContext();
    const std::string text = "a few words from one of many senders\n";
    void* data = nullptr;
    size_t size = 0;
    VYREncode(context, VYROInputBuffer(context, text.data(), text.size()),
              VYROSignWithKey(context, key, VYROLastOption(context)), VYROArmorOutput(context, 1),
              VYROClearSign(context, clearSigned),
              VYROAllocatedOutputBuffer(context, &data, SIZE_MAX, &size), VYROLastOption(context));
    std::string message(static_cast<const char*>(data), size);
    VYRFreeData(data);
    return message;
}

/// A database of many senders with a signed message of each, a mail of many sections clear-signed
/// by a stranger, and a context that has decoded every sender's message once.
struct Senders {
    KeyDB db;
    std::vector<std::string> messages;
    std::string strangersSections;
    Context met;

    Senders()
    {
        VYRContext* context = sharedContext();
        VYRNewKeyDB(context, out(db));
        for (size_t i = 0; i < kSenders; ++i) {
            VYRKeyDBObj* key = nullptr;
            const std::string userID =
                "Sender " + std::to_string(i) + " <s" + std::to_string(i) + "@example.org>";
            VYRGenerateKey(db.get(), &key, VYROKeyGenType(context, kVYRKeyGen_Curve25519, 0),
                           VYROUserID(context, userID.c_str()), VYROLastOption(context));
            messages.push_back(sSigned(key, false));
        }
        KeyDB strangers;
        VYRNewKeyDB(context, out(strangers));
        VYRKeyDBObj* stranger = nullptr;
        VYRGenerateKey(
            strangers.get(), &stranger, VYROKeyGenType(context, kVYRKeyGen_Curve25519, 0),
            VYROUserID(context, "Stranger <stranger@example.org>"), VYROLastOption(context));
        const std::string section = sSigned(stranger, true);
        for (size_t i = 0; i < kSections; ++i)
            strangersSections += section + "\n";
        VYRNewContext(out(met));
        for (const std::string& message : messages)
            decode(met.get(), message);
    }

    int32_t decode(VYRContext* context, const std::string& message) const
    {
        void* data = nullptr;
        size_t size = 0;
        const int32_t result = VYRDecode(
            context, VYROInputBuffer(context, message.data(), message.size()),
            VYROKeyDBRef(context, db.get()),
            VYROAllocatedOutputBuffer(context, &data, SIZE_MAX, &size), VYROLastOption(context));
        VYRFreeData(data);
        return result;
    }
};

const Senders& senders()
{
    static const Senders* made = new Senders;
    return *made;
}

/// One sender's message after another, in a context that met them all or in a fresh one each.
void sDecodeOneSender(benchmark::State& state, bool inFreshContext)
{
    const Senders& all = senders();
    size_t next = 0;
    for (auto _ : state) {
        Context fresh;
        if (inFreshContext)
            VYRNewContext(out(fresh));
        const std::string& message = all.messages[next++ % kSenders];
        benchmark::DoNotOptimize(all.decode(inFreshContext ? fresh.get() : all.met.get(), message));
    }
}

void BM_DecodeAfterMeeting1000Keys(benchmark::State& state)
{
    sDecodeOneSender(state, false);
}

void BM_DecodeInFreshContext(benchmark::State& state)
{
    sDecodeOneSender(state, true);
}

/// A mail of many sections that a stranger clear-signed.
void sDecodeStrangersSections(benchmark::State& state, bool inFreshContext)
{
    const Senders& all = senders();
    for (auto _ : state) {
        Context fresh;
        if (inFreshContext)
            VYRNewContext(out(fresh));
        benchmark::DoNotOptimize(
            all.decode(inFreshContext ? fresh.get() : all.met.get(), all.strangersSections));
    }
}

void BM_StrangersSectionsAfterMeeting1000Keys(benchmark::State& state)
{
    sDecodeStrangersSections(state, false);
}

void BM_StrangersSectionsInFreshContext(benchmark::State& state)
{
    sDecodeStrangersSections(state, true);
}

} // namespace

BENCHMARK(BM_DecodeAfterMeeting1000Keys);
BENCHMARK(BM_DecodeInFreshContext);
BENCHMARK(BM_StrangersSectionsAfterMeeting1000Keys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrangersSectionsInFreshContext)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
