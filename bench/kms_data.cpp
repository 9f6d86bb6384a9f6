// Encrypting 64 MiB to a managed key through the whole client, beside the OpenPGP library alone and
// gpg without compression on the same bytes and the same RSA-2048 key; and the client's peak
// memory for it, measured in a child process.

#include "bench/logged_in_client.h"
#include "common/owned.h"
#include "qel/internal/KMSManager.h"
#include "qel/internal/VYRsdkUtil.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

#include <vyr/sdk.h>

#include <benchmark/benchmark.h>
#include <rnp/rnp.h>
#include <rnp/rnp_err.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace VYR;
using namespace VYR::qel::internal;
using namespace VYR::test;

namespace {

constexpr size_t kInputSize = size_t{64} << 20;
constexpr unsigned long kKeyBits = 2048;

using KeyDB = Owned<VYRKeyDB, VYRFreeKeyDB>;

/// A server with one RSA-2048 MAK, a logged-in client, the key's public text and the input.
struct Fixture : LoggedInClient {
    Fixture()
    {
        mak.reset(
            KMSManager(*connection).createMAKCustom("bench", kKeyBits, kVYRPublicKeyAlgorithm_RSA));
        const KeyDB keys(mak->getKeyDB());
        VYRKeyDBObj* key = VYRsdkUtil::firstKeyInKeyDB(keys.get());
        publicKey = VYRsdkUtil::exportKey(key, false);
        keyID = VYRsdkUtil::getKeyIDString(key).substr(2);
        input.assign(kInputSize, 0);
        for (size_t index = 0; index < input.size(); ++index)
            input[index] = static_cast<unsigned char>(index * 2654435761u >> 24);
    }

    std::unique_ptr<MAK> mak;
    std::string publicKey;
    std::string keyID;
    std::vector<unsigned char> input;
};

Fixture& fixture()
{
    static Fixture* made = new Fixture;
    return *made;
}

size_t sEncode(Fixture& bench)
{
    EncodeOptions options;
    options.addEncryptionMAK(*bench.mak);
    const std::unique_ptr<EncodeResult> result(
        KMSManager(*bench.connection).encodeData(options, bench.input.data(), bench.input.size()));
    if (result->empty() || result->at(0)->getStatus() != 0)
        throw std::runtime_error("the encode failed");
    return result->at(0)->data.getSize();
}

void BM_EncodeData(benchmark::State& state)
{
    Fixture& bench = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(sEncode(bench));
    state.SetBytesProcessed(int64_t(state.iterations() * kInputSize));
}

void sCheckRnp(rnp_result_t result)
{
    if (result != RNP_SUCCESS)
        throw std::runtime_error("the OpenPGP library failed");
}

void BM_RNPAlone(benchmark::State& state)
{
    Fixture& bench = fixture();
    rnp_ffi_t ffi = nullptr;
    sCheckRnp(rnp_ffi_create(&ffi, "GPG", "GPG"));
    rnp_input_t keyText = nullptr;
    sCheckRnp(rnp_input_from_memory(&keyText,
                                    reinterpret_cast<const uint8_t*>(bench.publicKey.data()),
                                    bench.publicKey.size(), false));
    sCheckRnp(rnp_load_keys(ffi, "GPG", keyText, RNP_LOAD_SAVE_PUBLIC_KEYS));
    rnp_input_destroy(keyText);
    rnp_key_handle_t key = nullptr;
    sCheckRnp(rnp_locate_key(ffi, "keyid", bench.keyID.c_str(), &key));
    for (auto _ : state) {
        rnp_input_t input = nullptr;
        rnp_output_t output = nullptr;
        rnp_op_encrypt_t op = nullptr;
        sCheckRnp(rnp_input_from_memory(&input, bench.input.data(), bench.input.size(), false));
        sCheckRnp(rnp_output_to_memory(&output, 0));
        sCheckRnp(rnp_op_encrypt_create(&op, ffi, input, output));
        sCheckRnp(rnp_op_encrypt_add_recipient(op, key));
        sCheckRnp(rnp_op_encrypt_set_cipher(op, "AES256"));
        sCheckRnp(rnp_op_encrypt_set_compression(op, "Uncompressed", 0));
        sCheckRnp(rnp_op_encrypt_execute(op));
        rnp_op_encrypt_destroy(op);
        rnp_output_destroy(output);
        rnp_input_destroy(input);
    }
    rnp_key_handle_destroy(key);
    rnp_ffi_destroy(ffi);
    state.SetBytesProcessed(int64_t(state.iterations() * kInputSize));
}

void BM_GpgNoCompression(benchmark::State& state)
{
    Fixture& bench = fixture();
    ScratchFolder home;
    const std::string input =
        home.write("input", std::string_view(reinterpret_cast<const char*>(bench.input.data()),
                                             bench.input.size()));
    const std::vector<std::string> gpg = {"gpg",     "--homedir", home.path().string(),
                                          "--batch", "--yes",     "--quiet"};
    auto with = [&](std::vector<std::string> arguments) {
        auto command = gpg;
        command.insert(command.end(), arguments.begin(), arguments.end());
        return command;
    };
    outputOf(with({"--import"}), bench.publicKey);
    const std::string output = (home.path() / "output").string();
    for (auto _ : state) {
        const Outcome done = run(with({"--trust-model", "always", "-z0", "--cipher-algo", "AES256",
                                       "-r", bench.keyID, "-o", output, "--encrypt", input}));
        if (done.status != 0)
            throw std::runtime_error(done.errors);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kInputSize));
}

long sStatusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string wanted = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(wanted, 0) == 0)
            return std::stol(line.substr(wanted.size()));
    }
    return 0;
}

/// The growth of the resident peak over the state before the encode, per byte of input, in a
/// child so that nothing else of the run counts.
void BM_EncodeDataPeakMemory(benchmark::State& state)
{
    Fixture& bench = fixture();
    double ratio = 0;
    for (auto _ : state) {
        int pipe[2];
        if (::pipe(pipe) != 0)
            throw std::runtime_error("no pipe");
        const pid_t child = fork();
        if (child == 0) {
            const long before = sStatusKiB("VmRSS");
            sEncode(bench);
            const long peak = sStatusKiB("VmHWM");
            const double grown = double(peak - before) * 1024 / double(kInputSize) + 1;
            [[maybe_unused]] const auto written = ::write(pipe[1], &grown, sizeof grown);
            _exit(0);
        }
        int status = 0;
        [[maybe_unused]] const auto read = ::read(pipe[0], &ratio, sizeof ratio);
        waitpid(child, &status, 0);
        ::close(pipe[0]);
        ::close(pipe[1]);
    }
    state.counters["peak_per_input"] = ratio;
}

} // namespace

BENCHMARK(BM_EncodeData)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RNPAlone)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GpgNoCompression)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EncodeDataPeakMemory)->Iterations(1);
BENCHMARK_MAIN();
