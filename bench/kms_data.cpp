// Encrypting 64 MiB to a managed key through the whole client, beside the OpenPGP library alone,
// gpg without compression and the bare OpenSSL work on the same bytes and an RSA-2048 key;
// decrypting them again, beside `gpg --decrypt` and the bare OpenSSL work; and the client's peak
// memory for both, measured in a child process.

#include "bench/logged_in_client.h"
#include "bench/openssl_work.h"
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
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

using namespace VYR;
using namespace VYR::qel::internal;
using namespace VYR::test;

namespace {

// 64 shifted left by 20 is 67,108,864 bytes. sDecode compares the decoded size with this value,
// and each timed benchmark multiplies it by its iteration count to report throughput.
constexpr size_t kInputSize = size_t{64} << 20;
constexpr unsigned long kKeyBits = 2048;

using KeyDB = Owned<VYRKeyDB, VYRFreeKeyDB>;

/// A server with one RSA-2048 MAK, a logged-in client, the key's public text and the input.
struct Fixture : LoggedInClient {
    // The LoggedInClient base is built before this body runs, so the connection is already logged
    // in when the first request for a key goes out.
    Fixture()
    {
        mak.reset(
            KMSManager(*connection).createMAKCustom("bench", kKeyBits, kVYRPublicKeyAlgorithm_RSA));
        // The key below points into this database and is used until its ID is read, so the
        // database must stay alive that long. It is freed when the constructor ends.
        const KeyDB keys(mak->getKeyDB());
        VYRKeyDBObj* key = VYRsdkUtil::firstKeyInKeyDB(keys.get());
        publicKey = VYRsdkUtil::exportKey(key, false);
        const KeyDB pair(mak->getKeyPair());
        // The pair is exported with true, where the public text above took false, because
        // BM_GpgDecrypt needs a key that can decrypt.
        keyPair = VYRsdkUtil::exportKey(VYRsdkUtil::firstKeyInKeyDB(pair.get()), true);
        // The first two characters of the ID string are dropped, and the rest is what the OpenPGP
        // library's "keyid" lookup and gpg's -r receive.
        keyID = VYRsdkUtil::getKeyIDString(key).substr(2);
        input.assign(kInputSize, 0);
        // Each byte is bits 24 to 31 of the product, so the input is varied yet the same in every
        // run. Index 1 gives 0x9E3779B1 and the byte 0x9E; index 2 gives 0x13C6EF362, whose
        // shifted value 0x13C is cut to 0x3C.
        for (size_t index = 0; index < input.size(); ++index)
            input[index] = static_cast<unsigned char>(index * 2654435761u >> 24);
    }

