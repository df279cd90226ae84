#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "StandinFixture.h"

using namespace KorvelTest;
using KorvelStandin::Fault;
using nlohmann::json;

using StandinKnobs = StandinFixture;

namespace
{
Fault fault (std::string method, std::string path, Fault::Kind kind, int status = 0, std::string detail = {},
             int delayMs = 0, int times = -1)
{
    return { std::move (method), std::move (path), kind, status, std::move (detail), delayMs, times };
}
} // namespace

TEST_F (StandinKnobs, FaultsReplaceTheAnswerOfMatchingRequests)
{
    const auto token = signIn ("korvel_demo");
    const struct
    {
        Fault fault;
        int status;
        std::string body;
    } cases[] = {
        { fault ("GET", "/v1/user_info", Fault::Kind::status, 500, "Database down"), 500,
          "{\"detail\":\"Database down\"}" },
        { fault ("", "/v1/user_info", Fault::Kind::status, 404, "No such user"), 404, "{\"detail\":\"No such user\"}" },
        { fault ("", "/v1/user_info", Fault::Kind::status, 403, ""), 403, "{}" },
        { fault ("", "/v1/user_info", Fault::Kind::notJson, 502), 502, "<html><body>Bad Gateway</body></html>" },
        { fault ("", "/v1/user_info", Fault::Kind::arrayBody, 200), 200, "[{\"id\": 1}]" },
        { fault ("", "/v1/user_*", Fault::Kind::noContent), 204, "" },
    };
    for (const auto& c : cases)
    {
        auto once = c.fault;
        once.times = 1;
        service->addFault (once);
        const auto reply = get ("/v1/user_info", token);
        EXPECT_EQ (reply.status, c.status) << c.body;
        EXPECT_EQ (reply.body, c.body);
        // Used up: the next request gets the real answer.
        EXPECT_EQ (get ("/v1/user_info", token).json()["name"], "korvel_demo");
    }
    // Another method or path is not touched; a lasting fault stays until cleared.
    service->addFault (fault ("POST", "/v1/user_info", Fault::Kind::status, 500, "x"));
    EXPECT_EQ (get ("/v1/user_info", token).status, 200);
    EXPECT_EQ (send ("POST", "/v1/user_info", token, "x").status, 500);
    EXPECT_EQ (send ("POST", "/v1/user_info", token, "x").status, 500);
    service->clearFaults();
    EXPECT_EQ (send ("POST", "/v1/user_info", token, "x").status, 400);
}

TEST_F (StandinKnobs, SignInAuthorizationHeaderFaults)
{
    const KorvelStandin::HeaderList account { { "authorization", "Bearer account-korvel_demo" } };
    service->addFault (fault ("", "/v1/login", Fault::Kind::noAuthorization, 0, "", 0, 1));
    const auto missing = request (port(), "POST", "/v1/login", account);
    EXPECT_EQ (missing.status, 201);
    EXPECT_TRUE (missing.header ("Authorization").empty());
    EXPECT_TRUE (missing.header ("authorization").empty());

    service->addFault (fault ("", "/v1/login", Fault::Kind::lowerCaseAuthorization, 0, "", 0, 1));
    const auto lower = request (port(), "POST", "/v1/login", account);
    EXPECT_EQ (lower.status, 201);
    EXPECT_TRUE (lower.header ("Authorization").empty());
    EXPECT_EQ (lower.header ("authorization").rfind ("Bearer ", 0), 0u);

    service->addFault (fault ("", "/v1/register", Fault::Kind::badAuthorization, 0, "", 0, 1));
    const auto bad = send ("POST", "/v1/register", "account-fresh", "{\"username\": \"fresh_name\"}");
    EXPECT_EQ (bad.status, 201);
    EXPECT_EQ (bad.header ("Authorization").rfind ("Token ", 0), 0u);
}

TEST_F (StandinKnobs, DroppedConnectionsAndCrossOriginRedirects)
{
    service->addFault (fault ("", "/v1/presets", Fault::Kind::drop, 0, "", 0, 1));
    EXPECT_EQ (get ("/v1/presets?product_type=korvel").status, 0);

    const auto token = signIn ("korvel_demo");
    service->addFault (fault ("", "/v1/user_info", Fault::Kind::redirect));
    const auto moved = get ("/v1/user_info?a=1", token);
    EXPECT_EQ (moved.statusLine, "HTTP/1.1 302 Found");
    EXPECT_EQ (moved.header ("Location"), "http://localhost:" + std::to_string (port()) + "/v1/user_info?a=1");
    // Followed to the other origin, the request is served.
    const auto followed =
        request (port(), "GET", "/v1/user_info?a=1",
                 { { "Host", "localhost:" + std::to_string (port()) }, { "authorization", "Bearer " + token } });
    EXPECT_EQ (followed.status, 200);
}

TEST_F (StandinKnobs, ADelayedAnswerDoesNotHoldUpTheStop)
{
    service->addFault (fault ("", "", Fault::Kind::none, 0, "", 60000));
    std::atomic<int> status { -1 };
    std::thread client ([&] { status = get ("/v1/presets?product_type=korvel", {}).status; });
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    service->stop(); // breaks off the 60 s wait and joins the workers
    client.join();
    EXPECT_EQ (status, 0);
}

