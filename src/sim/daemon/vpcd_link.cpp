/*
 * Moves one non-blocking TCP socket through the phases Off, Connecting and Connected. Update
 * compares the ATR of the chip now at the contacts with the card being presented and starts or
 * drops the connection. The owner polls Fd for Events and hands the result to OnEvents, which
 * completes the connect, feeds received bytes to the card and queues its replies for Flush.
 * StartConnect sets socket, phase and card together and Disconnect clears them together, so a
 * phase other than Off means that all three are there.
 */
#include "vpcd_link.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/text.h"
#include "sim/smartcard_sim.h"

namespace halvex {

VpcdLink::VpcdLink(const VpcdAddress& address, SimPrinter& printer) : m_address(address), m_printer(printer) {}

VpcdLink::~VpcdLink() {
    if (m_fd >= 0) ::close(m_fd);
}

// A pending connect reports its end, good or bad, as writability. Once connected, POLLOUT is asked
// for only while bytes are queued, because an idle socket is nearly always writable and would wake
// each poll at once.
short VpcdLink::Events() const {
    if (m_phase == Phase::Connecting) return POLLOUT;
    return static_cast<short>(POLLIN | (m_out.empty() ? 0 : POLLOUT));
}

void VpcdLink::Update(uint64_t nowMs) {
    std::span<const uint8_t> atr = SimChipAtr(SimChipAtContacts(m_printer.Snapshot()));
    if (atr.empty()) {
        if (m_phase != Phase::Off) Disconnect("the card left the contacts");
        // With no chip there is nothing to retry, so the next card connects without waiting, and a
        // failure for it is reported afresh.
        m_retryAt = 0;
        m_reportedFailure = false;
        return;
    }
    std::vector<uint8_t> wanted(atr.begin(), atr.end());
    // Cards are told apart by ATR alone: a swap for a chip with the same ATR keeps the connection.
    // After a drop here the next line can reconnect in the same call.
    if (m_phase != Phase::Off && m_card && m_card->Atr() != wanted) Disconnect("another card");
    if (m_phase == Phase::Off && nowMs >= m_retryAt) StartConnect(wanted, nowMs);
}

void VpcdLink::StartConnect(const std::vector<uint8_t>& atr, uint64_t nowMs) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string port = std::to_string(m_address.port);
    int rc = ::getaddrinfo(m_address.host.c_str(), port.c_str(), &hints, &found);
    int fd = -1;
    int failure = 0;
    if (rc == 0) {
        for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
            fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
            if (fd < 0) continue;
            // EINPROGRESS is the normal answer of a non-blocking connect and counts as success
            // here; OnEvents learns the real outcome later. Other errors close the socket and move
            // on to the next address.
            if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0 || errno == EINPROGRESS) break;
            failure = errno;
            ::close(fd);
            fd = -1;
        }
        ::freeaddrinfo(found);
    }
    if (fd < 0) {
        if (!m_reportedFailure)
            std::fprintf(stderr, "halvex-printer-sim: vpcd at %s:%u: %s\n", m_address.host.c_str(), m_address.port,
                         rc != 0 ? ::gai_strerror(rc) : std::strerror(failure));
        // Keeps a vpcd that isn't running from printing a message at each retry; cleared once a
        // connection stands or the card leaves the contacts.
        m_reportedFailure = true;
        m_retryAt = nowMs + kRetryMs;
        return;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    m_fd = fd;
    // Set even if connect succeeded at once: the socket is then writable, and OnEvents finishes
    // the step in the usual way.
    m_phase = Phase::Connecting;
    m_card = std::make_unique<VpcdCard>(atr);
    m_out.clear();
}

// Leaves m_retryAt alone, so a caller that wants a pause sets it after this call. The message
// appears only for a card that was announced as in.
void VpcdLink::Disconnect(const char* why) {
    if (m_phase == Phase::Connected) std::fprintf(stderr, "halvex-printer-sim: vpcd card out (%s)\n", why);
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_phase = Phase::Off;
    m_card.reset();
    m_out.clear();
}

void VpcdLink::Flush() {
    while (!m_out.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE,
        // which would end the process by default.
        ssize_t n = ::send(m_fd, m_out.data(), m_out.size(), MSG_NOSIGNAL);
        // What is left stays in m_out, which makes Events ask for POLLOUT and OnEvents call again.
        // If 200 of 300 bytes went out before the socket filled up, the last 100 wait in order.
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (n <= 0) {
            Disconnect("vpcd closed the connection");
            return;
        }
        m_out.erase(m_out.begin(), m_out.begin() + n);
    }
}

void VpcdLink::OnEvents(short revents, uint64_t nowMs) {
    if (m_fd < 0 || revents == 0) return;
    if (m_phase == Phase::Connecting) {
        // Writability alone doesn't tell success from failure; SO_ERROR holds the result of the
        // connect, 0 when it stands.
        int failure = 0;
        socklen_t size = sizeof failure;
        ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &failure, &size);
        if (failure != 0) {
            if (!m_reportedFailure)
                std::fprintf(stderr, "halvex-printer-sim: vpcd at %s:%u: %s\n", m_address.host.c_str(), m_address.port,
                             std::strerror(failure));
            m_reportedFailure = true;
            Disconnect("no connection");
            m_retryAt = nowMs + kRetryMs;
            return;
        }
        m_phase = Phase::Connected;
        m_reportedFailure = false;
        std::fprintf(stderr, "halvex-printer-sim: vpcd card in, ATR %s\n",
                     BytesToHex(m_card->Atr().data(), m_card->Atr().size()).c_str());
        return;
    }
    // Input is looked at before POLLHUP, so bytes sent just before the peer closed still reach the
    // card; the close itself then shows as a recv of 0.
    if (revents & POLLIN) {
        uint8_t buffer[1024];
        ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            Disconnect("vpcd closed the connection");
            m_retryAt = nowMs + kRetryMs;
            return;
        }
        if (n > 0) {
            std::vector<uint8_t> reply = m_card->Receive(std::span<const uint8_t>(buffer, static_cast<size_t>(n)));
            m_out.insert(m_out.end(), reply.begin(), reply.end());
        }
    } else if (revents & (POLLERR | POLLHUP)) {
        Disconnect("vpcd closed the connection");
        m_retryAt = nowMs + kRetryMs;
        return;
    }
    if (!m_out.empty()) Flush();
}

}  // namespace halvex
