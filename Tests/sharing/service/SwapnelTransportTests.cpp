#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SharingClientFixture.h"
#include "sharing/SwapnelAddresses.h"
#include "support/TemporaryUserData.h"

using namespace KorvelTest;
using KorvelStandin::Fault;

// Registered while statics are initialised, so that GoogleTest sets it up before the first test
// runs. GoogleTest owns the object and deletes it; it must not be deleted here.
static auto* const userData = ::testing::AddGlobalTestEnvironment (new TemporaryUserData);

namespace
{
std::string text (const juce::String& s) { return s.toStdString(); }

std::filesystem::path sessionPath()
{
    // The path copies the characters before the temporary string behind toRawUTF8 is gone.
    return Korvel::SwapnelTokenStore::getSessionFile().getFullPathName().toRawUTF8();
}

// Puts a file with an exact mode in place, whatever stood there before.
void writeFile (const std::filesystem::path& path, const std::string& bytes, std::filesystem::perms mode)
{
    std::filesystem::create_directories (path.parent_path());
    // Removing first means that a symbolic link is replaced and not written through, and that no
    // old owner or mode carries over.
    std::filesystem::remove (path);
    // The unnamed stream is closed at the end of this statement, so the bytes are on file before
    // the mode changes.
    std::ofstream (path, std::ios::binary) << bytes;
    // Set explicitly because the mode of a newly created file depends on the process's umask.
    std::filesystem::permissions (path, mode);
}

// A file that cannot be opened reads as an empty string, so comparing with a token also fails when
// the file is gone.
std::string readFile (const std::filesystem::path& path)
{
    std::ifstream in (path, std::ios::binary);
    return std::string (std::istreambuf_iterator<char> (in), {});
}
} // namespace

using SwapnelTransport = SharingClientFixture;

// Every status the service may answer, and what the user is told.
TEST_F (SwapnelTransport, StatusesBecomeTheServiceTexts)
{
    signInAs ("korvel_demo");
    const auto address = client->getConfig().userInfoUrl;
    // Here a 200 succeeds whatever its body holds: performRequest reports the transport, and
    // judging the shape is left to the parsers. For refusals the reply's detail is shown when
    // there is one, and a fixed text otherwise; a 500 gets the fixed server text even with a
    // detail.
    const struct
    {
        Fault fault;
        bool ok;
        std::string text;
        // True where the answer holds no JSON to hand over. The value in the dropped connection's
        // row is not looked at, since that case takes the other branch below.
        bool replyIsVoid;
    } cases[] = {
        { fault ("", "/v1/user_info", Fault::Kind::noContent), true, "", true },
        { fault ("", "/v1/user_info", Fault::Kind::arrayBody, 200), true, "", false },
        { fault ("", "/v1/user_info", Fault::Kind::notJson, 200), true, "", true },
        { fault ("", "/v1/user_info", Fault::Kind::status, 404, "No such user"), false, "No such user", false },
        { fault ("", "/v1/user_info", Fault::Kind::status, 403), false, Korvel::SwapnelClient::unexpectedResponseText,
          false },
        { fault ("", "/v1/user_info", Fault::Kind::arrayBody, 404), false,
          Korvel::SwapnelClient::unexpectedResponseText, false },
        { fault ("", "/v1/user_info", Fault::Kind::notJson, 502), false, Korvel::SwapnelClient::unexpectedResponseText,
          true },
        { fault ("", "/v1/user_info", Fault::Kind::status, 500, "Database down"), false,
          Korvel::SwapnelClient::serverErrorText, false },
        { fault ("", "/v1/user_info", Fault::Kind::drop), false, Korvel::SwapnelClient::connectionFailedText, false },
    };
    for (const auto& c : cases)
    {
        auto once = c.fault;
        // One use only, so each case meets its own fault and the plain request after the loop gets
        // the real answer.
        once.times = 1;
        service->addFault (once);
        // No HTTP status is negative, so a status that was never written would stand out.
        int status = -7;
        juce::var reply ("untouched");
        const auto result =
            client->performRequest (route (address), Korvel::SwapnelClient::requestOptions ("GET", &status), &reply);
        SCOPED_TRACE (c.fault.status);
        EXPECT_EQ (result.wasOk(), c.ok);
        EXPECT_EQ (text (result.getErrorMessage()), c.text);
        if (c.fault.kind == Fault::Kind::drop)
            EXPECT_EQ (reply.toString(), "untouched"); // no answer: the caller's value stays
        else
        {
            EXPECT_EQ (reply.isVoid(), c.replyIsVoid);
            // The 204 follows from the kind of fault, so it is spelled out here and not taken from
            // the fault's status field.
            EXPECT_EQ (status, c.fault.kind == Fault::Kind::noContent ? 204 : c.fault.status);
        }
    }
    // The real answer parses into the caller's value.
    juce::var me;
    ASSERT_TRUE (client->performRequest (route (address), Korvel::SwapnelClient::requestOptions ("GET"), &me).wasOk());
    EXPECT_EQ (me["name"].toString(), "korvel_demo");
    // The session outlived every refusal but a 401.
    EXPECT_FALSE (Korvel::SwapnelTokenStore::getInstance().getSession().isEmpty());

    // Nothing listens here any more.
    const int port = this->port();
    service.reset();
    const auto refused = Korvel::SwapnelClient (configFor ("http://127.0.0.1:" + std::to_string (port)), {})
                             .performRequest (route ("http://127.0.0.1:" + juce::String (port) + "/v1/user_info"),
                                              Korvel::SwapnelClient::requestOptions ("GET"));
    // A refused connection and one dropped without an answer give the user the same text.
    EXPECT_EQ (text (refused.getErrorMessage()), Korvel::SwapnelClient::connectionFailedText);
}

