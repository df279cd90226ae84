#include "HttpServer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace KorvelStandin
{

namespace
{
bool equalsIgnoringCase (const std::string& a, const std::string& b)
{
    return a.size() == b.size()
           && std::equal (a.begin(), a.end(), b.begin(),
                          [] (unsigned char x, unsigned char y) { return std::tolower (x) == std::tolower (y); });
}

std::string trim (const std::string& text)
{
    const auto first = text.find_first_not_of (" \t");
    if (first == std::string::npos)
        return {};
    return text.substr (first, text.find_last_not_of (" \t") - first + 1);
}

bool isToken (const std::string& text)
{
    return ! text.empty()
           && std::all_of (text.begin(), text.end(),
                           [] (unsigned char c)
                           { return c > 32 && c < 127 && std::strchr ("()<>@,;:\\\"/[]?={}", c) == nullptr; });
}

void setTimeout (int socket, int option, int ms)
{
    timeval tv {};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    ::setsockopt (socket, SOL_SOCKET, option, &tv, sizeof (tv));
}

HttpResponse refusal (int status, const char* detail)
{
    return HttpResponse::json (status, std::string ("{\"detail\": \"") + detail + "\"}");
}
} // namespace

std::string HttpRequest::header (const std::string& name) const
{
    for (const auto& [key, value] : headers)
        if (equalsIgnoringCase (key, name))
            return value;
    return {};
}

bool HttpRequest::hasHeader (const std::string& name) const
{
    return std::any_of (headers.begin(), headers.end(),
                        [&] (const auto& h) { return equalsIgnoringCase (h.first, name); });
}

HttpResponse HttpResponse::json (int status, const std::string& body)
{
    HttpResponse response;
    response.status = status;
    response.headers.emplace_back ("Content-Type", "application/json");
    response.body = body;
    return response;
}

const char* statusText (int status)
{
    switch (status)
    {
        case 100: return "Continue";
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 307: return "Temporary Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 411: return "Length Required";
        case 413: return "Content Too Large";
        case 414: return "URI Too Long";
        case 422: return "Unprocessable Content";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 505: return "HTTP Version Not Supported";
        default: return "Unknown";
    }
}

HttpServer::HttpServer (HttpServerOptions o, Handler h) : options (o), handler (std::move (h)) {}

HttpServer::~HttpServer() { stop(); }

bool HttpServer::start (std::string& error)
{
    if (running)
        return true;
    listener = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
    {
        error = std::string ("Cannot open a socket: ") + std::strerror (errno);
        return false;
    }
    int yes = 1;
    ::setsockopt (listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK); // loopback only, whatever the caller wants
    address.sin_port = htons (static_cast<uint16_t> (options.port));
    if (options.port < 0 || options.port > 65535
        || ::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (listener, 64) != 0)
    {
        error = "Cannot listen on 127.0.0.1:" + std::to_string (options.port) + ": " + std::strerror (errno);
        ::close (listener);
        listener = -1;
        return false;
    }
    socklen_t length = sizeof (address);
    ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length);
    boundPort = ntohs (address.sin_port);

    stopping = false;
    running = true;
    for (int i = 0; i < std::max (1, options.workers); ++i)
        workers.emplace_back ([this] { workerLoop(); });
    acceptor = std::thread ([this] { acceptLoop(); });
    return true;
}

void HttpServer::stop()
{
    if (! running)
        return;
    {
        std::lock_guard<std::mutex> lock (mutex);
        stopping = true;
        // Break off reads and writes in progress; their workers see the error and finish.
        for (int socket : active)
            ::shutdown (socket, SHUT_RDWR);
    }
    wake.notify_all();
    stopped.notify_all();
    if (acceptor.joinable())
        acceptor.join();
    for (auto& worker : workers)
        worker.join();
    workers.clear();
    ::close (listener);
    listener = -1;
    for (int socket : pending)
        ::close (socket);
    pending.clear();
    running = false;
}

