#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "HttpServer.h"
#include "StandinStore.h"

namespace KorvelStandin
{

// One part of a multipart form as it arrived.
struct FormPart
{
    std::string name;
    std::string fileName; // empty for a plain field
    std::string contentType;
    std::string body;
};

// What the service saw of one request, for tests to read back.
struct LoggedRequest
{
    std::string method;
    std::string target;
    std::string path;   // decoded
    HeaderList query;   // decoded, in the order sent
    HeaderList headers; // in the order sent, names as sent
    std::vector<FormPart> parts;
    std::size_t bodySize = 0;
    int status = 0; // what was answered; 0 for a dropped connection
    int port = 0;   // the listener it came to
};

// A fault the service plays instead of (or before) the real answer, for requests whose method
// and decoded path match. An empty method matches any; a path ending in "*" is a prefix.
struct Fault
{
    enum class Kind
    {
        none,                   // only the delay, then the real answer
        status,                 // `status` with {"detail": detail} (an empty detail: {})
        notJson,                // `status` with a body that is not JSON
        arrayBody,              // `status` with a JSON array where an object belongs
        noContent,              // 204 and no body
        noAuthorization,        // sign-in: 201 without an "authorization" header
        lowerCaseAuthorization, // sign-in: the header named "authorization" in lower case
        badAuthorization,       // sign-in: 201 with an "authorization" that is not "Bearer <token>"
        drop,                   // close the connection without an answer
        redirect,               // 302 to the same target on "localhost" (another origin)
        body,                   // `status` with `detail` repeated `repeat` times as the whole body
    };

    std::string method;
    std::string path;
    Kind kind = Kind::status;
    int status = 500;
    std::string detail;
    int delayMs = 0;
    int times = -1;         // how many requests it serves; -1 for all
    std::size_t repeat = 1; // body: deep nesting ("[" many times), a huge or a truncated body
    int dripMs = 0;         // > 0: the answer's body (this fault's or the route's) goes a byte at a time
};

struct StandinOptions
{
    std::filesystem::path store;
    int port = 0;
    int versionPort = -1; // -1: no version listener; 0: the system chooses
    HttpServerOptions http;
    // With a tracing tone, started jobs train for real, one at a time, on our trainer (CPU);
    // without one they wait for setJobState.
    std::filesystem::path tracerTone;
    int trainingEpochs = 0; // > 0: every job trains exactly this many epochs (tests)
    int trainingThreads = 2;
};

// The stand-in of the sharing service: the routes, tokens, stored files and jobs over a
// StandinStore, fault knobs and a request log. Thread-safe; its handlers run on the server's
// workers.
class StandinService
{
public:
    explicit StandinService (StandinOptions options);
    ~StandinService();

    bool start (std::string& error);
    void stop();

    int port() const { return server ? server->port() : 0; }
    int versionPort() const { return versionServer ? versionServer->port() : 0; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string (port()); }

    // Tokens. The lifetime counts from the sign-in; an expiry, when set, is used as it is.
    struct TokenOptions
    {
        int64_t lifetimeSeconds = 3600;
        std::optional<int64_t> expiry;      // seconds since 1970
        std::optional<std::string> expText; // written as it stands, e.g. "1.5"
        bool standardAlphabet = false;      // "+/" instead of "-_", with padding
        bool numericSub = false;
        bool twoPieces = false;
    };
    void setTokenOptions (const TokenOptions& options);
    // A token for a seeded or registered user, as the sign-in would issue it.
    std::string issueToken (const std::string& userName);
    static std::string base64 (const std::string& bytes, bool standardAlphabet);

    // Fault knobs.
    void addFault (const Fault& fault);
    void clearFaults();

    // The request log.
    std::vector<LoggedRequest> requests() const;
    void clearRequests();

    // Jobs: tests move them along; a result is the model JSON served at the job's "url".
    bool setJobState (const std::string& jobId, const std::string& status, int progress,
                      const std::optional<std::string>& result = std::nullopt);
    std::optional<nlohmann::json> job (const std::string& jobId) const;
    void setJobIdPrefix (const std::string& prefix);

    void setVersion (const nlohmann::json& version);

    // A signed address of a stored file.
    std::string storageUrl (const std::string& key);

private:
    HttpResponse handle (const HttpRequest& request);
    HttpResponse handleVersion (const HttpRequest& request);
    std::optional<HttpResponse> handleAdmin (const HttpRequest& request);
    HttpResponse route (const HttpRequest& request, LoggedRequest& logged);
    std::optional<Fault> takeFault (const std::string& method, const std::string& path);
    HttpResponse playFault (const Fault& fault, const HttpRequest& request);
    bool waitUnlessStopping (int ms);
    void trainJobs();
    void trainJob (const std::string& jobId, const nlohmann::json& parameters, const std::filesystem::path& upload);
    // Ends a job the trainer had, unless it was deleted meanwhile. storeLock held.
    void finishJob (const std::string& jobId, const std::string& status, const std::optional<std::string>& result);
    bool storeResult (nlohmann::json& job, const std::string& result);

    StandinOptions options;
    std::unique_ptr<HttpServer> server;
    std::unique_ptr<HttpServer> versionServer;

    mutable std::mutex storeLock; // the store, tokens, settings
    StandinStore store;
    TokenOptions tokenOptions;
    std::vector<std::pair<std::string, std::pair<std::string, int64_t>>> tokens; // token, user id, expiry
    std::string jobIdPrefix = "job-";
    nlohmann::json versionReply = { { "version", "2.0.1" } };
    uint64_t tokenSerial = 0;

    mutable std::mutex faultLock;
    std::vector<Fault> faults;

    mutable std::mutex logLock;
    std::vector<LoggedRequest> log;

    std::mutex stopLock;
    std::condition_variable stopWake;
    std::atomic<bool> stopping { false };
    std::thread trainer;

    friend struct Routes;
};

// Percent-decoding of a path segment or (with plusIsSpace) a query value.
std::string percentDecode (const std::string& text, bool plusIsSpace);
HeaderList parseQuery (const std::string& query);
// The decoded segments of a path ("/a/b%20c/" gives "a", "b c").
std::vector<std::string> pathSegments (const std::string& path);
std::string toLower (std::string text);
// An answer {"detail": text} with the status.
HttpResponse detailResponse (int status, const std::string& text);
// The parts of a multipart/form-data body; nullopt when it is malformed.
std::optional<std::vector<FormPart>> parseMultipart (const std::string& contentType, const std::string& body);

} // namespace KorvelStandin
