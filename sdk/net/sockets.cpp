// TCP sockets over the system's BSD sockets, with TLS sessions in the path when bound.

#include "sdk/base/failure.h"
#include "sdk/net/session.h"

#include <vyr/sdk/sockets.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

using namespace VYR::sdk;

namespace {

// What VYRDottedToInternetAddress returns for null or for text that is not an address.
constexpr uint32_t kNoAddress = 0xFFFFFFFF;

/// The system's option for one of ours.
struct OptionName {
    // The size is that of the value the system reads or writes: a caller's buffer must hold at
    // least that much when getting, and match it exactly when setting.
    int32_t option;
    int level, name;
    socklen_t size;
};

constexpr OptionName kOptions[] = {
    {kVYRSocketOption_SendTimeout, SOL_SOCKET, SO_SNDTIMEO, sizeof(timeval)},
    {kVYRSocketOption_ReceiveTimeout, SOL_SOCKET, SO_RCVTIMEO, sizeof(timeval)},
    {kVYRSocketOption_Error, SOL_SOCKET, SO_ERROR, sizeof(int32_t)},
};

// Any other level or an unlisted option fails, so nothing outside the table reaches the system.
// The reference stays good because the table is static.
const OptionName& sOption(int32_t level, int32_t option)
{
    require(level == kVYRSocketLevel_Socket);
    const auto* known = std::ranges::find(kOptions, option, &OptionName::option);
    require(known != std::end(kOptions));
    return *known;
}

// These errors come from a non-blocking socket, and also from a blocking one whose send or receive
// timeout ran out, which is why the callers report a timeout.
bool sWouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}

int64_t sSendPlain(VYRSocket socket, const void* buffer, size_t length)
{
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE and by
    // default end the process. The count returned may be less than the length.
    const ssize_t sent = ::send(socket, buffer, length, MSG_NOSIGNAL);
    if (sent >= 0)
        return sent;
    return sWouldBlock(errno) ? kVYRError_SocketsTimedOut : kVYRError_SocketsClosed;
}

int64_t sReceivePlain(VYRSocket socket, void* buffer, size_t capacity, bool peek)
{
    const ssize_t received = ::recv(socket, buffer, capacity, peek ? MSG_PEEK : 0);
    // 0 for a non-empty buffer means that the peer has finished sending.
    if (received >= 0)
        return received;
    return sWouldBlock(errno) ? kVYRError_SocketsTimedOut : kVYRError_SocketsClosed;
}

// An fd_set has room for descriptors below FD_SETSIZE only, and FD_ISSET beyond that is undefined.
// An absent set sets no limit.
bool sFits(const fd_set* set, int32_t count)
{
    return !set || count <= FD_SETSIZE;
}

// Counts as select does: a descriptor that is both readable and writable adds 2.
int32_t sReadyCount(int32_t count, const fd_set* readable, const fd_set* writable,
                    const fd_set* exceptional)
{
    int32_t ready = 0;
    for (int fd = 0; fd < count; ++fd) {
        for (const fd_set* set : {readable, writable, exceptional})
            ready += set && FD_ISSET(fd, set) ? 1 : 0;
    }
    return ready;
}

/// The sockets of a read set whose sessions already hold decrypted bytes.
std::vector<int> sDecryptedWaiting(int32_t count, const fd_set* readable)
{
    std::vector<int> waiting;
    for (int fd = 0; readable && fd < count; ++fd) {
        if (!FD_ISSET(fd, readable))
            continue;
        if (VYRtlsSession* session = boundSession(fd); session && holdsDecryptedBytes(*session))
            waiting.push_back(fd);
    }
    return waiting;
}

} // namespace

VYRSocket VYROpenSocket(int32_t family, int32_t type, int32_t protocol)
{
    if (family != kVYRAddressFamily_IPv4 || type != kVYRSocketType_Stream)
        return kVYRInvalidSocket;
    return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, protocol);
}

// The session is detached while the descriptor is still open, because its close notice goes out
// over it. A binding left behind would also be found by a later socket that gets the same number.
int32_t VYRCloseSocket(VYRSocket socket)
{
    return guarded([&] {
        require(socket >= 0);
        if (VYRtlsSession* session = boundSession(socket))
            detachSession(*session);
        // On Linux the descriptor is already released when close reports EINTR, so this counts as
        // closed; a second close could hit a descriptor opened since.
        if (::close(socket) != 0 && errno != EINTR)
            fail(kVYRError_BadParams);
    });
}