TEST_F (StandinKnobs, TheRequestLogKeepsWhatWasSent)
{
    const auto token = signIn ("korvel_demo");
    service->clearRequests();
    get ("/v1/presets?product_type=korvel&page=2&page-size=33&sort=desc_datetime&search=a%20b&user_name=riff%2Flab",
         token);
    const std::string form = "--XyZ\r\nContent-Disposition: form-data; name=\"product_type\"\r\n\r\nkorvel\r\n"
                             "--XyZ\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\nN\r\n"
                             "--XyZ\r\nContent-Disposition: form-data; name=\"preset_file\"; filename=\"N.ph\"\r\n"
                             "Content-Type: application/octet-stream\r\n\r\n{}\r\n--XyZ--\r\n";
    send ("POST", "/v1/presets", token, form, "multipart/form-data; boundary=XyZ");
    send ("DELETE", "/v1/trace_jobs/job%201", token);

    const auto log = service->requests();
    ASSERT_EQ (log.size(), 3u);
    EXPECT_EQ (log[0].method, "GET");
    EXPECT_EQ (log[0].path, "/v1/presets");
    EXPECT_EQ (log[0].status, 200);
    EXPECT_EQ (log[0].port, port());
    const KorvelStandin::HeaderList query { { "product_type", "korvel" }, { "page", "2" },
                                            { "page-size", "33" },        { "sort", "desc_datetime" },
                                            { "search", "a b" },          { "user_name", "riff/lab" } };
    EXPECT_EQ (log[0].query, query);
    ASSERT_GE (log[0].headers.size(), 2u);
    EXPECT_EQ (log[0].headers[0].first, "Host");
    EXPECT_EQ (log[0].headers[1], (std::pair<std::string, std::string> ("authorization", "Bearer " + token)));

    ASSERT_EQ (log[1].parts.size(), 3u);
    EXPECT_EQ (log[1].parts[0].name, "product_type");
    EXPECT_EQ (log[1].parts[0].body, "korvel");
    EXPECT_EQ (log[1].parts[2].name, "preset_file");
    EXPECT_EQ (log[1].parts[2].fileName, "N.ph");
    EXPECT_EQ (log[1].parts[2].contentType, "application/octet-stream");
    EXPECT_EQ (log[1].status, 400); // no entity_metadata

    EXPECT_EQ (log[2].method, "DELETE");
    EXPECT_EQ (log[2].target, "/v1/trace_jobs/job%201");
    EXPECT_EQ (log[2].path, "/v1/trace_jobs/job 1");
    EXPECT_EQ (log[2].status, 404);
}

TEST_F (StandinKnobs, ConcurrentClientsAndSignInsAgreeWithTheStore)
{
    std::vector<std::thread> clients;
    std::atomic<int> failures { 0 };
    for (int i = 0; i < 8; ++i)
        clients.emplace_back (
            [&, i]
            {
                const auto token = signIn (i % 2 ? "bassline" : "tone_hunter");
                for (int n = 0; n < 5; ++n)
                {
                    const auto id = std::to_string (1 + (i * 5 + n) % 70);
                    if (send ("POST", "/v1/actions/like/" + id, token).status != 200
                        || get ("/v1/user_info", token).status != 200)
                        ++failures;
                }
            });
    for (auto& client : clients)
        client.join();
    EXPECT_EQ (failures, 0);
    EXPECT_EQ (service->requests().size(), 8u * 11u);
}

TEST_F (StandinKnobs, AnotherProcessSetsKnobsThroughTheStandinRoutes)
{
    const auto token = signIn ("tone_hunter");
    const auto admin = [&] (const std::string& method, const std::string& target, const json& body = json::object())
    { return send (method, target, {}, body.dump()); };

    EXPECT_EQ (admin ("POST", "/standin/faults",
                      { { "path", "/v1/user_info" }, { "status", 409 }, { "detail", "busy" }, { "times", 1 } })
                   .status,
               200);
    EXPECT_EQ (get ("/v1/user_info", token).json()["detail"], "busy");
    EXPECT_EQ (admin ("POST", "/standin/faults", { { "kind", "sideways" } }).status, 400);

    const auto created = send ("POST", "/v1/trace_jobs", token,
                               json ({ { "name", "x" }, { "trace_parameters", json::object() } }).dump());
    const std::string id = created.json()["id"];
    EXPECT_EQ (admin ("POST", "/standin/jobs/" + id,
                      { { "status", "succeeded" }, { "progress", 100 }, { "result", { { "version", "0.5.4" } } } })
                   .status,
               200);
    const std::string url = get ("/v1/trace_jobs/" + id, token).json()["url"];
    EXPECT_EQ (get (url.substr (url.find ('/', 8))).json()["version"], "0.5.4");
    EXPECT_EQ (admin ("POST", "/standin/jobs/nope", { { "status", "failed" } }).status, 404);

    EXPECT_EQ (admin ("POST", "/standin/tokens", { { "expiry", 1 } }).status, 200);
    EXPECT_EQ (get ("/v1/user_info", signIn ("tone_hunter")).json()["detail"], "Token expired");
    EXPECT_EQ (admin ("POST", "/standin/tokens", { { "expiry", "soon" } }).status, 400);

    const auto log = get ("/standin/requests").json();
    ASSERT_TRUE (log.is_array());
    // Only the service's own routes are logged, not these.
    for (const auto& entry : log)
        EXPECT_EQ (entry["path"].get<std::string>().rfind ("/standin/", 0), std::string::npos);
    EXPECT_EQ (log.back()["path"], "/v1/user_info");
    EXPECT_EQ (log.back()["status"], 401);
    EXPECT_EQ (admin ("DELETE", "/standin/requests").status, 200);
    EXPECT_TRUE (service->requests().empty());
}
