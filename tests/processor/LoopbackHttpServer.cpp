/*
 * Serves canned replies from one acceptor thread plus one thread per connection. A connection
 * thread reads a request head, records it, copies the current reply and sends it, pausing at the
 * gate if the reply asks for that. The mutex guards the reply, the gate and the request records,
 * while one condition variable announces new requests, an opened gate and shutdown. Waits for
 * incoming data and for the gate also watch the stopping flag, so the destructor can join the
 * threads.
 */
#include "processor/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <stdexcept>

namespace brevaro::test
{
namespace
{
// Short enough that stopping the server never waits noticeably, long enough not to spin.
constexpr int pollIntervalMs = 20;

// Waits for the socket to become readable, giving up early when the server stops.
bool waitReadable (int socket, const std::atomic<bool>& stopping)
{
    while (! stopping.load())
    {
        pollfd entry { socket, POLLIN, 0 };
        const auto result = ::poll (&entry, 1, pollIntervalMs);

        // Also positive when the peer has hung up; the recv that follows then reports it.
        if (result > 0)
            return true;

        if (result < 0 && errno != EINTR)
            return false;
    }

    return false;
}

bool sendAll (int socket, const std::string& bytes)
{
    size_t sent = 0;

    while (sent < bytes.size())
    {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a vanished
        // client into an error return instead of a SIGPIPE that would end the test process.
        const auto result = ::send (socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);

        if (result < 0 && errno == EINTR)
            continue;

        if (result <= 0)
            return false;

        sent += static_cast<size_t> (result);
    }

    return true;
}
} // namespace

LoopbackHttpServer::LoopbackHttpServer()
{
    listener = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (listener < 0)
        throw std::runtime_error ("cannot create the test server's socket");

    sockaddr_in address {};
    address.sin_family = AF_INET;
    // Port 0 lets the system pick a free port, which getsockname reads back below.
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t length = sizeof (address);

    // A throwing constructor runs no destructor, so the failure path closes the listener itself.
    if (::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (listener, 16) != 0
        || ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length) != 0)
    {
        ::close (listener);
        throw std::runtime_error ("cannot listen on 127.0.0.1");
    }

    port = ntohs (address.sin_port);
    // Started last, because the thread uses the listener at once.
    acceptor = std::thread ([this] { acceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    {
        const std::lock_guard lock (mutex);
        // Set under the mutex although it is atomic: otherwise a thread that had just checked the
        // gate, but was not yet asleep, could miss the notification and block the join.
        stopping.store (true);
    }

    changed.notify_all();
    // Joined first, since it may still be adding to the connections.
    acceptor.join();

    for (auto& connection : connections)
        connection.join();

    ::close (listener);
}

std::string LoopbackHttpServer::urlFor (const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string (port) + path;
}

void LoopbackHttpServer::setReply (Reply newReply)
{
    const std::lock_guard lock (mutex);
    gateOpen = ! newReply.hold;
    // Connections that have already copied the previous reply still send that one.
    reply = std::move (newReply);
}

void LoopbackHttpServer::openGate()
{
    {
        const std::lock_guard lock (mutex);
        gateOpen = true;
    }

    changed.notify_all();
}

bool LoopbackHttpServer::waitForRequests (int count, std::chrono::milliseconds timeout)
{
    std::unique_lock lock (mutex);
    // Counts from the server's construction, so after two requests, waiting for the next one takes
    // a count of 3.
    return changed.wait_for (lock, timeout, [&] { return requestCount >= count; });
}

int LoopbackHttpServer::getRequestCount() const
{
    const std::lock_guard lock (mutex);
    return requestCount;
}

std::string LoopbackHttpServer::getLastRequest() const
{
    const std::lock_guard lock (mutex);
    return lastRequest;
}

std::string LoopbackHttpServer::response (int status, const std::string& reason, const std::string& body,
                                          const std::string& extraHeaders)
{
    // The blank line follows extraHeaders directly, so each extra header must bring its own
    // "\r\n". A body of "{}" gives Content-Length 2.
    return "HTTP/1.1 " + std::to_string (status) + " " + reason + "\r\n"
           + "Content-Type: application/json\r\n"
           + "Content-Length: " + std::to_string (body.size()) + "\r\n"
           + "Connection: close\r\n" + extraHeaders + "\r\n" + body;
}

void LoopbackHttpServer::acceptLoop()
{
    while (waitReadable (listener, stopping))
    {
        const auto socket = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);

        if (socket >= 0)
            connections.emplace_back ([this, socket] { serve (socket); });
    }
}

void LoopbackHttpServer::serve (int socket)
{
    std::string head;
    char buffer[1024];

    // Searches everything received so far, so a blank line split across two reads is still found.
    while (head.find ("\r\n\r\n") == std::string::npos && waitReadable (socket, stopping))
    {
        const auto received = ::recv (socket, buffer, sizeof (buffer), 0);

        if (received <= 0)
            break;

        head.append (buffer, static_cast<size_t> (received));

        // Not HTTP (a TLS client hello, for one): hang up so the client fails at once.
        if (! std::isalpha (static_cast<unsigned char> (head.front())))
            break;
    }

    if (head.find ("\r\n\r\n") != std::string::npos)
    {
        Reply answer;

        {
            const std::lock_guard lock (mutex);
            ++requestCount;
            lastRequest = head;
            // Copied so that no lock is held while sending or waiting.
            answer = reply;
        }

        // Announced before sending, so a test can see the request while its answer is held back.
        changed.notify_all();

        if (sendAll (socket, answer.first))
        {
            bool go = true;

            if (answer.hold)
            {
                std::unique_lock lock (mutex);
                changed.wait (lock, [this] { return gateOpen || stopping.load(); });
                // On shutdown the rest is dropped and the connection closes after the first part.
                go = ! stopping.load();
            }

            if (go && sendAll (socket, answer.rest))
            {
                // Let the client read everything before the socket goes away, so no reset cuts the body.
                ::shutdown (socket, SHUT_WR);

                // Reads until the client closes its side, an error occurs or the server stops.
                while (waitReadable (socket, stopping) && ::recv (socket, buffer, sizeof (buffer), 0) > 0)
                {
                }
            }
        }
    }

    ::close (socket);
}

} // namespace brevaro::test