int32_t VYRConnect(VYRSocket socket, const VYRSocketAddress* address, size_t length)
{
    return guarded([&] {
        require(address && length >= sizeof(sockaddr_in) &&
                address->family == kVYRAddressFamily_IPv4);
        sockaddr_in target{};
        target.sin_family = AF_INET;
        // Port and address are copied as they stand, so they must already be in network byte
        // order, as VYRHostToNetShort and VYRDottedToInternetAddress give them.
        target.sin_port = address->port;
        target.sin_addr.s_addr = address->address;
        if (::connect(socket, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0 &&
            errno != EINPROGRESS)
            fail(kVYRError_SocketsNotConnected);
    });
}

int32_t VYRSelect(int32_t count, fd_set* readable, fd_set* writable, fd_set* exceptional,
                  const timeval* timeout)
{
    if (count < 0 || !sFits(readable, count) || !sFits(writable, count) ||
        !sFits(exceptional, count))
        return kVYRError_BadParams;

    // Bytes that a session has already decrypted do not show on the descriptor.
    const std::vector<int> waiting = sDecryptedWaiting(count, readable);
    // When a session has bytes ready, the zero timeout makes select only poll, since waiting could
    // block on data already here. The copy keeps the caller's timeout unchanged.
    timeval remaining = waiting.empty() && timeout ? *timeout : timeval{};
    int ready;
    do
        ready = ::select(count, readable, writable, exceptional,
                         waiting.empty() && !timeout ? nullptr : &remaining);
    while (ready < 0 && errno == EINTR);
    if (ready < 0)
        return kVYRError_BadParams;
    if (waiting.empty())
        return ready;
    for (int fd : waiting)
        FD_SET(fd, readable);
    // Recounted rather than added up, as a waiting socket may also have been found by select. If
    // select finds only 5 readable and 5 is waiting too, the result is 1, not 2.
    return sReadyCount(count, readable, writable, exceptional);
}

int32_t VYRGetSocketOptions(VYRSocket socket, int32_t level, int32_t option, void* value,
                            uint32_t* length)
{
    return guarded([&] {
        const OptionName& name = sOption(level, option);
        // On entry the length is the room in the buffer; on success it becomes the size written.
        require(value && length && *length >= name.size);
        socklen_t size = name.size;
        if (::getsockopt(socket, name.level, name.name, value, &size) != 0)
            fail(kVYRError_BadParams);
        *length = size;
    });
}

int32_t VYRSetSocketOptions(VYRSocket socket, int32_t level, int32_t option, const void* value,
                            uint32_t length)
{
    return guarded([&] {
        const OptionName& name = sOption(level, option);
        // The Error option can only be read.
        require(option != kVYRSocketOption_Error && value && length == name.size);
        if (::setsockopt(socket, name.level, name.name, value, name.size) != 0)
            fail(kVYRError_BadParams);
    });
}

// Returns a byte count or an error code. A null buffer is accepted only with length 0. A bound TLS
// session takes over the sending; otherwise the bytes go out as they are.
int64_t VYRSend(VYRSocket socket, const void* buffer, size_t length, int32_t flags)
{
    if (socket < 0 || (!buffer && length != 0) || flags != 0)
        return kVYRError_BadParams;
    if (VYRtlsSession* session = boundSession(socket))
        return sendThrough(*session, buffer, length);
    return sSendPlain(socket, buffer, length);
}

int64_t VYRReceive(VYRSocket socket, void* buffer, size_t capacity, int32_t flags)
{
    // Peek is the one flag accepted; any other bit is refused rather than ignored.
    if (socket < 0 || (!buffer && capacity != 0) || (flags & ~kVYRReceiveFlag_Peek) != 0)
        return kVYRError_BadParams;
    const bool peek = (flags & kVYRReceiveFlag_Peek) != 0;
    if (VYRtlsSession* session = boundSession(socket))
        return receiveThrough(*session, buffer, capacity, peek);
    return sReceivePlain(socket, buffer, capacity, peek);
}

uint32_t VYRDottedToInternetAddress(const char* text)
{
    in_addr address{};
    if (!text || ::inet_pton(AF_INET, text, &address) != 1)
        return kNoAddress;
    return address.s_addr;
}

uint16_t VYRHostToNetShort(uint16_t port)
{
    // On a little-endian machine 443, or 0x01BB, becomes 0xBB01.
    return htons(port);
}

int32_t VYRGetHostByName(const char* name, VYRHostEntry** entry)
{
    return guarded([&] {
        require(name && entry);
        addrinfo hints{};
        // Asking for IPv4 only is what makes the cast to sockaddr_in below right.
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(name, nullptr, &hints, &found) != 0)
            fail(kVYRError_HostNotFound);
        VYR::Owned<addrinfo, freeaddrinfo> owner(found);

        std::vector<uint32_t> addresses;
        for (const addrinfo* at = found; at; at = at->ai_next) {
            const uint32_t address =
                reinterpret_cast<const sockaddr_in*>(at->ai_addr)->sin_addr.s_addr;
            // Repeated addresses are dropped, and the resolver's order is kept.
            if (std::ranges::find(addresses, address) == addresses.end())
                addresses.push_back(address);
        }
        if (addresses.empty())
            fail(kVYRError_HostNotFound);

        // One block: the entry, then its addresses.
        const size_t size = sizeof(VYRHostEntry) + addresses.size() * sizeof(uint32_t);
        auto* made = static_cast<VYRHostEntry*>(::operator new(size));
        // The list starts right behind the entry in the same block, so it must not be freed by
        // itself.
        auto* list = reinterpret_cast<uint32_t*>(made + 1);
        std::ranges::copy(addresses, list);
        made->count = static_cast<uint32_t>(addresses.size());
        made->addresses = list;
        *entry = made;
    });
}

// One delete releases the entry with its addresses, matching the plain operator new that made the
// block. Null is allowed.
int32_t VYRFreeHostEntry(VYRHostEntry* entry)
{
    ::operator delete(entry);
    return kVYRError_NoErr;
}
