#include <chrono>

#include <gtest/gtest.h>

#include "StandinFixture.h"

using namespace KorvelTest;
using nlohmann::json;

namespace
{
// Decodes Base64 of either alphabet, with or without padding; nullopt on any other character.
std::optional<std::string> decodeBase64 (const std::string& text, bool standard)
{
    const std::string alphabet =
        std::string ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789") + (standard ? "+/" : "-_");
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : text)
    {
        if (c == '=')
            break;
        const auto index = alphabet.find (c);
        if (index == std::string::npos)
            return std::nullopt;
        buffer = (buffer << 6) | static_cast<uint32_t> (index);
        bits += 6;
        if (bits >= 8)
        {
            bits -= 8;
            out.push_back (static_cast<char> ((buffer >> bits) & 0xff));
        }
    }
    return out;
}

std::vector<std::string> piecesOf (const std::string& token)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;)
    {
        const auto dot = token.find ('.', start);
        pieces.push_back (token.substr (start, dot - start));
        if (dot == std::string::npos)
            return pieces;
        start = dot + 1;
    }
}

int64_t now()
{
    return std::chrono::duration_cast<std::chrono::seconds> (std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string multipart (const std::vector<std::array<std::string, 3>>& parts, const std::string& boundary = "b0undary")
{
    std::string body;
    for (const auto& [name, fileName, content] : parts)
    {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"";
        if (! fileName.empty())
            body += "; filename=\"" + fileName + "\"\r\nContent-Type: application/octet-stream";
        body += "\r\n\r\n" + content + "\r\n";
    }
    return body + "--" + boundary + "--\r\n";
}

const std::string formType = "multipart/form-data; boundary=b0undary";

std::vector<int> idsOf (const json& page)
{
    std::vector<int> ids;
    for (const auto& item : page["items"])
        ids.push_back (item["id"]);
    return ids;
}
} // namespace

using StandinRoutes = StandinFixture;

TEST_F (StandinRoutes, SignInIssuesATokenWhoseClaimsNeedTheirOwnAlphabet)
{
    for (const bool standard : { false, true })
    {
        KorvelStandin::StandinService::TokenOptions options;
        options.standardAlphabet = standard;
        service->setTokenOptions (options);
        const auto reply = request (port(), "POST", "/v1/login", { { "authorization", "Bearer account-korvel_demo" } });
        ASSERT_EQ (reply.statusLine, "HTTP/1.1 201 Created");
        const auto header = reply.header ("Authorization");
        ASSERT_EQ (header.rfind ("Bearer ", 0), 0u);
        const auto pieces = piecesOf (header.substr (7));
        ASSERT_EQ (pieces.size(), 3u);
        // The claims hold a character only their own alphabet has, so the other one cannot read them.
        EXPECT_NE (pieces[1].find_first_of (standard ? "+/" : "-_"), std::string::npos) << pieces[1];
        EXPECT_FALSE (decodeBase64 (pieces[1], ! standard));
        const auto claims = json::parse (decodeBase64 (pieces[1], standard).value_or (""), nullptr, false);
        ASSERT_TRUE (claims.is_object()) << pieces[1];
        EXPECT_EQ (claims["sub"], "user-1");
        ASSERT_TRUE (claims["exp"].is_number_integer());
        EXPECT_NEAR (claims["exp"].get<double>(), double (now() + 3600), 60.0);
        EXPECT_EQ (get ("/v1/user_info", header.substr (7)).json()["name"], "korvel_demo");
    }
}

TEST_F (StandinRoutes, TokenShapesForTheClientsDecoder)
{
    KorvelStandin::StandinService::TokenOptions options;
    options.expText = "1.5";
    options.numericSub = true;
    service->setTokenOptions (options);
    const auto claims = json::parse (decodeBase64 (piecesOf (signIn ("Ana Sousa"))[1], false).value_or (""));
    EXPECT_EQ (claims["sub"], 2);
    EXPECT_EQ (claims["exp"], 1.5);

    options = {};
    options.twoPieces = true;
    service->setTokenOptions (options);
    EXPECT_EQ (piecesOf (signIn ("Ana Sousa")).size(), 2u);
}

TEST_F (StandinRoutes, AnExpiredOrUnknownTokenIsRefused)
{
    KorvelStandin::StandinService::TokenOptions options;
    options.expiry = now() - 10;
    service->setTokenOptions (options);
    const auto stale = signIn ("korvel_demo");
    ASSERT_FALSE (stale.empty());
    const auto reply = get ("/v1/user_info", stale);
    EXPECT_EQ (reply.statusLine, "HTTP/1.1 401 Unauthorized");
    EXPECT_EQ (reply.json()["detail"], "Token expired");
    EXPECT_EQ (get ("/v1/user_info", stale + "x").status, 401);
    EXPECT_EQ (get ("/v1/user_info").status, 401);
}

TEST_F (StandinRoutes, LoginAndRegisterOutcomes)
{
    EXPECT_EQ (request (port(), "POST", "/v1/login").json()["detail"], "Login failed");
    const auto unknown = request (port(), "POST", "/v1/login", { { "authorization", "Bearer account-new" } });
    EXPECT_EQ (unknown.status, 404);
    EXPECT_EQ (unknown.json()["detail"], "User not found");

    const struct
    {
        std::string body;
        int status;
    } cases[] = { { "{\"username\": \"ab\"}", 400 },       { "not json", 400 },
                  { "{\"username\": 12}", 400 },           { "{\"username\": \"ANA SOUSA\"}", 409 },
                  { "{\"username\": \"newcomer\"}", 201 }, { "{\"username\": \"second\"}", 409 } };
    for (const auto& c : cases)
    {
        const auto reply = send ("POST", "/v1/register", "account-new", c.body);
        EXPECT_EQ (reply.status, c.status) << c.body;
        if (c.status != 201)
        {
            EXPECT_FALSE (reply.json().value ("detail", "").empty()) << c.body;
        }
    }
    const auto again = request (port(), "POST", "/v1/login", { { "authorization", "Bearer account-new" } });
    EXPECT_EQ (again.status, 201);
    EXPECT_EQ (get ("/v1/user_info", again.header ("Authorization").substr (7)).json()["name"], "newcomer");
}

TEST_F (StandinRoutes, ListsPagesSortsAndFilters)
{
    const auto first = get ("/v1/presets?product_type=korvel&page=1&page-size=33");
    ASSERT_EQ (first.status, 200);
    const auto page = first.json();
    EXPECT_EQ (page["current_page"], 1);
    EXPECT_EQ (page["page_size"], 33);
    EXPECT_EQ (page["total_pages"], 3);
    EXPECT_EQ (page["items"].size(), 33u);
    EXPECT_FALSE (page.contains ("user_info"));
    EXPECT_EQ (get ("/v1/presets?product_type=korvel&page=3&page-size=33").json()["items"].size(), 4u);
    EXPECT_TRUE (get ("/v1/presets?product_type=korvel&page=4&page-size=33").json()["items"].empty());

    const auto newest = idsOf (get ("/v1/presets?product_type=korvel&page=1&page-size=5&sort=desc_datetime").json());
    EXPECT_EQ (newest, (std::vector<int> { 70, 69, 68, 67, 66 }));
    const auto oldest = idsOf (get ("/v1/presets?product_type=korvel&page=1&page-size=5&sort=asc_datetime").json());
    EXPECT_EQ (oldest, (std::vector<int> { 1, 2, 3, 4, 5 }));
    const auto popular = get ("/v1/presets?product_type=korvel&page=1&page-size=70&sort=desc_popularity").json();
    for (std::size_t i = 1; i < popular["items"].size(); ++i)
        EXPECT_GE (popular["items"][i - 1]["like_count"], popular["items"][i]["like_count"]);

    const auto search = get ("/v1/presets?product_type=korvel&page=1&page-size=33&search=ac30").json();
    ASSERT_FALSE (search["items"].empty());
    for (const auto& item : search["items"])
        EXPECT_EQ (item["entity_metadata"]["Amplifier"], "AC30");
    const auto typed = get ("/v1/presets?product_type=korvel&page=1&page-size=33&entity_type=entity_type_2").json();
    EXPECT_EQ (typed["items"].size(), 14u);

    const auto token = signIn ("bassline");
    const auto ofUser = get ("/v1/presets?product_type=korvel&page=1&page-size=33&user_name=Ana+Sousa", token).json();
    ASSERT_FALSE (ofUser["items"].empty());
    for (const auto& item : ofUser["items"])
    {
        EXPECT_EQ (item["user_name"], "Ana Sousa");
        EXPECT_FALSE (item["belongs"]);
    }
    EXPECT_EQ (ofUser["user_info"]["name"], "Ana Sousa");
    EXPECT_EQ (ofUser["user_info"]["is_following"], true);

    const struct
    {
        const char* query;
        int status;
    } refused[] = { { "page=1", 400 },
                    { "product_type=korvel&page=0", 400 },
                    { "product_type=korvel&page=x", 400 },
                    { "product_type=korvel&page-size=101", 400 },
                    { "product_type=korvel&sort=sideways", 400 },
                    { "product_type=korvel&user_name=nobody", 404 } };
    for (const auto& c : refused)
        EXPECT_EQ (get (std::string ("/v1/presets?") + c.query).status, c.status) << c.query;
}

TEST_F (StandinRoutes, LikesDownloadsAndDeletesWithOwnershipEnforced)
{
    // Item 1 was seeded for "Ana Sousa".
    const auto owner = signIn ("Ana Sousa");
    const auto stranger = signIn ("bassline");
    auto item = [&] (int id, const std::string& token)
    {
        const auto page = get ("/v1/presets?product_type=korvel&page=1&page-size=100", token).json();
        for (const auto& entry : page["items"])
            if (entry["id"] == id)
                return entry;
        return json();
    };
    const json first = item (1, owner);
    ASSERT_TRUE (first.is_object());
    EXPECT_EQ (first["belongs"], true);
    EXPECT_EQ (item (1, stranger)["belongs"], false);
    const int likes = first["like_count"];
    const bool liked = item (1, stranger)["liked"];

    EXPECT_EQ (send ("POST", "/v1/actions/like/1", stranger).status, 200);
    EXPECT_EQ (item (1, stranger)["liked"], true);
    EXPECT_EQ (item (1, stranger)["like_count"], likes + (liked ? 0 : 1));
    EXPECT_EQ (send ("DELETE", "/v1/actions/like/1", stranger).status, 200);
    EXPECT_EQ (item (1, stranger)["liked"], false);

    const auto download = send ("POST", "/v1/actions/download/1", stranger).json();
    ASSERT_TRUE (download.contains ("url"));
    const std::string url = download["url"];
    const std::string target = url.substr (url.find ('/', 8));
    const auto file = get (target);
    EXPECT_EQ (file.status, 200);
    EXPECT_EQ (json::parse (file.body)["Name"], first["name"]);
    EXPECT_EQ (item (1, stranger)["downloaded"], true);
    // A wrong signature or a path out of the storage folder is refused.
    EXPECT_EQ (get (target.substr (0, target.find ('=') + 1) + "forged").status, 403);
    EXPECT_EQ (get ("/storage/../users.json").status, 403);

    const auto refused = send ("DELETE", "/v1/presets/1", stranger);
    EXPECT_EQ (refused.status, 403);
    EXPECT_FALSE (item (1, owner).is_null());
    EXPECT_EQ (send ("DELETE", "/v1/presets/1", owner).status, 200);
    EXPECT_TRUE (item (1, owner).is_null());
    EXPECT_EQ (send ("DELETE", "/v1/presets/1", owner).status, 404);
    EXPECT_EQ (get (target).status, 403); // its file went with it
    EXPECT_EQ (send ("POST", "/v1/actions/like/..%2Fpresets", owner).status, 404);
}

TEST_F (StandinRoutes, UploadsAnItemFromAMultipartForm)
{
    const auto token = signIn ("jkowalski");
    const auto body = multipart ({ { "product_type", "", "korvel" },
                                   { "entity_type", "", "entity_type_1" },
                                   { "name", "", "My Trace" },
                                   { "entity_metadata", "", "{\n  \"TraceType\": \"Amp\"\n}" },
                                   { "preset_file", "My Trace.ph", "{\"Name\":\"My Trace\"}" } });
    const auto reply = send ("POST", "/v1/presets", token, body, formType);
    ASSERT_EQ (reply.status, 201) << reply.body;
    EXPECT_EQ (reply.json()["belongs"], true);
    EXPECT_EQ (reply.json()["id"], 71);
    const auto mine = get ("/v1/presets?product_type=korvel&page=1&page-size=33&search=my+trace", token).json();
    ASSERT_EQ (mine["items"].size(), 1u);
    EXPECT_EQ (mine["items"][0]["user_name"], "jkowalski");

    const struct
    {
        std::string body;
        std::string type;
    } refused[] = { { body, "application/json" },
                    { multipart ({ { "name", "", "x" } }), formType },
                    { multipart ({ { "product_type", "", "korvel" },
                                   { "name", "", "x" },
                                   { "entity_metadata", "", "[1]" },
                                   { "preset_file", "x.ph", "{}" } }),
                      formType },
                    { multipart ({ { "product_type", "", "korvel" },
                                   { "name", "", "x" },
                                   { "entity_metadata", "",
                                     "{\"a\": " + std::string (40000, '[') + std::string (40000, ']') + "}" },
                                   { "preset_file", "x.ph", "{}" } }),
                      formType },
                    { body.substr (0, body.size() - 10), formType } };
    for (const auto& c : refused)
        EXPECT_EQ (send ("POST", "/v1/presets", token, c.body, c.type).status, 400);
}

TEST_F (StandinRoutes, FollowListsAndProfiles)
{
    const auto token = signIn ("jkowalski");
    const auto followers = get ("/v1/user_following/followers/korvel_demo", token).json();
    ASSERT_TRUE (followers.is_array());
    EXPECT_EQ (followers.size(), 2u);
    EXPECT_EQ (get ("/v1/user_following/followees/korvel_demo", token).json().size(), 3u);

    EXPECT_EQ (send ("POST", "/v1/user_actions/follow/riff%2Flab", token).status, 200);
    const auto followees = get ("/v1/user_following/followees/jkowalski", token).json();
    ASSERT_EQ (followees.size(), 1u);
    EXPECT_EQ (followees[0]["name"], "riff/lab");
    EXPECT_EQ (followees[0]["is_following"], true);
    EXPECT_EQ (get ("/v1/user_following/followers/riff%2Flab", token).json().size(), 2u);
    EXPECT_EQ (send ("DELETE", "/v1/user_actions/follow/riff%2Flab", token).status, 200);
    EXPECT_TRUE (get ("/v1/user_following/followees/jkowalski", token).json().empty());
    EXPECT_EQ (send ("POST", "/v1/user_actions/follow/jkowalski", token).status, 400);
    EXPECT_EQ (send ("POST", "/v1/user_actions/follow/nobody", token).status, 404);
    EXPECT_EQ (get ("/v1/user_following/followers/nobody", token).status, 404);

    auto own = get ("/v1/user_info", token).json();
    EXPECT_EQ (own["name"], "jkowalski");
    EXPECT_FALSE (own.contains ("is_following"));
    const std::string avatar = own["image_url"];
    EXPECT_EQ (get (avatar.substr (avatar.find ('/', 8))).body.substr (1, 3), "PNG");

    const auto edit = multipart ({ { "placeholder", "placeholder", "" },
                                   { "bio", "", "New bio" },
                                   { "profile_pic", "profile_pic", "picture bytes" } });
    ASSERT_EQ (send ("POST", "/v1/user_info", token, edit, formType).status, 200);
    own = get ("/v1/user_info", token).json();
    EXPECT_EQ (own["bio"], "New bio");
    const std::string picture = own["image_url"];
    EXPECT_EQ (get (picture.substr (picture.find ('/', 8))).body, "picture bytes");
    EXPECT_EQ (get (avatar.substr (avatar.find ('/', 8))).status, 403); // the old one is gone
}

TEST_F (StandinRoutes, TraceJobsFromCreationToResult)
{
    const auto token = signIn ("tone_hunter");
    const auto other = signIn ("bassline");
    const json create = { { "name", "My Amp" },
                          { "product_type", "korvel" },
                          { "trace_parameters", { { "samplerate", 48000 }, { "ref_file_name", "TracerTone.wav" } } } };
    const auto created = send ("POST", "/v1/trace_jobs", token, create.dump (2));
    ASSERT_EQ (created.status, 201) << created.body;
    const std::string id = created.json()["id"];
    const std::string upload = created.json()["url"];
    const std::string uploadTarget = upload.substr (upload.find ('/', 8));
    EXPECT_EQ (upload.rfind (service->baseUrl() + "/storage/", 0), 0u) << upload;

    EXPECT_EQ (send ("POST", "/v1/trace_jobs/" + id, token).status, 400); // nothing uploaded yet
    EXPECT_EQ (request (port(), "PUT", uploadTarget.substr (0, uploadTarget.find ('?')), {}, "RIFF").status, 403);
    EXPECT_EQ (request (port(), "PUT", uploadTarget, {}, "RIFF....WAVE").status, 200);
    EXPECT_EQ (get ("/v1/trace_jobs/" + id, other).status, 403);

    const auto started = send ("POST", "/v1/trace_jobs/" + id, token).json();
    EXPECT_EQ (started["id"], id);
    EXPECT_EQ (started["name"], "My Amp");
    EXPECT_EQ (started["status"], "registered");
    EXPECT_EQ (started["progress"], 0);
    EXPECT_EQ (service->job (id).value()["trace_parameters"]["samplerate"], 48000);

    ASSERT_TRUE (service->setJobState (id, "inprogress", 40));
    EXPECT_EQ (get ("/v1/trace_jobs/" + id, token).json()["progress"], 40);
    ASSERT_TRUE (service->setJobState (id, "succeeded", 100, std::string ("{\"version\": \"0.5.4\"}")));
    const auto done = get ("/v1/trace_jobs/" + id, token).json();
    EXPECT_EQ (done["status"], "succeeded");
    const std::string result = done["url"];
    EXPECT_EQ (get (result.substr (result.find ('/', 8))).json()["version"], "0.5.4");

    EXPECT_EQ (send ("DELETE", "/v1/trace_jobs/" + id, other).status, 403);
    const auto deleted = send ("DELETE", "/v1/trace_jobs/" + id, token);
    EXPECT_EQ (deleted.statusLine, "HTTP/1.1 204 No Content");
    EXPECT_EQ (get ("/v1/trace_jobs/" + id, token).status, 404);
    EXPECT_EQ (get (result.substr (result.find ('/', 8))).status, 403);

    const std::string deep =
        "{\"name\": \"x\", \"trace_parameters\": {\"a\": " + std::string (50000, '[') + std::string (50000, ']') + "}}";
    for (const std::string& bad :
         std::vector<std::string> { "[]", "{\"name\": \"\"}", "{\"name\": \"x\", \"trace_parameters\": 3}", "{", deep })
        EXPECT_EQ (send ("POST", "/v1/trace_jobs", token, bad).status, 400) << bad.substr (0, 60);
}

TEST_F (StandinRoutes, JobIdsMayNeedEscaping)
{
    service->setJobIdPrefix ("job ");
    const auto token = signIn ("tone_hunter");
    const auto created = send ("POST", "/v1/trace_jobs", token,
                               json ({ { "name", "x" }, { "trace_parameters", json::object() } }).dump());
    const std::string id = created.json()["id"];
    EXPECT_EQ (id, "job 1");
    EXPECT_EQ (get ("/v1/trace_jobs/job%201", token).json()["id"], "job 1");
}

TEST_F (StandinRoutes, TheVersionRouteAnswersOnItsOwnListener)
{
    ASSERT_GT (service->versionPort(), 0);
    EXPECT_NE (service->versionPort(), port());
    EXPECT_EQ (request (service->versionPort(), "GET", "/license_service/api/version/198").json()["version"], "2.0.1");
    service->setVersion ({ { "version", 2.1 } });
    EXPECT_EQ (request (service->versionPort(), "GET", "/license_service/api/version/198").json()["version"], 2.1);
    EXPECT_EQ (request (port(), "GET", "/license_service/api/version/198").status, 404);
}

TEST_F (StandinRoutes, TheStoreOutlivesARestart)
{
    const auto token = signIn ("korvel_demo");
    ASSERT_EQ (send ("POST", "/v1/user_actions/follow/bassline", token).status, 200);
    service->stop();
    startService();
    const auto followees = get ("/v1/user_following/followees/korvel_demo", signIn ("korvel_demo")).json();
    EXPECT_EQ (followees.size(), 4u);
}
