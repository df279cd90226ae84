#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "HttpServer.h"

namespace KorvelTest
{

// One answer as the test's own client read it off the socket.
struct RawReply
{
    int status = 0; // 0: no answer (connection closed or refused)
    std::string statusLine;
    KorvelStandin::HeaderList headers;
    std::string body;

    std::string header (const std::string& name) const;
    nlohmann::json json() const { return nlohmann::json::parse (body, nullptr, false); }
};

// Sends the bytes as they stand to 127.0.0.1:port and reads until the server closes.
RawReply sendRaw (int port, const std::string& bytes, int timeoutMs = 10000);

// A well-formed request with Content-Length (and Host) added.
RawReply request (int port, const std::string& method, const std::string& target,
                  const KorvelStandin::HeaderList& headers = {}, const std::string& body = {});

} // namespace KorvelTest