    std::unique_ptr<MAK> mak;
    std::string publicKey;
    std::string keyPair;
    std::string keyID;
    std::vector<unsigned char> input;
    /// What the client made of the input, for the decrypting side.
    std::vector<unsigned char> encrypted;
    // Takes the same key size as the MAK, so that the bare RSA work is comparable with the
    // client's.
    OpenSSLWork work{kKeyBits};
};

Fixture& fixture()
{
    // Made on the first call, which each benchmark does ahead of its loop, so the setup is not
    // timed. It is never deleted, so no destructor runs for it at exit.
    static Fixture* made = new Fixture;
    return *made;
}

std::unique_ptr<EncodeResult> sEncodeResult(Fixture& bench)
{
    EncodeOptions options;
    // Only an encryption key is set and no signing key, which matches the bare OpenSSL work: it
    // has no signature either.
    options.addEncryptionMAK(*bench.mak);
    std::unique_ptr<EncodeResult> result(
        KMSManager(*bench.connection).encodeData(options, bench.input.data(), bench.input.size()));
    // The empty check comes first because at(0) needs an element. Throwing keeps a failed encode
    // from being timed as a fast one.
    if (result->empty() || result->at(0)->getStatus() != 0)
        throw std::runtime_error("the encode failed");
    return result;
}

size_t sEncode(Fixture& bench)
{
    // The size is read before the temporary result is destroyed, and that destruction falls inside
    // the timed round.
    return sEncodeResult(bench)->at(0)->data.getSize();
}

/// The input encrypted by the client, made once.
const std::vector<unsigned char>& sEncrypted(Fixture& bench)
{
    // An empty vector means "not made yet". If the encode throws, the vector stays empty and the
    // next call tries again.
    if (bench.encrypted.empty()) {
        const std::unique_ptr<EncodeResult> result = sEncodeResult(bench);
        const Data& data = result->at(0)->data;
        // The bytes belong to the result, which dies at the end of this block, so they are copied
        // out.
        bench.encrypted.assign(data.peekData(), data.peekData() + data.getSize());
    }
    return bench.encrypted;
}

size_t sDecode(Fixture& bench)
{
    const std::vector<unsigned char>& encrypted = sEncrypted(bench);
    DecodeOptions options;
    options.addDecryptionMAK(*bench.mak);
    const std::unique_ptr<DecodeResult> result(
        KMSManager(*bench.connection).decodeData(options, encrypted.data(), encrypted.size()));
    // Beyond the status, the size must equal the input's, so a truncated result cannot pass for a
    // finished decode.
    if (result->empty() ||
        result->at(0)->getDecryptionStatus() != kVYRqelDecryptionStatus_Decrypted ||
        result->at(0)->data.getSize() != kInputSize)
        throw std::runtime_error("the decode failed");
    return result->at(0)->data.getSize();
}

void BM_EncodeData(benchmark::State& state)
{
    Fixture& bench = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(sEncode(bench));
    // Counts input bytes rather than output bytes, so that all sides share one measure: 5
    // iterations make 335,544,320 bytes.
    state.SetBytesProcessed(int64_t(state.iterations() * kInputSize));
}

void BM_DecodeData(benchmark::State& state)
{
    Fixture& bench = fixture();
    // Fills the cache before the clock starts; otherwise the first decode would also pay for an
    // encode.
    sEncrypted(bench);
    for (auto _ : state)
        benchmark::DoNotOptimize(sDecode(bench));
    state.SetBytesProcessed(int64_t(state.iterations() * kInputSize));
}

/// What encrypting contains: one RSA encryption of the session key, AES-256-CFB and SHA-1 over
/// the bytes.
void BM_OpenSSLEncryptWork(benchmark::State& state)
{
    Fixture& bench = fixture();
    // Allocated and zeroed once outside the loop, so the rounds do not pay for fresh memory.
    std::vector<unsigned char> output(kInputSize);
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench.work.encryptSessionKey());
        bench.work.cipherWithHash(bench.input, output.data(), true);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kInputSize));
}

/// What decrypting contains: one RSA decryption of the session key, AES-256-CFB and SHA-1 over
/// the bytes.
void BM_OpenSSLDecryptWork(benchmark::State& state)
{
    Fixture& bench = fixture();
    std::vector<unsigned char> output(kInputSize);
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench.work.decryptSessionKey());
        // Runs over the plain input instead of real ciphertext: the work of CFB and SHA-1 depends
        // on the number of bytes, not on their values.
        bench.work.cipherWithHash(bench.input, output.data(), false);
        benchmark::DoNotOptimize(output.data());
    }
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
    // The false means that the library reads the caller's buffer without copying it, so the buffer
    // must outlive the input object.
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
        // Again no copy, as duplicating 64 MiB would add to the time measured.
        sCheckRnp(rnp_input_from_memory(&input, bench.input.data(), bench.input.size(), false));
        sCheckRnp(rnp_output_to_memory(&output, 0));
        sCheckRnp(rnp_op_encrypt_create(&op, ffi, input, output));
        sCheckRnp(rnp_op_encrypt_add_recipient(op, key));
        sCheckRnp(rnp_op_encrypt_set_cipher(op, "AES256"));
        // Compression is turned off here as -z0 does for gpg, so that both sides only encrypt.
        sCheckRnp(rnp_op_encrypt_set_compression(op, "Uncompressed", 0));
        sCheckRnp(rnp_op_encrypt_execute(op));
        // The operation refers to the input and output, so it is destroyed before them.
        rnp_op_encrypt_destroy(op);
        rnp_output_destroy(output);
        rnp_input_destroy(input);
    }
    // The handle belongs to the ffi object and has to go first.
    rnp_key_handle_destroy(key);
    rnp_ffi_destroy(ffi);
    state.SetBytesProcessed(int64_t(state.iterations() * kInputSize));
}

