// A kept-alive call through the whole client, against a bare exchange of the same bytes over the
// same TLS socket, and the live heap over many calls with faults among them.

#include "common/owned.h"
#include "qel/internal/AuthenticationManager.h"
#include "qel/internal/Connection.h"
#include "qel/internal/ServerInfoManager.h"
#include "qel/internal/SoapException.h"
#include "tests/server/KeyServer.h"
#include "tests/support/context.h"

#include <vyr/sdk.h>

#include <stdsoap2.h>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <stdexcept>
#include <string>

using namespace VYR;
using namespace VYR::qel::internal;
using namespace VYR::test;

namespace {

// Two benchmarks measure the client from different sides. The first runs server and client in one
// process, takes the last request the server logged and replays its bytes on the client's own
// socket, alternating with real calls so that both use one connection. The second forks the
// server, learns its port and certificate through a pipe, and compares heap readings before and
// after a long run of calls. In both, the server's certificate goes into the TLS context before
// the first call.
constexpr int kCallsForHeap = 10000;
// Also sets the warm-up length: 10000 / 10 = 1000 calls run before the first heap reading.
constexpr int kFaultEvery = 10;

/// A server, and a connection to it whose first call has opened the socket.
struct Session {
    // Members are destroyed in reverse order, so the connection goes before the TLS context it was
    // given as a raw pointer, and the server goes last.
    KeyServer server;
    Owned<VYRtlsContext, VYRFreeTLSContext> tls;
    std::unique_ptr<Connection> connection;

    Session()
    {
        VYRNewTLSContext(sharedContext(), out(tls));
        const std::string& anchor = server.certificatePem();
        VYRtlsAddTrustedCertificates(tls.get(), anchor.data(), anchor.size());
        connection =
            std::make_unique<Connection>(sharedContext(), tls.get(), "localhost", server.port());
        ServerInfoManager(*connection).getVersion();
    }
};

/// Sends a request on the socket as it stands and reads one whole answer, as a client that
/// already holds the bytes would.
void bareExchange(VYRSocket socket, const std::string& request)
{
    if (VYRSend(socket, request.data(), request.size(), 0) != int64_t(request.size()))
        throw std::runtime_error("the bare send failed");
    std::string answer;
    // The largest size_t, so the loop keeps reading until the header has given the real length.
    size_t expected = std::string::npos;
    char buffer[65536];
    while (answer.size() < expected) {
        const int64_t read = VYRReceive(socket, buffer, sizeof buffer, 0);
        if (read <= 0)
            throw std::runtime_error("the bare receive failed");
        answer.append(buffer, size_t(read));
        const size_t head = answer.find("\r\n\r\n");
        const size_t length = answer.find("Content-Length: ");
        if (expected == std::string::npos && head != std::string::npos &&
            length != std::string::npos) {
            size_t body = 0;
            // 16 is the length of "Content-Length: "; from_chars stops at the carriage return
            // after the digits.
            const char* digits = answer.data() + length + 16;
            std::from_chars(digits, answer.data() + head, body);
            // With the blank line found at 120 and a body of 300, the answer is whole at 120 + 4 +
            // 300 = 424 bytes.
            expected = head + 4 + body;
        }
    }
}

size_t liveHeap()
{
    const struct mallinfo2 info = mallinfo2();
    // Large blocks that malloc maps on their own are counted in hblkhd, not in uordblks.
    return info.uordblks + info.hblkhd;
}

void BM_KeptAliveCallAgainstBareExchange(benchmark::State& state)
{
    Session session;
    ServerInfoManager info(*session.connection);
    const std::string request = session.server.requests().back();
    // The client goes on using this socket, so each bare exchange must read its answer to the end,
    // or the next call would find the leftover bytes.
    const VYRSocket socket = session.connection->getSOAP()->socket;

    double call = 0, bare = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(info.getVersion());
        const auto between = std::chrono::steady_clock::now();
        bareExchange(socket, request);
        const auto end = std::chrono::steady_clock::now();
        call += std::chrono::duration<double>(between - start).count();
        bare += std::chrono::duration<double>(end - between).count();
    }
    // A reconnect would add a handshake to the call time and leave the socket taken above out of
    // date.
    if (session.server.connectionsAccepted() != 1)
        state.SkipWithError("the calls did not keep their socket");
    // Mean microseconds per iteration: 0.5 s in total over 1000 iterations gives 500.
    state.counters["call_us"] = benchmark::Counter(call * 1e6 / double(state.iterations()));
    state.counters["bare_us"] = benchmark::Counter(bare * 1e6 / double(state.iterations()));
    state.counters["call_per_bare"] = benchmark::Counter(call / bare);
}
BENCHMARK(BM_KeptAliveCallAgainstBareExchange);

