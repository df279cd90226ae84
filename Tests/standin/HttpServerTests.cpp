#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "HttpServer.h"
#include "RawClient.h"

using namespace KorvelStandin;
using KorvelTest::sendRaw;

namespace
{
// A server whose handler answers "/status/N" with N and echoes everything else.
struct EchoServer
{
    explicit EchoServer (HttpServerOptions options = {})
        : server (options, [this] (const HttpRequest& r) { return handle (r); })
    {
        std::string error;
        started = server.start (error);
    }

    HttpResponse handle (const HttpRequest& request)
    {
        ++handled;
        if (request.path.rfind ("/status/", 0) == 0)
            return HttpResponse { std::stoi (request.path.substr (8)), {}, "x", false };
        if (request.path == "/slow")
            std::this_thread::sleep_for (std::chrono::milliseconds (300));
        HttpResponse response;
        response.body = request.method + " " + request.path + "?" + request.query + " " + request.header ("x-test")
                        + " " + request.body;
        return response;
    }

    std::atomic<int> handled { 0 };
    HttpServer server;
    bool started = false;
};

std::string get (const std::string& target) { return "GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n"; }
} // namespace

TEST (HttpServer, ListensOnLoopbackWithAChosenPortAndAnswersWithReasonPhrases)
{
    EchoServer echo;
    ASSERT_TRUE (echo.started);
    EXPECT_GT (echo.server.port(), 0);
    const struct
    {
        int status;
        const char* line;
    } cases[] = { { 200, "HTTP/1.1 200 OK" },
                  { 201, "HTTP/1.1 201 Created" },
                  { 204, "HTTP/1.1 204 No Content" },
                  { 302, "HTTP/1.1 302 Found" },
                  { 401, "HTTP/1.1 401 Unauthorized" },
                  { 403, "HTTP/1.1 403 Forbidden" },
                  { 404, "HTTP/1.1 404 Not Found" },
                  { 409, "HTTP/1.1 409 Conflict" },
                  { 500, "HTTP/1.1 500 Internal Server Error" } };
    for (const auto& c : cases)
    {
        const auto reply = sendRaw (echo.server.port(), get ("/status/" + std::to_string (c.status)));
        EXPECT_EQ (reply.statusLine, c.line);
        EXPECT_EQ (reply.header ("Connection"), "close");
        // 204 carries no body and no length.
        EXPECT_EQ (reply.body, c.status == 204 ? "" : "x") << c.status;
    }
}

TEST (HttpServer, ReadsHeadersBodiesAndExpectContinue)
{
    EchoServer echo;
    const auto plain = sendRaw (echo.server.port(), "POST /a%20b?x=1&y=2 HTTP/1.1\r\nX-Test:  spaced  \r\n"
                                                    "Content-Length: 5\r\n\r\nhello");
    EXPECT_EQ (plain.status, 200);
    EXPECT_EQ (plain.body, "POST /a%20b?x=1&y=2 spaced hello");
    const auto expecting = sendRaw (echo.server.port(), "PUT /up HTTP/1.1\r\nExpect: 100-continue\r\n"
                                                        "Content-Length: 3\r\n\r\nabc");
    EXPECT_EQ (expecting.body, "PUT /up?  abc");
}

TEST (HttpServer, RefusesMalformedAndOversizedRequestsAndKeepsServing)
{
    HttpServerOptions options;
    options.maxHeaderBytes = 1024;
    options.maxBodyBytes = 100;
    EchoServer echo (options);
    const struct
    {
        std::string bytes;
        int status;
    } cases[] = {
        { "GARBAGE\r\n\r\n", 400 },
        { "GET / HTTP/1.1 extra\r\n\r\n", 400 },
        { "GET noslash HTTP/1.1\r\n\r\n", 400 },
        { "G(T / HTTP/1.1\r\n\r\n", 400 },
        { "GET / HTTP/2.0\r\n\r\n", 505 },
        { "GET / HTTP/1.1\r\nno colon here\r\n\r\n", 400 },
        { "GET / HTTP/1.1\r\nX: " + std::string (2000, 'a') + "\r\n\r\n", 431 },
        { "GET / HTTP/1.1\r\n" + std::string (4000, 'a'), 431 },
        { "POST / HTTP/1.1\r\nContent-Length: 101\r\n\r\n", 413 },
        { "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n", 400 },
        { "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400 },
        { "POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", 400 },
        { "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 411 },
    };
    for (const auto& c : cases)
    {
        const auto reply = sendRaw (echo.server.port(), c.bytes);
        EXPECT_EQ (reply.status, c.status) << c.bytes.substr (0, 60);
        EXPECT_NE (reply.json().value ("detail", ""), "") << c.bytes.substr (0, 60);
    }
    EXPECT_EQ (echo.handled, 0);
    EXPECT_EQ (sendRaw (echo.server.port(), get ("/still")).status, 200);
}

TEST (HttpServer, ATrickleOfBytesEndsWithATimeout)
{
    HttpServerOptions options;
    options.readTimeoutMs = 100;
    EchoServer echo (options);
    // Half a request and then silence: the server gives up, the client gets 408.
    const auto reply = sendRaw (echo.server.port(), "GET / HTTP/1.1\r\nHost: x\r\n", 5000);
    EXPECT_EQ (reply.status, 408);
}

TEST (HttpServer, StopsWithRequestsInFlightAndJoinsItsThreads)
{
    HttpServerOptions options;
    options.workers = 2;
    auto echo = std::make_unique<EchoServer> (options);
    const int port = echo->server.port();
    std::vector<std::thread> clients;
    std::atomic<int> answered { 0 };
    for (int i = 0; i < 6; ++i)
        clients.emplace_back (
            [&]
            {
                // Answered or cut off, never hanging.
                if (sendRaw (port, get ("/slow"), 5000).status == 200)
                    ++answered;
            });
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    echo->server.stop();
    EXPECT_FALSE (echo->server.isRunning());
    for (auto& client : clients)
        client.join();
    EXPECT_LE (answered, 6);
    // After stop the port refuses.
    EXPECT_EQ (sendRaw (port, get ("/"), 500).status, 0);
    echo.reset();
}
