// A small HTTP server for tests: listens on 127.0.0.1 only, serves each connection on its own
// thread with a handler, and bounds every wait so that no test can hang on it.
#pragma once

#include "LoopbackListener.h"
#include "support/WaitFor.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// Holds the head of a request only; body bytes are not kept.
struct HttpRequestSeen
{
    std::string requestLine;
    std::vector<std::string> headerLines;  // without their line ends
};

class LocalHttpServer
{
public:
    // What a handler uses to answer. It exists for the duration of the handler call, and the
    // socket is closed right after, so a handler must not keep a reference to it.
    class Connection
    {
    public:
        Connection(int socket, LocalHttpServer& server) : socket_(socket), server_(server) {}
        // Writes all bytes; false when the peer is gone.
        bool write(const std::string& bytes)
        {
            size_t sent = 0;
            while (sent < bytes.size()) {
                // send may take only part of the bytes, so the loop goes on from where it stopped.
                // Without MSG_NOSIGNAL, writing to a client that has hung up would raise SIGPIPE
                // and by default end the whole test process.
                const ssize_t n = ::send(socket_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    return false;
                sent += static_cast<size_t>(n);
            }
            return true;
        }
        // Waits until the server stops or the time passes; true when it stopped.
        bool waitForStop(std::chrono::milliseconds limit) { return server_.waitForStop(limit); }

    private:
        int socket_;
        LocalHttpServer& server_;
    };

    using Handler = std::function<void(Connection&, const HttpRequestSeen&)>;

    explicit LocalHttpServer(Handler handler) : handler_(std::move(handler))
    {
        // With port 0 no thread is started, and stop then finds nothing to join. A test can check
        // port() to see whether the server runs.
        if (listener_.port() != 0)
            acceptor_ = std::thread([this] { acceptLoop(); });
    }

    ~LocalHttpServer() { stop(); }

    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int port() const { return listener_.port(); }
    std::string url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(port()) + path;
    }
    int requestCount() const { return requests_.load(); }
    // Returns a copy made under the lock, since connection threads may be appending at the same
    // time.
    std::vector<HttpRequestSeen> requests() const
    {
        std::lock_guard lock(mutex_);
        return seen_;
    }

    // Ends the server in a fixed order: set the flag, wake the handlers that wait for it, join the
    // acceptor, then join the connections. Only the acceptor adds to connections_, so the list is
    // final once that thread has ended. A second call returns at once. It must not be called from
    // a handler, whose own thread it would try to join.
    void stop()
    {
        {
            std::lock_guard lock(mutex_);
            if (stopped_)
                return;
            stopped_ = true;
        }
        // Handlers blocked in waitForStop return now instead of holding up the joins until their
        // time has passed.
        stopCondition_.notify_all();
        if (acceptor_.joinable())
            acceptor_.join();
        for (std::thread& t : connections_)
            t.join();
    }

    // The reply head of a status with a body of the given length.
    static std::string head(int status, size_t contentLength, const std::string& extra = {})
    {
        return "HTTP/1.1 " + std::to_string(status) +
               " X\r\nContent-Length: " + std::to_string(contentLength) + "\r\nConnection: close\r\n" +
               extra + "\r\n";
    }
    static std::string reply(int status, const std::string& body, const std::string& extra = {})
    {
        return head(status, body.size(), extra) + body;
    }

private:
    bool isStopped() const
    {
        std::lock_guard lock(mutex_);
        return stopped_;
    }

    bool waitForStop(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(mutex_);
        // The predicate makes a call after the stop return true at once and keeps a spurious
        // wake-up from counting as one.
        return stopCondition_.wait_for(lock, limit, [this] { return stopped_; });
    }

    void acceptLoop()
    {
        while (!isStopped()) {
            // The wait is bounded so that the stop flag is looked at again even when no client
            // comes.
            const int client = listener_.acceptWithin(50);
            if (client < 0)
                continue;
            // Threads stay in the list after they finish, until stop joins them.
            connections_.emplace_back([this, client] { serve(client); });
        }
    }

    void serve(int client)
    {
        HttpRequestSeen request;
        // A client that hangs up or is too slow is neither recorded nor passed to the handler; its
        // socket is just closed.
        if (readRequest(client, request)) {
            {
                std::lock_guard lock(mutex_);
                // Recorded before the handler runs, so a test that has received the reply finds
                // its request here. The counter rises after the entry is stored and so never runs
                // ahead of the list.
                seen_.push_back(request);
            }
            ++requests_;
            Connection connection(client, *this);
            handler_(connection, request);
        }
        ::close(client);
    }

    static bool readRequest(int client, HttpRequestSeen& request)
    {
        std::string text;
        const auto deadline =
            std::chrono::steady_clock::now() + testsupport::scaledLimit(std::chrono::seconds(5));
        // Searches all the text received so far, because the blank line may be split between two
        // reads.
        while (text.find("\r\n\r\n") == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            pollfd fd{client, POLLIN, 0};
            // Waits at most 100 ms at a time, so the deadline is still checked while a client
            // stays silent.
            if (::poll(&fd, 1, 100) <= 0)
                continue;
            char buffer[2048];
            const ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
            if (n <= 0)
                return false;
            text.append(buffer, static_cast<size_t>(n));
        }
        size_t start = 0;
        bool first = true;
        for (;;) {
            const size_t end = text.find("\r\n", start);
            // An empty line ends the head. For "GET / HTTP/1.1", "Host: a" and a blank line, the
            // line ends are found at 14 and 23, the next search starts at 25 and finds one right
            // there, and the loop stops.
            if (end == std::string::npos || end == start)
                break;
            (first ? request.requestLine : request.headerLines.emplace_back()) =
                text.substr(start, end - start);
            first = false;
            start = end + 2;
        }
        return true;
    }

    Handler handler_;
    LoopbackListener listener_;
    std::thread acceptor_;
    std::vector<std::thread> connections_;  // touched by the acceptor, then joined by stop
    // Guards stopped_ and seen_; mutable because const readers lock it too.
    mutable std::mutex mutex_;
    std::condition_variable stopCondition_;
    bool stopped_ = false;
    std::vector<HttpRequestSeen> seen_;
    std::atomic<int> requests_{0};
};

}  // namespace testsupport
