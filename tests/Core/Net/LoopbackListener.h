// A listening socket on 127.0.0.1 at a free port, with a bounded wait for each connection.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace testsupport {

inline sockaddr_in loopbackAddress(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

class LoopbackListener
{
public:
    LoopbackListener()
    {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = loopbackAddress(0);
        socklen_t length = sizeof(address);
        if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(socket_, 16) != 0 ||
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackListener()
    {
        if (socket_ >= 0)
            ::close(socket_);
    }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    // 0 when the socket could not listen.
    int port() const { return port_; }

    // A connected client socket, or -1 when none arrived in time.
    int acceptWithin(int milliseconds) const
    {
        pollfd fd{socket_, POLLIN, 0};
        if (::poll(&fd, 1, milliseconds) <= 0)
            return -1;
        return ::accept(socket_, nullptr, nullptr);
    }

private:
    int socket_ = -1;
    int port_ = 0;
};

}  // namespace testsupport