/// A home of gpg's own with the key given, and the command lines run in it.
struct GpgHome {
    explicit GpgHome(const std::string& key) { outputOf(with({"--import"}), key); }
    // Importing can start an agent that outlives the command. It is stopped here, while the folder
    // still exists, since members are destroyed after this body.
    ~GpgHome() { run({"gpgconf", "--homedir", home.path().string(), "--kill", "gpg-agent"}); }

    std::vector<std::string> with(std::vector<std::string> arguments) const
    {
        // The shared options precede the command given by the caller. --yes lets each round
        // overwrite the same output file, and --trust-model always lets batch mode encrypt to a
        // key that nobody has certified.
        std::vector<std::string> command = {
            "gpg",          "--homedir", home.path().string(), "--batch",
            "--yes",        "--quiet",   "--pinentry-mode",    "loopback",
            "--passphrase", "",          "--trust-model",      "always"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return command;
    }

    std::string write(const char* name, std::span<const unsigned char> bytes) const
    {
        return home.write(
            name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }

    ScratchFolder home;
};

void sRunGpg(const std::vector<std::string>& command)
{
    const Outcome done = run(command);
    if (done.status != 0)
        throw std::runtime_error(done.errors);
}

void BM_GpgNoCompression(benchmark::State& state)
{
    Fixture& bench = fixture();
    const GpgHome gpg(bench.publicKey);
    const std::string input = gpg.write("input", bench.input);
    const std::string output = (gpg.home.path() / "output").string();
    // Each round starts a new gpg process, so process start and file reading and writing are part
    // of its time.
    for (auto _ : state)
        sRunGpg(gpg.with({"-z0", "--cipher-algo", "AES256", "-r", bench.keyID, "-o", output,
                          "--encrypt", input}));
    state.SetBytesProcessed(int64_t(state.iterations() * kInputSize));
}

/// gpg decrypting what the client encrypted, into a file.
void BM_GpgDecrypt(benchmark::State& state)
{
    Fixture& bench = fixture();
    const GpgHome gpg(bench.keyPair);
    // Has the client encrypt the input, if it has not yet, before the loop begins.
    const std::string input = gpg.write("input.gpg", sEncrypted(bench));
    const std::string output = (gpg.home.path() / "output").string();
    for (auto _ : state)
        sRunGpg(gpg.with({"-o", output, "--decrypt", input}));
    state.SetBytesProcessed(int64_t(state.iterations() * kInputSize));
}

// Finds the line that starts with the field and a colon. For "VmHWM:   2048 kB" the number parser
// skips the blanks, stops at the unit and gives 2048. A field that is not found gives 0.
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

/// The growth of the resident peak over the state before a treatment of the input, per byte of
/// input, in a child so that nothing else of the run counts.
template <typename Treatment>
void sPeakMemory(benchmark::State& state, Treatment treat)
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
            treat(bench);
            const long peak = sStatusKiB("VmHWM");
            // The peak is in KiB, hence the 1024. The input was resident before the treatment and
            // is missing from the growth, so 1 is added for it: a growth of 131,072 KiB is 2
            // inputs and gives 3.
            const double grown = double(peak - before) * 1024 / double(kInputSize) + 1;
            // The child has its own copy of the memory, so setting ratio there would not reach the
            // parent; the figure travels through the pipe.
            [[maybe_unused]] const auto written = ::write(pipe[1], &grown, sizeof grown);
            // Leaves without running exit handlers or static destructors, which belong to the
            // parent.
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

void BM_EncodeDataPeakMemory(benchmark::State& state)
{
    sPeakMemory(state, sEncode);
}

void BM_DecodeDataPeakMemory(benchmark::State& state)
{
    // The ciphertext must exist before the fork. Otherwise the child would encode it first and its
    // peak would include that work.
    sEncrypted(fixture());
    sPeakMemory(state, sDecode);
}

} // namespace

BENCHMARK(BM_EncodeData)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RNPAlone)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GpgNoCompression)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenSSLEncryptWork)->Unit(benchmark::kMillisecond)->Iterations(5);
// One iteration is enough, because each round overwrites the ratio and only the last is reported.
BENCHMARK(BM_EncodeDataPeakMemory)->Iterations(1);
BENCHMARK(BM_DecodeData)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GpgDecrypt)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenSSLDecryptWork)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecodeDataPeakMemory)->Iterations(1);
BENCHMARK_MAIN();
