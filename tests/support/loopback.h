// A listening TCP socket on the loopback address, for the test peers that stand in for servers.

#pragma once

#include <cstdint>

namespace VYR::test {

/// A socket descriptor that listens, and the port it listens on.
struct Listener {
    int socket = -1;
    uint16_t port = 0;
};

/// A TCP socket that listens on 127.0.0.1 at a port the system picks, with room for `backlog`
/// connections not yet accepted; the caller closes it. Throws std::runtime_error, naming `who`,
/// when it cannot listen.
Listener listenOnLoopback(int backlog, const char* who);

} // namespace VYR::test