void HttpServer::acceptLoop()
{
    while (! stopping)
    {
        pollfd fd { listener, POLLIN, 0 };
        if (::poll (&fd, 1, 50) <= 0)
            continue;
        const int socket = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        setTimeout (socket, SO_RCVTIMEO, options.readTimeoutMs);
        setTimeout (socket, SO_SNDTIMEO, options.writeTimeoutMs);
        std::unique_lock<std::mutex> lock (mutex);
        if (stopping || static_cast<int> (pending.size()) >= options.queueLimit)
        {
            lock.unlock();
            sendResponse (socket, refusal (503, "The service is busy."));
            ::close (socket);
            continue;
        }
        pending.push_back (socket);
        lock.unlock();
        wake.notify_one();
    }
}

void HttpServer::workerLoop()
{
    for (;;)
    {
        int socket = -1;
        {
            std::unique_lock<std::mutex> lock (mutex);
            wake.wait (lock, [this] { return stopping || ! pending.empty(); });
            if (stopping)
                return;
            socket = pending.front();
            pending.pop_front();
            active.insert (socket);
        }
        serve (socket);
        {
            std::lock_guard<std::mutex> lock (mutex);
            active.erase (socket);
        }
        ::close (socket);
    }
}

void HttpServer::serve (int socket)
{
    HttpRequest request;
    HttpResponse response;
    if (readRequest (socket, request, response))
    {
        try
        {
            response = handler (request);
        }
        catch (const std::exception& e)
        {
            response = refusal (500, "The stand-in failed on this request.");
        }
    }
    if (response.status == 0 || response.dropConnection)
        return;
    sendResponse (socket, response);
    // Let the peer read the answer before the close; what it still sends is discarded.
    ::shutdown (socket, SHUT_WR);
    char sink[512];
    pollfd fd { socket, POLLIN, 0 };
    while (! stopping && ::poll (&fd, 1, 200) > 0 && ::recv (socket, sink, sizeof (sink), 0) > 0)
    {
    }
}