// The header block, the bearer (empty without a session) and the origin, as the service saw them.
TEST_F (SwapnelTransport, RequestsCarryTheHeaderBlockTokenAndOrigin)
{
    const auto address = client->getConfig().presetsUrl;
    // Has to be sent before signing in, as this is the request that shows the bearer without a
    // session.
    ASSERT_TRUE (client
                     ->performRequest (route (address).withParameter ("product_type", "korvel"),
                                       Korvel::SwapnelClient::requestOptions ("GET"))
                     .wasOk());
    signInAs ("korvel_demo");
    ASSERT_TRUE (
        client->performRequest (route (client->getConfig().userInfoUrl), Korvel::SwapnelClient::requestOptions ("GET"))
            .wasOk());

    // The two requests go to different routes, which is how they are told apart in one log.
    const auto signedOut = requestsTo ("/v1/presets").at (0);
    const auto signedIn = requestsTo ("/v1/user_info").at (0);
    for (const auto* r : { &signedOut, &signedIn })
    {
        EXPECT_EQ (headerOf (*r, "Zelv-Product-Name"), "Zelv Korvel Pell");
        EXPECT_EQ (headerOf (*r, "Zelv-Product-Version"), "2.0.1");
        EXPECT_EQ (headerOf (*r, "Zelv-System-Information"), text (client->getConfig().systemInformation));
        // Sent even with a GET that has no body: the header block is the same for both requests.
        EXPECT_EQ (headerOf (*r, "Content-Type"), "application/json");
        EXPECT_EQ (headerOf (*r, "origin"), "http://127.0.0.1:" + std::to_string (port()));
    }
    // Header values arrive trimmed: "Bearer " with nothing after it.
    EXPECT_EQ (headerOf (signedOut, "authorization"), "Bearer");
    EXPECT_EQ (headerOf (signedIn, "authorization"),
               "Bearer " + text (Korvel::SwapnelTokenStore::getInstance().getToken()));

    // The origin names a port only when the address does.
    EXPECT_EQ (text (Korvel::SwapnelAddress::originOf ("https://swapnel.invalid:8443/api/v1/login")),
               "https://swapnel.invalid:8443");
    EXPECT_EQ (text (Korvel::SwapnelAddress::originOf ("https://swapnel.invalid/api/v1/login")),
               "https://swapnel.invalid");
}

