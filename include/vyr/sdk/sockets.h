/*
 * TCP sockets over IPv4: open, connect, wait, send, receive, close and host look-up. A socket that
 * carries a TLS session (<vyr/sdk/tls.h>) sends and receives through it.
 */

#ifndef VYR_SDK_SOCKETS_H
#define VYR_SDK_SOCKETS_H

#include <vyr/export.h>

#include <stddef.h>
#include <stdint.h>
#include <sys/select.h>
#include <sys/time.h>

VYR_BEGIN_DECLS

/** A socket is an operating-system descriptor; the invalid one has all bits set. */
typedef int VYRSocket;
#define kVYRInvalidSocket ((VYRSocket)-1)

enum {
    kVYRAddressFamily_IPv4 = 2,
    kVYRSocketType_Stream = 1,
    kVYRSocketProtocol_Default = 0,

    /** The level of the socket options below. */
    kVYRSocketLevel_Socket = 0xFFFF,
    /** struct timeval: how long one blocked send may wait. */
    kVYRSocketOption_SendTimeout = 0x1005,
    /** struct timeval: how long one blocked receive, or a TLS handshake's read, may wait. */
    kVYRSocketOption_ReceiveTimeout = 0x1006,
    /** int32_t, read only: the pending error of a connect, 0 when none. */
    kVYRSocketOption_Error = 0x1007,

    /** VYRReceive leaves the bytes waiting. */
    kVYRReceiveFlag_Peek = 0x2
};

/** An IPv4 address with port, in a store of the size of any socket address. */
typedef struct VYRSocketAddress {
    uint16_t family;  /* kVYRAddressFamily_IPv4 */
    uint16_t port;    /* network byte order */
    uint32_t address; /* network byte order */
    uint8_t reserved[120];
} VYRSocketAddress;

/** The IPv4 addresses of a host, in the order the resolver gives them. */
typedef struct VYRHostEntry {
    uint32_t count;
    const uint32_t* addresses; /* network byte order */
} VYRHostEntry;

/** A new socket, which the caller closes with VYRCloseSocket; kVYRInvalidSocket on failure. */
VYR_API VYRSocket VYROpenSocket(int32_t family, int32_t type, int32_t protocol);

/**
 * Closes a socket. A TLS session on it first sends its close notice (without waiting) and is then
 * detached: it sends nothing more, and stays the caller's to free.
 */
VYR_API int32_t VYRCloseSocket(VYRSocket socket);

/**
 * Connects to an IPv4 address. On a non-blocking socket a connect still in progress is success:
 * wait for the socket to become writable and read kVYRSocketOption_Error. Fails with
 * kVYRError_SocketsNotConnected when the connect was refused at once.
 */
VYR_API int32_t VYRConnect(VYRSocket socket, const VYRSocketAddress* address, size_t length);

/**
 * Waits as select() does and gives the number of ready descriptors, 0 on time-out, a negative code
 * on failure. A socket whose TLS session holds decrypted bytes not yet received is readable.
 * Descriptors must be below FD_SETSIZE.
 */
VYR_API int32_t VYRSelect(int32_t count, fd_set* readable, fd_set* writable, fd_set* exceptional,
                          const struct timeval* timeout);

/** Reads a socket option of the list above into `value`, whose size `length` gives and gets. */
VYR_API int32_t VYRGetSocketOptions(VYRSocket socket, int32_t level, int32_t option, void* value,
                                    uint32_t* length);

/** Sets a socket option of the list above. */
VYR_API int32_t VYRSetSocketOptions(VYRSocket socket, int32_t level, int32_t option,
                                    const void* value, uint32_t length);

/**
 * Sends bytes, through the socket's TLS session when it has one, and gives how many were sent, or a
 * negative code. A peer that has gone raises no signal: the send fails with
 * kVYRError_SocketsClosed.
 */
VYR_API int64_t VYRSend(VYRSocket socket, const void* buffer, size_t length, int32_t flags);

/**
 * Receives up to `capacity` bytes, through the socket's TLS session when it has one, and gives how
 * many arrived: 0 when the peer closed the connection in order, a negative code otherwise:
 * kVYRError_SocketsTimedOut when a non-blocking socket has nothing yet or the receive time-out
 * passed, kVYRError_SocketsClosed when the connection broke off.
 */
VYR_API int64_t VYRReceive(VYRSocket socket, void* buffer, size_t capacity, int32_t flags);

/** The address of a text in strict dotted-decimal form, or all ones for any other text. */
VYR_API uint32_t VYRDottedToInternetAddress(const char* text);

/** A port number in network byte order. */
VYR_API uint16_t VYRHostToNetShort(uint16_t port);

/**
 * Looks up the IPv4 addresses of a host name. The entry is the caller's, freed with
 * VYRFreeHostEntry. Fails with kVYRError_HostNotFound when the name has none.
 */
VYR_API int32_t VYRGetHostByName(const char* name, VYRHostEntry** entry);

VYR_API int32_t VYRFreeHostEntry(VYRHostEntry* entry);

VYR_END_DECLS

#endif