// Reads one request; on a refusal (malformed, too large, too slow) fills `refusal` and
// returns false. A status of 0 in it means the peer went away and nothing is sent.
bool HttpServer::readRequest (int socket, HttpRequest& request, HttpResponse& refusalOut)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (options.requestDeadlineMs);
    request.localPort = boundPort;
    std::string data;
    char buffer[8192];
    auto receive = [&]() -> long
    {
        if (stopping || std::chrono::steady_clock::now() > deadline)
            return -2;
        const auto n = ::recv (socket, buffer, sizeof (buffer), 0);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return -2;
        return n;
    };

    std::size_t headerEnd = std::string::npos;
    while ((headerEnd = data.find ("\r\n\r\n")) == std::string::npos)
    {
        if (data.size() > options.maxHeaderBytes)
        {
            refusalOut = refusal (431, "The request header is too large.");
            return false;
        }
        const auto n = receive();
        if (n == -2)
        {
            refusalOut = data.empty() ? HttpResponse { 0, {}, {}, false } : refusal (408, "The request took too long.");
            return false;
        }
        if (n <= 0)
        {
            refusalOut.status = 0;
            return false;
        }
        data.append (buffer, static_cast<std::size_t> (n));
    }
    if (headerEnd > options.maxHeaderBytes)
    {
        refusalOut = refusal (431, "The request header is too large.");
        return false;
    }

    // Request line.
    const auto lineEnd = data.find ("\r\n");
    const std::string line = data.substr (0, lineEnd);
    const auto space1 = line.find (' ');
    const auto space2 = space1 == std::string::npos ? std::string::npos : line.find (' ', space1 + 1);
    if (space2 == std::string::npos || line.find (' ', space2 + 1) != std::string::npos)
    {
        refusalOut = refusal (400, "Malformed request line.");
        return false;
    }
    request.method = line.substr (0, space1);
    request.target = line.substr (space1 + 1, space2 - space1 - 1);
    request.version = line.substr (space2 + 1);
    if (! isToken (request.method) || request.target.empty() || request.target[0] != '/'
        || request.version.rfind ("HTTP/", 0) != 0)
    {
        refusalOut = refusal (400, "Malformed request line.");
        return false;
    }
    if (request.version != "HTTP/1.1" && request.version != "HTTP/1.0")
    {
        refusalOut = refusal (505, "Only HTTP/1.0 and HTTP/1.1 are served.");
        return false;
    }
    const auto question = request.target.find ('?');
    request.path = request.target.substr (0, question);
    if (question != std::string::npos)
        request.query = request.target.substr (question + 1);

    // Header lines.
    std::size_t position = lineEnd + 2;
    while (position < headerEnd)
    {
        const auto end = data.find ("\r\n", position);
        const std::string headerLine = data.substr (position, end - position);
        position = end + 2;
        const auto colon = headerLine.find (':');
        if (colon == std::string::npos || ! isToken (headerLine.substr (0, colon)))
        {
            refusalOut = refusal (400, "Malformed header line.");
            return false;
        }
        request.headers.emplace_back (headerLine.substr (0, colon), trim (headerLine.substr (colon + 1)));
    }

    if (request.hasHeader ("Transfer-Encoding"))
    {
        refusalOut = refusal (411, "Send the body with a Content-Length.");
        return false;
    }
    std::size_t bodyLength = 0;
    bool lengthSeen = false;
    for (const auto& [name, value] : request.headers)
    {
        if (! equalsIgnoringCase (name, "Content-Length"))
            continue;
        if (value.empty() || value.size() > 18 || ! std::all_of (value.begin(), value.end(), ::isdigit))
        {
            refusalOut = refusal (400, "Malformed Content-Length.");
            return false;
        }
        const auto length = static_cast<std::size_t> (std::stoull (value));
        if (lengthSeen && length != bodyLength)
        {
            refusalOut = refusal (400, "Conflicting Content-Length.");
            return false;
        }
        bodyLength = length;
        lengthSeen = true;
    }
    if (bodyLength > options.maxBodyBytes)
    {
        refusalOut = refusal (413, "The request body is too large.");
        return false;
    }

    request.body = data.substr (headerEnd + 4);
    if (request.body.size() < bodyLength && equalsIgnoringCase (request.header ("Expect"), "100-continue"))
        if (! sendAll (socket, "HTTP/1.1 100 Continue\r\n\r\n"))
        {
            refusalOut.status = 0;
            return false;
        }
    while (request.body.size() < bodyLength)
    {
        const auto n = receive();
        if (n == -2)
        {
            refusalOut = refusal (408, "The request took too long.");
            return false;
        }
        if (n <= 0)
        {
            refusalOut.status = 0;
            return false;
        }
        request.body.append (buffer, static_cast<std::size_t> (n));
    }
    request.body.resize (bodyLength); // a pipelined second request is not served
    return true;
}

bool HttpServer::sendAll (int socket, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size())
    {
        const auto n = ::send (socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t> (n);
    }
    return true;
}

void HttpServer::sendResponse (int socket, const HttpResponse& response)
{
    std::string head = "HTTP/1.1 " + std::to_string (response.status) + " " + statusText (response.status) + "\r\n";
    for (const auto& [name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    const bool noBody = response.status == 204 || response.status == 304 || response.status < 200;
    if (! noBody)
        head += "Content-Length: " + std::to_string (response.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    if (! sendAll (socket, head) || noBody)
        return;
    if (response.dripMs <= 0)
    {
        sendAll (socket, response.body);
        return;
    }
    // Until the peer gives up or the server stops.
    for (std::size_t i = 0; i < response.body.size() && ! stopping; ++i)
    {
        if (! sendAll (socket, response.body.substr (i, 1)))
            return;
        std::unique_lock<std::mutex> lock (mutex);
        stopped.wait_for (lock, std::chrono::milliseconds (response.dripMs), [this] { return stopping.load(); });
    }
}

} // namespace KorvelStandin
