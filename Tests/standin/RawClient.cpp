#include "RawClient.h"

#include <algorithm>
#include <chrono>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace KorvelTest
{

std::string RawReply::header (const std::string& name) const
{
    for (const auto& [key, value] : headers)
        if (key == name)
            return value;
    return {};
}

RawReply sendRaw (int port, const std::string& bytes, int timeoutMs)
{
    RawReply reply;
    const int socket = ::socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = htons (static_cast<uint16_t> (port));
    if (::connect (socket, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
    {
        ::close (socket);
        return reply;
    }
    for (std::size_t sent = 0; sent < bytes.size();)
    {
        const auto n = ::send (socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break; // the server may refuse before reading everything; read its answer
        sent += static_cast<std::size_t> (n);
    }
    std::string data;
    char buffer[8192];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (std::chrono::steady_clock::now() < deadline)
    {
        pollfd fd { socket, POLLIN, 0 };
        if (::poll (&fd, 1, 100) <= 0)
            continue;
        const auto n = ::recv (socket, buffer, sizeof (buffer), 0);
        if (n <= 0)
            break;
        data.append (buffer, static_cast<std::size_t> (n));
    }
    ::close (socket);

    // A "100 Continue" may come first.
    while (data.rfind ("HTTP/1.1 100", 0) == 0)
        data = data.substr (data.find ("\r\n\r\n") + 4);
    const auto headerEnd = data.find ("\r\n\r\n");
    if (headerEnd == std::string::npos)
        return reply;
    std::size_t position = data.find ("\r\n");
    reply.statusLine = data.substr (0, position);
    reply.status = std::atoi (reply.statusLine.substr (9, 3).c_str());
    position += 2;
    while (position < headerEnd)
    {
        const auto end = data.find ("\r\n", position);
        const std::string line = data.substr (position, end - position);
        const auto colon = line.find (':');
        reply.headers.emplace_back (line.substr (0, colon), line.substr (colon + 2));
        position = end + 2;
    }
    reply.body = data.substr (headerEnd + 4);
    return reply;
}

RawReply request (int port, const std::string& method, const std::string& target,
                  const KorvelStandin::HeaderList& headers, const std::string& body)
{
    std::string text = method + " " + target + " HTTP/1.1\r\n";
    if (std::none_of (headers.begin(), headers.end(), [] (const auto& h) { return h.first == "Host"; }))
        text += "Host: 127.0.0.1:" + std::to_string (port) + "\r\n";
    for (const auto& [name, value] : headers)
        text += name + ": " + value + "\r\n";
    if (! body.empty() || method == "POST" || method == "PUT")
        text += "Content-Length: " + std::to_string (body.size()) + "\r\n";
    return sendRaw (port, text + "\r\n" + body);
}

} // namespace KorvelTest