// A 401 ends the session and its file; the text is the reply's own.
TEST_F (SwapnelTransport, UnauthorizedEndsTheSession)
{
    signInAs ("korvel_demo");
    // Makes the later check meaningful: the file was there, so its absence means it was removed.
    ASSERT_TRUE (std::filesystem::exists (sessionPath()));
    service->addFault (fault ("GET", "/v1/user_info", Fault::Kind::status, 401, "Token expired", 1));
    const auto result =
        client->performRequest (route (client->getConfig().userInfoUrl), Korvel::SwapnelClient::requestOptions ("GET"));
    EXPECT_EQ (text (result.getErrorMessage()), "Token expired");
    EXPECT_TRUE (Korvel::SwapnelTokenStore::getInstance().getSession().isEmpty());
    EXPECT_EQ (Korvel::SwapnelTokenStore::getInstance().getSession().expiryMs, 0);
    EXPECT_FALSE (std::filesystem::exists (sessionPath()));

    // Without a detail.
    signInAs ("korvel_demo");
    // With an empty detail the fixed text is used, and the session still ends.
    service->addFault (fault ("GET", "/v1/user_info", Fault::Kind::status, 401, "", 1));
    EXPECT_EQ (text (client
                         ->performRequest (route (client->getConfig().userInfoUrl),
                                           Korvel::SwapnelClient::requestOptions ("GET"))
                         .getErrorMessage()),
               Korvel::SwapnelClient::unexpectedResponseText);
    EXPECT_TRUE (Korvel::SwapnelTokenStore::getInstance().getSession().isEmpty());
}