/// A key server in a child process, so that its request log stays out of this heap.
class ForkedServer {
public:
    ForkedServer()
    {
        int announce[2], control[2];
        if (pipe(announce) != 0 || pipe(control) != 0)
            throw std::runtime_error("no pipes");
        pid_ = fork();
        if (pid_ == 0) {
            close(announce[0]);
            // If the child kept this write end, its read on the control pipe would never see the
            // end of file.
            close(control[1]);
            {
                const KeyServer server;
                const uint16_t port = server.port();
                const std::string& pem = server.certificatePem();
                const uint32_t length = uint32_t(pem.size());
                write(announce[1], &port, sizeof port);
                write(announce[1], &length, sizeof length);
                write(announce[1], pem.data(), pem.size());
                char ignored;
                while (read(control[0], &ignored, 1) > 0) {
                }
            }
            // Skips the exit handlers and buffered output inherited from the parent; the block
            // above has already destroyed the server.
            _exit(0);
        }
        // With the parent's write end closed, a child that dies early ends the reads below instead
        // of blocking them.
        close(announce[1]);
        close(control[0]);
        control_ = control[1];
        uint32_t length = 0;
        // Port, length and text must be read in the order and sizes the child writes them.
        readAll(announce[0], &port_, sizeof port_);
        readAll(announce[0], &length, sizeof length);
        pem_.resize(length);
        readAll(announce[0], pem_.data(), length);
        close(announce[0]);
    }
    ~ForkedServer()
    {
        // Closing the pipe ends the child's read loop, so it must come before the wait, which
        // would otherwise never return.
        close(control_);
        waitpid(pid_, nullptr, 0);
    }

    uint16_t port() const { return port_; }
    const std::string& certificatePem() const { return pem_; }

private:
    static void readAll(int fd, void* into, size_t size)
    {
        auto* at = static_cast<char*>(into);
        while (size > 0) {
            // A pipe may hand over fewer bytes than asked for, so the loop goes on from where the
            // last read stopped.
            const ssize_t got = read(fd, at, size);
            if (got <= 0)
                throw std::runtime_error("the server did not start");
            at += got;
            size -= size_t(got);
        }
    }

    pid_t pid_ = -1;
    int control_ = -1;
    uint16_t port_ = 0;
    std::string pem_;
};

void BM_LiveHeapOverCallsWithFaults(benchmark::State& state)
{
    for (auto _ : state) {
        const ForkedServer server;
        Owned<VYRtlsContext, VYRFreeTLSContext> tls;
        VYRNewTLSContext(sharedContext(), out(tls));
        VYRtlsAddTrustedCertificates(tls.get(), server.certificatePem().data(),
                                     server.certificatePem().size());
        Connection connection(sharedContext(), tls.get(), "localhost", server.port());
        ServerInfoManager info(connection);
        AuthenticationManager login(connection);
        int faults = 0;
        const auto calls = [&](int count) {
            for (int at = 0; at < count; ++at) {
                try {
                    // Index 0 counts too, so if each wrong login throws, the faults are 100 in the
                    // warm-up and 1000 in the measured run, 1100 in all.
                    if (at % kFaultEvery == 0)
                        login.authenticatePassphrase("nobody", "wrong");
                    else
                        benchmark::DoNotOptimize(info.getVersion());
                } catch (const SoapException& failure) {
                    ++faults;
                }
            }
        };
        // Lets allocations made once, on early calls and faults, fall before the first reading.
        calls(kCallsForHeap / kFaultEvery);
        const size_t before = liveHeap();
        calls(kCallsForHeap);
        const size_t after = liveHeap();
        // Converted before subtracting, since a heap that shrank would wrap around in size_t.
        state.counters["heap_growth_bytes"] = benchmark::Counter(double(after) - double(before));
        state.counters["faults"] = benchmark::Counter(double(faults));
    }
}
BENCHMARK(BM_LiveHeapOverCallsWithFaults)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
