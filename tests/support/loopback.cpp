// A listening TCP socket on the loopback address.

#include "tests/support/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace VYR::test {

// Opens an IPv4 listener that only this machine can reach and returns it with its port. The port
// is left at zero, so the system picks a free one and parallel tests do not collide.
Listener listenOnLoopback(int backlog, const char* who)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The steps run in this order and stop at the first failure. getsockname comes last and
    // overwrites the address with the port that bind chose.
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener, backlog) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        // If socket itself failed there is no descriptor to close.
        if (listener >= 0)
            close(listener);
        throw std::runtime_error(std::string(who) + " cannot listen");
    }
    return {listener, ntohs(address.sin_port)};
}

} // namespace VYR::test
