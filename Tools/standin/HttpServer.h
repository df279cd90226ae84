#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace KorvelStandin
{

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest
{
    std::string method;
    std::string target; // as sent: path and query
    std::string path;   // still escaped
    std::string query;  // the text after "?", still escaped
    std::string version;
    HeaderList headers; // in the order sent, names as sent
    std::string body;
    int localPort = 0; // the listener that took the connection

    // The first header of that name, compared ignoring case; empty when absent.
    std::string header (const std::string& name) const;
    bool hasHeader (const std::string& name) const;
};

struct HttpResponse
{
    int status = 200;
    HeaderList headers;
    std::string body;
    bool dropConnection = false; // close without answering
    int dripMs = 0;              // > 0: the body goes a byte at a time, this many ms apart

    static HttpResponse json (int status, const std::string& body);
};

// The reason phrase of a status code ("OK", "Not Found" ...); "Unknown" for codes we never send.
const char* statusText (int status);

struct HttpServerOptions
{
    int port = 0; // 0: the system chooses
    int workers = 4;
    int queueLimit = 64; // accepted connections waiting for a worker; beyond it 503
    int readTimeoutMs = 5000;
    int writeTimeoutMs = 5000;
    int requestDeadlineMs = 30000; // the whole request, however slowly it trickles in
    std::size_t maxHeaderBytes = 16 * 1024;
    std::size_t maxBodyBytes = 64u * 1024u * 1024u;
};

// A small HTTP/1.1 server on 127.0.0.1 only. One request per connection: every answer carries
// "Connection: close" and the connection ends after it, so no worker is held by an idle client.
// One thread accepts; a fixed number of workers read, call the handler and answer. The handler
// runs on the workers, several at once.
class HttpServer
{
public:
    using Handler = std::function<HttpResponse (const HttpRequest&)>;

    HttpServer (HttpServerOptions options, Handler handler);
    ~HttpServer();

    HttpServer (const HttpServer&) = delete;
    HttpServer& operator= (const HttpServer&) = delete;

    // Binds and starts the threads; false with a message when the port cannot be had.
    bool start (std::string& error);
    // Stops accepting, breaks off connections in progress and joins every thread.
    void stop();

    int port() const { return boundPort; }
    bool isRunning() const { return running; }

private:
    void acceptLoop();
    void workerLoop();
    void serve (int socket);
    bool readRequest (int socket, HttpRequest& request, HttpResponse& refusal);
    bool sendAll (int socket, const std::string& bytes);
    void sendResponse (int socket, const HttpResponse& response);

    HttpServerOptions options;
    Handler handler;
    int listener = -1;
    int boundPort = 0;
    std::atomic<bool> running { false };
    std::atomic<bool> stopping { false };
    std::thread acceptor;
    std::vector<std::thread> workers;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable stopped; // wakes the answers that drip
    std::deque<int> pending;
    std::set<int> active;
};

} // namespace KorvelStandin
