// The cost of copying a key into another database, beside reading the same key from its text: a
// copy shares what was read and parses nothing again.

#include "tests/support/context.h"
#include "tests/support/process.h"

#include "common/owned.h"

#include <vyr/sdk.h>

#include <benchmark/benchmark.h>

#include <string>

using namespace VYR;
using namespace VYR::test;

namespace {

using KeyDB = Owned<VYRKeyDB, VYRFreeKeyDB>;

struct Fixture {
    KeyDB db;
    VYRKeyDBObj* key = nullptr;
    std::string text;

    Fixture()
    {
        VYRContext* context = sharedContext();
        VYRNewKeyDB(context, out(db));
        VYRGenerateKey(db.get(), &key, VYROKeyGenType(context, kVYRKeyGen_RSA, 2048),
                       VYROUserID(context, "Bench <bench@example.org>"), VYROLastOption(context));
        void* data = nullptr;
        size_t size = 0;
        VYRExport(context, VYROExportKeyDBObj(context, key), VYROArmorOutput(context, 1),
                  VYROAllocatedOutputBuffer(context, &data, SIZE_MAX, &size),
                  VYROLastOption(context));
        text.assign(static_cast<const char*>(data), size);
        VYRFreeData(data);
    }
};

const Fixture& fixture()
{
    static const Fixture* made = new Fixture;
    return *made;
}

void BM_CopyKey(benchmark::State& state)
{
    const Fixture& key = fixture();
    for (auto _ : state) {
        KeyDB target;
        VYRNewKeyDB(sharedContext(), out(target));
        benchmark::DoNotOptimize(VYRCopyKeyDBObj(key.key, target.get(), nullptr));
    }
}

void BM_ImportKey(benchmark::State& state)
{
    const Fixture& key = fixture();
    VYRContext* context = sharedContext();
    for (auto _ : state) {
        KeyDB imported;
        benchmark::DoNotOptimize(VYRImport(
            context, out(imported), VYROInputBuffer(context, key.text.data(), key.text.size()),
            VYROLastOption(context)));
    }
}

} // namespace

BENCHMARK(BM_CopyKey);
BENCHMARK(BM_ImportKey);
BENCHMARK_MAIN();