// Tokens as the service issues them, in either alphabet, and those that hold no session.
TEST_F (SwapnelTransport, TokensDecodeOrLeaveNoSession)
{
    using Options = KorvelStandin::StandinService::TokenOptions;
    // In seconds, as tokens carry it. The store keeps milliseconds, so 2000000000 becomes
    // 2000000000000, which needs 64 bits.
    const auto expiry = int64_t (2000000000);
    // The first two differ in alphabet and padding, and both must decode. 2e9 is the same number
    // as the accepted expiry, so it is refused for its spelling and not its value.
    const struct
    {
        const char* name;
        Options options;
        bool holds;
    } cases[] = {
        { "url-safe alphabet, no padding", { 3600, expiry, {}, false, false, false }, true },
        { "standard alphabet, padded", { 3600, expiry, {}, true, false, false }, true },
        { "two pieces", { 3600, expiry, {}, false, false, true }, false },
        { "numeric sub", { 3600, expiry, {}, false, true, false }, false },
        { "exp with a fraction", { 3600, {}, std::string ("1.5"), false, false, false }, false },
        { "exp with an exponent", { 3600, {}, std::string ("2e9"), false, false, false }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        signInAs ("korvel_demo"); // a session held before
        // Set after signing in, so the session held before comes from an ordinary token and only
        // the one issued next is unusual.
        service->setTokenOptions (c.options);
        const std::string token = service->issueToken ("korvel_demo");
        ASSERT_FALSE (token.empty());
        EXPECT_EQ (Korvel::SwapnelClient::setToken (juce::String (token)), c.holds);
        const auto session = Korvel::SwapnelTokenStore::getInstance().getSession();
        if (c.holds)
        {
            EXPECT_EQ (text (session.token), token);
            EXPECT_EQ (text (session.userId), "user-1");
            EXPECT_EQ (session.expiryMs, expiry * 1000);
            // The token and a line end are all that the file holds; user id and expiry are not
            // written beside it.
            EXPECT_EQ (readFile (sessionPath()), token + "\n");
        }
        else
        {
            // A refused token does not leave the earlier session in place: memory and file are
            // both cleared, so the client cannot go on as the previous user.
            EXPECT_TRUE (session.isEmpty());
            EXPECT_TRUE (session.userId.isEmpty());
            EXPECT_EQ (session.expiryMs, 0);
            EXPECT_FALSE (std::filesystem::exists (sessionPath()));
        }
        // Back to the defaults, or the next case's sign-in would be issued an unusual token.
        service->setTokenOptions ({});
    }
    // Covers a wrong number of pieces, payloads that are JSON but carry no claims, and payloads
    // that are not valid base64.
    for (const char* bad : { "", "a.b", "a.b.c.d", "x.e30.y" /* {} */, "x.W10.y" /* [] */, "x.!!!!.y", "x.=abc.y" })
    {
        SCOPED_TRACE (bad);
        EXPECT_FALSE (Korvel::SwapnelClient::setToken (bad));
        EXPECT_TRUE (Korvel::SwapnelTokenStore::getInstance().getSession().isEmpty());
    }
}

// The session file: 0600, whole or not at all, and only our own is read back.
TEST_F (SwapnelTransport, SessionFileIsPrivateAtomicAndOurOwn)
{
    auto& store = Korvel::SwapnelTokenStore::getInstance();
    signInAs ("korvel_demo");
    const std::string first = text (store.getToken());
    // The struct keyword is needed because a function of the same name hides the type.
    struct stat info
    {
    };
    ASSERT_EQ (::stat (sessionPath().c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ (info.st_mode & 0777, 0600u);
    EXPECT_EQ (info.st_uid, ::geteuid());
    store.reload();
    EXPECT_EQ (text (store.getToken()), first); // a new run starts signed in

    // A write that fails half-way (the file size limit) keeps the old file and no temporary.
    {
        // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, the
        // write fails with an error that the store can handle.
        const auto previous = std::signal (SIGXFSZ, SIG_IGN);
        rlimit old {};
        ::getrlimit (RLIMIT_FSIZE, &old);
        // A copy, so the hard limit stays as it was; lowering that too would keep an ordinary user
        // from raising the limit again.
        rlimit small = old;
        // Sixteen bytes are fewer than a token has, so the write begins and then fails.
        small.rlim_cur = 16;
        ::setrlimit (RLIMIT_FSIZE, &small);
        const auto written = Korvel::SwapnelClient::setToken (juce::String (signIn ("korvel_demo")));
        ::setrlimit (RLIMIT_FSIZE, &old);
        // Limit and handler apply to the whole process, so both are put back before the checks,
        // which may themselves write output to a file.
        std::signal (SIGXFSZ, previous);
        EXPECT_TRUE (written); // held for this run all the same
        EXPECT_EQ (readFile (sessionPath()), first + "\n");
        // Looks for the name pattern of the temporary file, which a failed write must clean up
        // behind it.
        for (const auto& entry : std::filesystem::directory_iterator (sessionPath().parent_path()))
            EXPECT_EQ (entry.path().filename().string().find (".Swapnel Session."), std::string::npos) << entry.path();
    }

    // Files that are not ours alone are ignored, and the next session replaces them.
    const std::string planted = signIn ("bassline");
    const struct
    {
        const char* name;
        std::function<void()> plant;
    } foreign[] = {
        { "readable by the group", [&] { writeFile (sessionPath(), planted, std::filesystem::perms (0640)); } },
        { "readable by all", [&] { writeFile (sessionPath(), planted, std::filesystem::perms (0644)); } },
        { "a link to a private file",
          [&]
          {
              // The target is private and our own, so only the link itself can be the reason for
              // the refusal.
              const auto target = sessionPath().parent_path() / "elsewhere";
              writeFile (target, planted, std::filesystem::perms (0600));
              // create_symlink fails when something already has the name.
              std::filesystem::remove (sessionPath());
              std::filesystem::create_symlink (target, sessionPath());
          } },
        { "another owner",
          [&]
          {
              writeFile (sessionPath(), planted, std::filesystem::perms (0600));
              if (::geteuid() == 0)
              {
                  // The ids only need to differ from root's; no such account has to exist.
                  ASSERT_EQ (::chown (sessionPath().c_str(), 4321, 4321), 0);
              }
          } },
    };
    for (const auto& f : foreign)
    {
        SCOPED_TRACE (f.name);
        // Skipped before planting: without the chown this would be a private file of our own,
        // which the store rightly reads.
        if (std::string (f.name) == "another owner" && ::geteuid() != 0)
            continue; // only root can give a file away
        f.plant();
        // Rereads the file, so the session from the previous round cannot hide what happens to the
        // planted one.
        store.reload();
        EXPECT_TRUE (store.getSession().isEmpty());
        signInAs ("korvel_demo");
        // lstat looks at the entry itself. With stat, a link left in place would pass as the
        // regular file it points to.
        ASSERT_EQ (::lstat (sessionPath().c_str(), &info), 0);
        EXPECT_TRUE (S_ISREG (info.st_mode));
        EXPECT_EQ (info.st_mode & 0777, 0600u);
        // Shows that a file with another owner was replaced and not merely overwritten, since
        // writing into it would leave the owner unchanged.
        EXPECT_EQ (info.st_uid, ::geteuid());
        EXPECT_EQ (readFile (sessionPath()), text (store.getToken()) + "\n");
    }
}

// Only https leaves this computer; plain http reaches loopback alone.
TEST_F (SwapnelTransport, AddressesMustBeSecureOrLoopback)
{
    const struct
    {
        const char* address;
        bool allowed;
    } cases[] = {
        { "https://swapnel.invalid/api", true },
        { "HTTPS://Swapnel.Invalid:8443/api", true },
        { "http://127.0.0.1:8080/api", true },
        { "http://localhost/api", true },
        { "http://[::1]:9000/api", true },
        { "http://swapnel.invalid/api", false },
        { "http://127.0.0.2/api", false },
        { "http://127.0.0.1.evil.invalid/api", false },
        { "http://localhost.evil.invalid/", false },
        { "ftp://swapnel.invalid/api", false },
        { "file:///etc/passwd", false },
        { "swapnel.invalid/api", false },
        { "https://user:pw@swapnel.invalid/", false },
        { "https://127.0.0.1@evil.invalid/", false },
        { "https:///nohost", false },
        { "https://swapnel.invalid:99999/", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Korvel::SwapnelAddress::isAllowed (c.address), c.allowed) << c.address;

    // Refused before anything is sent.
    const Korvel::SwapnelClient insecure (configFor ("http://swapnel.invalid"), {});
    // The name cannot resolve, so a request that was really tried would end with the connection
    // text; the address text shows that the check came first.
    const auto result = insecure.performRequest (juce::URL ("http://swapnel.invalid/v1/user_info"),
                                                 Korvel::SwapnelClient::requestOptions ("GET"));
    EXPECT_EQ (text (result.getErrorMessage()), Korvel::SwapnelClient::insecureAddressText);
}

// A redirect to another origin is followed without the session's token; the 401 that comes
// back from there does not end our session.
TEST_F (SwapnelTransport, CrossOriginRedirectCarriesNoAuthorization)
{
    signInAs ("korvel_demo");
    service->addFault (fault ("GET", "/v1/user_info", Fault::Kind::redirect));
    const auto result =
        client->performRequest (route (client->getConfig().userInfoUrl), Korvel::SwapnelClient::requestOptions ("GET"));
    const auto seen = requestsTo ("/v1/user_info");
    ASSERT_EQ (seen.size(), 2u) << result.getErrorMessage() << " " << seen.at (0).status << " "
                                << headerOf (seen.at (0), "Host");
    EXPECT_EQ (seen[0].status, 302);
    // "ey" is how an encoded JSON header begins, so this shows a real token on the first hop and
    // not just the bare scheme.
    EXPECT_EQ (headerOf (seen[0], "authorization").rfind ("Bearer ey", 0), 0u);
    EXPECT_EQ (juce::String (headerOf (seen[1], "Host")).startsWith ("localhost"), true);
    EXPECT_EQ (headerOf (seen[1], "authorization"), "<none>");
    EXPECT_EQ (seen[1].status, 401);
    EXPECT_EQ (text (result.getErrorMessage()), "Not authenticated");
    EXPECT_FALSE (Korvel::SwapnelTokenStore::getInstance().getSession().isEmpty());

    // No redirects allowed: the 302 itself is the answer.
    service->clearRequests();
    // A 302 that is not followed counts as an unexpected status, and the log must show a single
    // request.
    EXPECT_EQ (text (client
                         ->performRequest (route (client->getConfig().userInfoUrl),
                                           Korvel::SwapnelClient::requestOptions ("GET").withNumRedirectsToFollow (0))
                         .getErrorMessage()),
               Korvel::SwapnelClient::unexpectedResponseText);
    EXPECT_EQ (requestsTo ("/v1/user_info").size(), 1u);
}

// The service's address: the settings' placeholders, the override file trimmed, and the
// alternative for a text that is no address.
TEST_F (SwapnelTransport, ServiceAddressComesFromSettingsAndTheOverrideFile)
{
    const auto override =
        std::filesystem::path (Korvel::SwapnelAddresses::getOverrideFile().getFullPathName().toRawUTF8());
    const auto settings =
        std::filesystem::path (Korvel::SwapnelAddresses::getSettingsFile().getFullPathName().toRawUTF8());
    // Both files are removed to reach the built-in default; remove does not fail when there is
    // nothing to delete.
    std::filesystem::remove (override);
    std::filesystem::remove (settings);
    EXPECT_EQ (text (Korvel::SwapnelClient::getServiceUrl()), Korvel::SwapnelAddresses::defaultServiceUrl);
    EXPECT_EQ (override.parent_path().filename(), "Zelv Korvel Pell");
    EXPECT_EQ (settings.parent_path().filename(), "Korvel Pell");

    // Covers a value in use, an empty one, hosts in mixed case and a host entry that is not a
    // string.
    writeFile (
        settings,
        R"({ "SwapnelServiceUrl": "https://a.example.com/api", "SwapnelAlternativeServiceUrl": "https://b.example.com/api",
                    "SwapnelStorageHosts": ["Files.Example.com", ".cdn.example.com", 7],
                    "SwapnelUpdateUrl": "", "TracePayloadKey": "x" })",
        std::filesystem::perms (0644));
    const auto addresses = Korvel::SwapnelAddresses::read();
    EXPECT_EQ (text (addresses.serviceUrl), "https://a.example.com/api");
    EXPECT_EQ (text (addresses.updateUrl), Korvel::SwapnelAddresses::defaultUpdateUrl); // empty: the placeholder
    // Left out of the settings altogether, which falls back in the same way as an empty value.
    EXPECT_EQ (text (addresses.productPageUrl), Korvel::SwapnelAddresses::defaultProductPageUrl);
    // Hosts are lowered in case, a leading dot is kept, and the 7 is dropped without spoiling the
    // others.
    EXPECT_EQ (addresses.storageHosts, juce::StringArray ({ "files.example.com", ".cdn.example.com" }));
    EXPECT_EQ (text (Korvel::SwapnelClient::getServiceUrl()), "https://a.example.com/api");

    // An override wins over the settings, and a plain host without a scheme is taken as it stands.
    // Text that is no address leads to the alternative, not to the main address. An empty file
    // does so too, whereas without a file the main address was used just above.
    const struct
    {
        const char* file;
        const char* url;
    } cases[] = {
        { "http://127.0.0.1:8765\n", "http://127.0.0.1:8765" },
        { "  https://c.example.com/api \r\n", "https://c.example.com/api" },
        { "swapnel.example.com/api", "swapnel.example.com/api" },
        { "not an address", "https://b.example.com/api" },
        { "someone@example.com", "https://b.example.com/api" },
        { "host.invalid/api", "https://b.example.com/api" }, // an ending of four or more characters
        { "", "https://b.example.com/api" },
    };
    for (const auto& c : cases)
    {
        writeFile (override, c.file, std::filesystem::perms (0644));
        EXPECT_EQ (text (Korvel::SwapnelClient::getServiceUrl()), c.url) << c.file;
    }
    // Later tests in the same process would otherwise read these addresses.
    std::filesystem::remove (override);
    std::filesystem::remove (settings);
}

// Replies are read up to a cap, and nesting deeper than any reply of the service needs is not
// parsed (the parser would recurse once per level).
TEST_F (SwapnelTransport, RepliesAreCappedAndDeepNestingIsNoJson)
{
    signInAs ("korvel_demo");
    const auto store = [&] (const std::string& name, const std::string& bytes)
    {
        Korvel::SwapnelCloudTraceJobState state;
        juce::MemoryBlock block (bytes.data(), bytes.size());
        // The upload has to succeed, since the job id used for the address below comes from it.
        EXPECT_TRUE (client->startCloudTraceJob (state, name, block, juce::JSON::parse ("{}")).wasOk());
        // A job's upload lies at "uploads/<job id>.wav".
        return juce::URL::createWithoutParsing (
            juce::String (service->storageUrl ("uploads/" + state.currentJob->id + ".wav")));
    };
    // One byte over the cap, the smallest reply that must be refused.
    const auto large =
        store ("large", std::string (static_cast<std::size_t> (Korvel::SwapnelClient::maxReplyBytes) + 1, ' '));
    juce::var reply ("untouched");
    EXPECT_EQ (
        text (client->performRequest (large, Korvel::SwapnelClient::requestOptions ("GET"), &reply).getErrorMessage()),
        Korvel::SwapnelClient::replyTooLargeText);
    // A reply that is too large leaves the caller's value alone, as a dropped connection does.
    EXPECT_EQ (reply.toString(), "untouched");

    // 200000 levels in 400000 bytes pass the size cap, so only the depth can stop the parser. The
    // result is the same as for a body that is not JSON: success with a void reply.
    const auto deep = store ("deep", std::string (200000, '[') + std::string (200000, ']'));
    EXPECT_TRUE (client->performRequest (deep, Korvel::SwapnelClient::requestOptions ("GET"), &reply).wasOk());
    EXPECT_TRUE (reply.isVoid());
    // Four levels, object, array, array, object, show that ordinary nesting still parses.
    const auto shallow = store ("shallow", R"({"a": [[{"b": 1}]]})");
    EXPECT_TRUE (client->performRequest (shallow, Korvel::SwapnelClient::requestOptions ("GET"), &reply).wasOk());
    EXPECT_EQ (static_cast<int> (reply["a"][0][0]["b"]), 1);
}

// The sign-in's request: the account's bearer, no origin line, every reply header readable
// (the first one too, which JUCE's own streams lose), and no redirect followed.
TEST_F (SwapnelTransport, SendWithBearerGivesTheReplyHeaders)
{
    const juce::URL login (client->getConfig().loginUrl);
    // The account's token is what the sign-in is paid for with; the session token arrives in the
    // reply's Authorization header.
    const juce::String account = KorvelStandin::StandinStore::accountTokenFor ("korvel_demo");
    // Runs once with the usual header and once with its name in lower case, because HTTP allows
    // either and the lookup must find both.
    for (const auto kind : { Fault::Kind::none, Fault::Kind::lowerCaseAuthorization })
    {
        service->clearRequests();
        service->addFault (fault ("POST", "/v1/login", kind, 0, {}, 1));
        Korvel::SwapnelHttp::Reply reply;
        ASSERT_TRUE (client->sendWithBearer (login, "POST", account, reply).wasOk());
        EXPECT_EQ (reply.status, 201);
        const juce::String header = reply.headers.getValue ("Authorization", {});
        ASSERT_TRUE (header.startsWith ("Bearer "));
        // "Bearer " has 7 characters, so the rest is the token; the assertion above makes the cut
        // valid.
        EXPECT_TRUE (Korvel::SwapnelClient::setToken (header.substring (7)));
        const auto seen = requestsTo ("/v1/login").at (0);
        EXPECT_EQ (headerOf (seen, "authorization"), "Bearer " + text (account));
        // Differs from performRequest, which names its origin with every request checked above.
        EXPECT_EQ (headerOf (seen, "origin"), "<none>");
        EXPECT_EQ (headerOf (seen, "Zelv-Product-Name"), "Zelv Korvel Pell");
    }

    service->clearRequests();
    service->addFault (fault ("POST", "/v1/login", Fault::Kind::redirect, 0, {}, 1));
    Korvel::SwapnelHttp::Reply redirected;
    // A 302 is still a success of the transport. The caller has to look at the status to know that
    // it is not signed in.
    ASSERT_TRUE (client->sendWithBearer (login, "POST", account, redirected).wasOk());
    EXPECT_EQ (redirected.status, 302);
    EXPECT_EQ (service->requests().size(), 1u);

    Korvel::SwapnelHttp::Reply refused;
    EXPECT_EQ (text (client->sendWithBearer (juce::URL ("http://swapnel.invalid/v1/login"), "POST", account, refused)
                         .getErrorMessage()),
               Korvel::SwapnelClient::insecureAddressText);
}

// A body that trickles in a byte every 50 ms passes every stall test; the request's deadline
// ends it (6 time-outs for the service, 30 for storage), and a short one still comes whole.
TEST_F (SwapnelTransport, ADrippingBodyEndsAtTheDeadline)
{
    auto config = configFor (service->baseUrl());
    // Short enough to keep the test quick: the deadlines become 600 ms for the service and 3000 ms
    // for storage.
    config.timeoutMs = 100;
    const Korvel::SwapnelClient quick (config, {});
    const juce::String storage = juce::String (service->baseUrl()) + "/storage/items/a1.ph";
    const auto drip = [&] (const std::string& method, const std::string& path, const std::string& body)
    {
        auto slow = fault (method, path, Fault::Kind::body, 200, body, 1);
        // Half of the time-out, so no single wait for the next byte is ever too long and only the
        // overall deadline can end the request.
        slow.dripMs = 50;
        service->addFault (slow);
    };
    const auto fetch = [&] (std::string& got)
    {
        juce::MemoryBlock bytes;
        const auto result = quick.getFromStorage (storage, bytes);
        got = bytes.toString().toStdString();
        return result;
    };
    // The unused parameter gives it the same shape as fetch, so both fit the table's request
    // member.
    const auto list = [&] (std::string&)
    {
        Korvel::SwapnelClient::ItemsResponse response;
        return quick.listItems ({}, response);
    };
    const struct
    {
        const char* name;
        std::string path;
        std::function<juce::Result (std::string&)> request;
        int deadlineMs;
    } cases[] = {
        { "storage", "/storage/items/a1.ph", fetch, 30 * config.timeoutMs },
        { "service", "/v1/presets", list, 6 * config.timeoutMs },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // 2000 bytes at 50 ms each, far beyond either deadline.
        drip ("GET", c.path, std::string (2000, ' ')); // 100 s of it
        std::string got;
        // The steady clock is not moved by changes to the system time.
        const auto started = std::chrono::steady_clock::now();
        const auto result = c.request (got);
        const auto tookMs =
            std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - started).count();
        EXPECT_EQ (text (result.getErrorMessage()), Korvel::SwapnelClient::connectionFailedText);
        // The lower bound shows that the request was not cut off early, with 50 ms allowed for
        // timer precision. The upper bound leaves 5 s for a busy machine and is still far from the
        // full 100 s.
        EXPECT_GE (tookMs, c.deadlineMs - 50);
        EXPECT_LT (tookMs, c.deadlineMs + 5000);
    }
    // Eleven bytes take about 550 ms: longer than one time-out of 100 ms, but well within the 3000
    // ms for storage, so slowness alone does not fail a request.
    drip ("GET", "/storage/items/a1.ph", "{\"id\":\"a1\"}");
    std::string got;
    EXPECT_TRUE (fetch (got).wasOk());
    EXPECT_EQ (got, "{\"id\":\"a1\"}");
}
