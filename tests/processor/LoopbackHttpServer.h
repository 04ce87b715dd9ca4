#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brevaro::test
{

/** A tiny HTTP server on 127.0.0.1 for tests of code that fetches from the network.

    Every connection gets the same canned reply: raw bytes (status line, headers, body), optionally in two
    parts with a gate between them, so a test can hold the answer back (a server that never answers, or one
    that stops in the middle of a body) and let it go on later. A connection whose first byte is not a
    letter (a TLS handshake, say) is closed at once. Stopping closes every connection. */
class LoopbackHttpServer
{
public:
    /** What every connection is sent once its request has arrived. */
    struct Reply
    {
        std::string first;  ///< sent at once
        bool hold = false;  ///< when true, `rest` waits until `openGate` (or forever)
        std::string rest;   ///< sent after `first`, once the gate is open
    };

    /** Binds a free port on 127.0.0.1 and starts accepting; throws std::runtime_error when it cannot. */
    LoopbackHttpServer();

    /** Closes every connection and joins the server's threads. */
    ~LoopbackHttpServer();

    LoopbackHttpServer (const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator= (const LoopbackHttpServer&) = delete;

    /** "http://127.0.0.1:<port>" followed by `path`. */
    std::string urlFor (const std::string& path) const;

    /** The port the server listens on. */
    int getPort() const noexcept { return port; }

    /** The reply for connections whose request arrives from now on; also closes the gate if it holds. */
    void setReply (Reply newReply);

    /** Lets held replies send their rest. */
    void openGate();

    /** Waits until at least `count` requests have arrived in all; false when the timeout passes first. */
    bool waitForRequests (int count, std::chrono::milliseconds timeout);

    /** Number of complete request heads received so far. */
    int getRequestCount() const;

    /** The head of the last request received, up to and including its blank line. */
    std::string getLastRequest() const;

    /** A complete response with a Content-Length header and "Connection: close". */
    static std::string response (int status, const std::string& reason, const std::string& body,
                                 const std::string& extraHeaders = {});

private:
    void acceptLoop();
    void serve (int socket);

    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping { false };

    mutable std::mutex mutex;
    std::condition_variable changed;
    Reply reply;
    bool gateOpen = true;
    int requestCount = 0;
    std::string lastRequest;

    std::thread acceptor;
    std::vector<std::thread> connections; // touched by the acceptor thread only, until it is joined
};

} // namespace brevaro::test
