// The test key server as a program of its own, for the demo: it listens on a loopback port, writes
// its trust anchor to a file, lets one user log in, prints its port and serves until it is stopped
// or the process that started it ends.

#include "tests/server/KeyServer.h"

#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

constexpr const char* kUsage =
    "usage: vyr_key_server TRUST_ANCHOR_FILE USER\n"
    "The user's passphrase comes in VYR_DEMO_PASSPHRASE. The server\n"
    "prints its port and serves until SIGINT, SIGTERM or its parent's end.\n";
constexpr const char* kPassphraseVariable = "VYR_DEMO_PASSPHRASE";
constexpr int kUsageError = 2;

/// The signals that stop the server. Blocked before the server's thread starts, which inherits
/// the mask, they reach the main thread's wait alone. The end of the parent sends one too, so
/// that a server whose script was killed does not serve on.
sigset_t sArrangeStop()
{
    const pid_t parent = getppid();
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    if (pthread_sigmask(SIG_BLOCK, &stop, nullptr) != 0 || prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 ||
        getppid() != parent)
        throw std::runtime_error("cannot tie the server's end to its parent's");
    return stop;
}

void sWriteFile(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file.flush())
        throw std::runtime_error("cannot write " + path);
}

} // namespace

int main(int argc, char** argv)
{
    const char* passphrase = std::getenv(kPassphraseVariable);
    if (argc != 3 || passphrase == nullptr || *passphrase == '\0') {
        std::cerr << kUsage;
        return kUsageError;
    }
    try {
        const sigset_t stop = sArrangeStop();
        VYR::test::KeyServer server({.keepRequests = false});
        server.addUser(argv[2], passphrase);
        sWriteFile(argv[1], server.certificatePem());
        std::cout << server.port() << std::endl;
        int received = 0;
        sigwait(&stop, &received);
        return EXIT_SUCCESS;
    } catch (const std::exception& failure) {
        std::cerr << "vyr_key_server: " << failure.what() << '\n';
        return EXIT_FAILURE;
    }
}
