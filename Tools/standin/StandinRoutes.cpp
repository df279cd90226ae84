// The routes of the sharing service as the stand-in serves them.
#include <algorithm>
#include <chrono>
#include <random>

#include "StandinService.h"

namespace KorvelStandin
{

using nlohmann::json;

namespace
{
constexpr std::size_t maxJsonBody = 256 * 1024;
constexpr int maxPageSize = 100;

int64_t nowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds> (std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string randomText()
{
    thread_local std::mt19937_64 generator (std::random_device {}());
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string out;
    for (int i = 0; i < 20; ++i)
        out.push_back (letters[generator() % (sizeof (letters) - 1)]);
    return out;
}

HttpResponse reply (const json& body, int status = 200) { return HttpResponse::json (status, body.dump()); }

std::optional<std::string> queryValue (const HeaderList& query, const std::string& name)
{
    for (const auto& [key, value] : query)
        if (key == name)
            return value;
    return std::nullopt;
}

bool parseInt (const std::string& text, int low, int high, int& out)
{
    if (text.empty() || text.size() > 9
        || ! std::all_of (text.begin(), text.end(), [] (unsigned char c) { return std::isdigit (c); }))
        return false;
    out = std::stoi (text);
    return out >= low && out <= high;
}

// Stored values are written out recursively; deep nesting from a client would exhaust the
// worker's stack there, so it is refused at the door.
bool isShallow (const json& value, int limit = 32)
{
    std::vector<std::pair<const json*, int>> stack { { &value, 0 } };
    while (! stack.empty())
    {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        if (depth > limit)
            return false;
        if (node->is_structured())
            for (const auto& child : *node)
                stack.emplace_back (&child, depth + 1);
    }
    return true;
}

const FormPart* partNamed (const std::vector<FormPart>& parts, const std::string& name)
{
    for (const auto& part : parts)
        if (part.name == name)
            return &part;
    return nullptr;
}
} // namespace

// Everything a route needs, under the store lock.
struct Routes
{
    StandinService& service;
    const HttpRequest& request;
    LoggedRequest& logged;
    StandinStore& store;
    std::optional<std::string> viewer; // the signed-in user's id
    std::string base;

    json* userWhere (const char* key, const std::string& value)
    {
        for (auto& user : store.users["users"])
            if (user[key] == value)
                return &user;
        return nullptr;
    }
    json* userById (const std::string& id) { return userWhere ("id", id); }
    json* userByName (const std::string& name) { return userWhere ("name", name); }
    json* userByAccount (const std::string& account) { return userWhere ("account", account); }
    json* itemById (const std::string& id)
    {
        for (auto& item : store.items["items"])
            if (item["id"].dump() == id || (item["id"].is_string() && item["id"] == id))
                return &item;
        return nullptr;
    }

    bool follows (const std::string& from, const std::string& to)
    {
        return std::any_of (store.users["follows"].begin(), store.users["follows"].end(),
                            [&] (const json& f) { return f[0] == from && f[1] == to; });
    }
    int countPairs (const json& list, int index, const json& value)
    {
        return static_cast<int> (
            std::count_if (list.begin(), list.end(), [&] (const json& p) { return p[index] == value; }));
    }
    bool hasPair (const json& list, const json& a, const json& b)
    {
        return std::any_of (list.begin(), list.end(), [&] (const json& p) { return p[0] == a && p[1] == b; });
    }

    std::string signedUrl (const std::string& key)
    {
        if (! store.storage.contains (key))
            store.storage[key] = randomText();
        return base + "/storage/" + key + "?sig=" + store.storage[key].get<std::string>();
    }

    json userJson (const json& user, bool withFollowing)
    {
        const std::string name = user["name"];
        json out = { { "name", name },
                     { "user_type", user["user_type"] },
                     { "num_followers", countPairs (store.users["follows"], 1, name) },
                     { "num_followees", countPairs (store.users["follows"], 0, name) },
                     { "image", user.value ("image", "") },
                     { "bio", user.value ("bio", "") },
                     { "image_url", user.value ("image", "").empty() ? std::string() : signedUrl (user["image"]) } };
        if (withFollowing && viewer)
            if (const auto* me = userById (*viewer))
                out["is_following"] = follows ((*me)["name"], name);
        return out;
    }

    json itemJson (const json& item)
    {
        const auto* owner = userById (item["owner"]);
        const json viewerId = viewer ? json (*viewer) : json();
        return { { "id", item["id"] },
                 { "name", item["name"] },
                 { "entity_type", item["entity_type"] },
                 { "download_count", item["download_count"] },
                 { "like_count", countPairs (store.items["likes"], 1, item["id"]) },
                 { "entity_metadata", item["entity_metadata"] },
                 { "user_name", owner ? (*owner)["name"] : json ("") },
                 { "user_type", owner ? (*owner)["user_type"] : json ("") },
                 { "created_at", item["created_at"] },
                 { "liked", viewer && hasPair (store.items["likes"], viewerId, item["id"]) },
                 { "downloaded", viewer && hasPair (store.items["downloads"], viewerId, item["id"]) },
                 { "belongs", viewer && item["owner"] == viewerId } };
    }

    json jobJson (const json& job)
    {
        json out = { { "id", job["id"] },
                     { "name", job["name"] },
                     { "status", job["status"] },
                     { "progress", job["progress"] },
                     { "url", "" } };
        if (job.value ("result", "") != "")
            out["url"] = signedUrl (job["result"]);
        return out;
    }

    // A service token from the "authorization" header; an answer when it is missing or stale.
    std::optional<HttpResponse> authenticate()
    {
        const std::string header = request.header ("authorization");
        if (header.rfind ("Bearer ", 0) != 0 || header.size() == 7)
            return detailResponse (401, "Not authenticated");
        const std::string token = header.substr (7);
        for (const auto& [issued, session] : service.tokens)
            if (issued == token)
            {
                if (session.second * 1000 < std::chrono::duration_cast<std::chrono::milliseconds> (
                                                std::chrono::system_clock::now().time_since_epoch())
                                                .count())
                    return detailResponse (401, "Token expired");
                if (! userById (session.first))
                    return detailResponse (401, "Not authenticated");
                viewer = session.first;
                return std::nullopt;
            }
        return detailResponse (401, "Invalid token");
    }

    std::string tokenFor (const json& user)
    {
        const auto& o = service.tokenOptions;
        const int64_t expiry = o.expiry ? *o.expiry : nowSeconds() + o.lifetimeSeconds;
        const std::string header = StandinService::base64 ("{\"alg\":\"none\",\"typ\":\"JWT\"}", o.standardAlphabet);
        const std::string sub = o.numericSub ? std::to_string (std::stoll (user["id"].get<std::string>().substr (5)))
                                             : json (user["id"]).dump();
        const std::string exp = o.expText ? *o.expText : std::to_string (expiry);
        // The hint grows until the claims' Base64 holds the alphabet's own characters (62 and 63),
        // so a decoder with the wrong alphabet is caught.
        std::string hint = "?>";
        std::string claims;
        for (int tries = 0; tries < 8; ++tries, hint += tries % 2 ? "?" : "~")
        {
            claims = StandinService::base64 ("{\"sub\":" + sub + ",\"name\":" + json (user["name"]).dump()
                                                 + ",\"hint\":\"" + hint + "\",\"exp\":" + exp + "}",
                                             o.standardAlphabet);
            const char* own = o.standardAlphabet ? "+/" : "-_";
            if (claims.find_first_of (own) != std::string::npos)
                break;
        }
        std::string token = header + "." + claims;
        if (! o.twoPieces)
            token += "." + randomText() + std::to_string (++service.tokenSerial);
        service.tokens.push_back ({ token, { user["id"], expiry } });
        return token;
    }

    HttpResponse signedIn (const json& user)
    {
        HttpResponse response;
        response.status = 201;
        response.headers.emplace_back ("Authorization", "Bearer " + tokenFor (user));
        return response;
    }

    bool save() { return store.save(); }

    HttpResponse saved (HttpResponse response)
    {
        return save() ? response : detailResponse (500, "The stand-in could not write its store.");
    }

    HttpResponse run();
    HttpResponse login();
    HttpResponse registerUser();
    HttpResponse listItems();
    HttpResponse uploadItem();
    HttpResponse itemAction (const std::string& action, const std::string& id);
    HttpResponse follow (const std::string& name);
    HttpResponse userInfo();
    HttpResponse userList (const std::string& which, const std::string& name);
    HttpResponse traceJobs (const std::vector<std::string>& segments);
    HttpResponse storageRoute (const std::vector<std::string>& segments);
};

HttpResponse Routes::run()
{
    const auto segments = pathSegments (request.path);
    const std::string& method = request.method;
    auto is = [&] (std::initializer_list<const char*> names)
    {
        if (segments.size() < names.size())
            return false;
        std::size_t i = 0;
        for (const char* name : names)
            if (segments[i++] != name)
                return false;
        return true;
    };
    if (! segments.empty() && segments[0] == "storage")
        return storageRoute (segments);
    if (segments.size() < 2 || segments[0] != "v1")
        return detailResponse (404, "Not Found");

    if (is ({ "v1", "login" }) && segments.size() == 2)
        return method == "POST" ? login() : detailResponse (405, "Method Not Allowed");
    if (is ({ "v1", "register" }) && segments.size() == 2)
        return method == "POST" ? registerUser() : detailResponse (405, "Method Not Allowed");

    if (is ({ "v1", "presets" }) && segments.size() == 2 && method == "GET")
    {
        // The list answers without a session too, as a visitor sees it.
        if (request.hasHeader ("authorization") && request.header ("authorization").size() > 7)
            if (auto refused = authenticate())
                return *refused;
        return listItems();
    }
    if (auto refused = authenticate())
        return *refused;

    if (is ({ "v1", "presets" }) && segments.size() == 2)
        return method == "POST" ? uploadItem() : detailResponse (405, "Method Not Allowed");
    if (is ({ "v1", "presets" }) && segments.size() == 3)
        return method == "DELETE" ? itemAction ("delete", segments[2]) : detailResponse (405, "Method Not Allowed");
    if (is ({ "v1", "actions", "download" }) && segments.size() == 4)
        return method == "POST" ? itemAction ("download", segments[3]) : detailResponse (405, "Method Not Allowed");
    if (is ({ "v1", "actions", "like" }) && segments.size() == 4)
        return method == "POST"     ? itemAction ("like", segments[3])
               : method == "DELETE" ? itemAction ("unlike", segments[3])
                                    : detailResponse (405, "Method Not Allowed");
    if (is ({ "v1", "user_actions", "follow" }) && segments.size() == 4)
        return method == "POST" || method == "DELETE" ? follow (segments[3])
                                                      : detailResponse (405, "Method Not Allowed");
    if (is ({ "v1", "user_info" }) && segments.size() == 2)
        return method == "GET" || method == "POST" ? userInfo() : detailResponse (405, "Method Not Allowed");
    if (is ({ "v1", "user_following" }) && segments.size() == 4
        && (segments[2] == "followers" || segments[2] == "followees"))
        return method == "GET" ? userList (segments[2], segments[3]) : detailResponse (405, "Method Not Allowed");
    if (is ({ "v1", "trace_jobs" }))
        return traceJobs (segments);
    return detailResponse (404, "Not Found");
}

HttpResponse Routes::login()
{
    const std::string header = request.header ("authorization");
    if (header.rfind ("Bearer ", 0) != 0 || header.size() == 7)
        return detailResponse (401, "Login failed");
    const auto* user = userByAccount (header.substr (7));
    if (! user)
        return detailResponse (404, "User not found");
    return signedIn (*user);
}

HttpResponse Routes::registerUser()
{
    const std::string header = request.header ("authorization");
    if (header.rfind ("Bearer ", 0) != 0 || header.size() == 7)
        return detailResponse (401, "Not authenticated");
    const std::string account = header.substr (7);
    if (request.body.size() > maxJsonBody)
        return detailResponse (413, "The request body is too large.");
    const auto body = json::parse (request.body, nullptr, false);
    if (! body.is_object() || ! body.contains ("username") || ! body["username"].is_string())
        return detailResponse (400, "A username is required.");
    const std::string name = body["username"];
    // The rule the registration panel states (counted in bytes here: the names seeded and
    // tested are ASCII).
    if (name.size() < 6 || name.size() > 30)
        return detailResponse (400, "The username must have 6 to 30 characters.");
    if (userByAccount (account))
        return detailResponse (409, "This account already has a username.");
    for (const auto& user : store.users["users"])
        if (toLower (user["name"]) == toLower (name))
            return detailResponse (409, "This username is already taken.");
    const std::string id = "user-" + std::to_string (store.users["users"].size() + 1);
    store.users["users"].push_back ({ { "id", id },
                                      { "name", name },
                                      { "account", account },
                                      { "user_type", "regular" },
                                      { "bio", "" },
                                      { "image", "" } });
    return saved (signedIn (store.users["users"].back()));
}

HttpResponse Routes::listItems()
{
    const auto& q = logged.query;
    const auto productType = queryValue (q, "product_type");
    if (! productType)
        return detailResponse (400, "product_type is required.");
    int page = 1, pageSize = 33;
    if (auto text = queryValue (q, "page"); text && ! parseInt (*text, 1, 1000000, page))
        return detailResponse (400, "page must be a number from 1.");
    if (auto text = queryValue (q, "page-size"); text && ! parseInt (*text, 1, maxPageSize, pageSize))
        return detailResponse (400, "page-size must be a number from 1 to " + std::to_string (maxPageSize) + ".");
    const std::string sort = queryValue (q, "sort").value_or ("");
    static const char* const sorts[] = { "desc_relevance", "asc_relevance", "desc_datetime", "asc_datetime",
                                         "desc_popularity" };
    if (! sort.empty() && std::find (std::begin (sorts), std::end (sorts), sort) == std::end (sorts))
        return detailResponse (400, "Unknown sort " + sort + ".");
    const std::string search = toLower (queryValue (q, "search").value_or (""));
    const auto userName = queryValue (q, "user_name");
    const auto entityType = queryValue (q, "entity_type");

    json* owner = nullptr;
    if (userName && ! (owner = userByName (*userName)))
        return detailResponse (404, "User not found");

    std::vector<json> selected;
    for (const auto& item : store.items["items"])
    {
        if (item["product_type"] != *productType)
            continue;
        if (owner && item["owner"] != (*owner)["id"])
            continue;
        if (entityType && item["entity_type"] != *entityType)
            continue;
        if (! search.empty() && toLower (item["name"]).find (search) == std::string::npos
            && toLower (item["entity_metadata"].value ("Notes", "")).find (search) == std::string::npos)
            continue;
        selected.push_back (itemJson (item));
    }
    // Relevance: downloads and likes together; popularity: likes. Ties go by id.
    auto key = [&] (const json& item) -> long long
    {
        if (sort.find ("relevance") != std::string::npos)
            return item["download_count"].get<long long>() + 3 * item["like_count"].get<long long>();
        if (sort.find ("popularity") != std::string::npos)
            return item["like_count"].get<long long>();
        return 0;
    };
    std::stable_sort (selected.begin(), selected.end(),
                      [&] (const json& a, const json& b)
                      {
                          if (sort.find ("datetime") != std::string::npos)
                              return sort[0] == 'd' ? a["created_at"] > b["created_at"]
                                                    : a["created_at"] < b["created_at"];
                          if (! sort.empty() && key (a) != key (b))
                              return sort[0] == 'd' ? key (a) > key (b) : key (a) < key (b);
                          return a["id"] < b["id"];
                      });
    const int total = static_cast<int> (selected.size());
    const int totalPages = (total + pageSize - 1) / pageSize;
    json items = json::array();
    for (int i = (page - 1) * pageSize; i < std::min (total, page * pageSize); ++i)
        items.push_back (selected[static_cast<std::size_t> (i)]);
    json out = {
        { "current_page", page }, { "page_size", pageSize }, { "total_pages", totalPages }, { "items", items }
    };
    if (owner)
        out["user_info"] = userJson (*owner, true);
    return reply (out);
}

HttpResponse Routes::uploadItem()
{
    const auto parts = parseMultipart (request.header ("Content-Type"), request.body);
    if (! parts)
        return detailResponse (400, "Expected a multipart form.");
    const auto* productType = partNamed (*parts, "product_type");
    const auto* entityType = partNamed (*parts, "entity_type");
    const auto* name = partNamed (*parts, "name");
    const auto* metadata = partNamed (*parts, "entity_metadata");
    const auto* file = partNamed (*parts, "preset_file");
    if (! productType || ! name || ! metadata || ! file || file->fileName.empty())
        return detailResponse (400, "product_type, name, entity_metadata and preset_file are required.");
    if (name->body.empty())
        return detailResponse (400, "The name must not be empty.");
    const auto meta = json::parse (metadata->body, nullptr, false);
    if (! meta.is_object() || ! isShallow (meta))
        return detailResponse (400, "entity_metadata must be a JSON object of at most 32 levels.");
    // The owner check is the service's: a readable trace that names another publisher is refused.
    // An encrypted one cannot be read here; its key is in every install, so it proves nothing.
    if (! file->body.empty() && file->body[0] == '{')
    {
        const auto program = json::parse (
            file->body, [] (int depth, json::parse_event_t, json&) { return depth <= 32; }, false);
        if (program.is_object() && program.contains ("Metadata") && program["Metadata"].is_object())
        {
            const auto& publisher = program["Metadata"].value ("UserId", json());
            if (publisher.is_string() && ! publisher.get<std::string>().empty() && publisher != *viewer)
                return detailResponse (403, "Only its publisher may upload this trace.");
        }
    }
    const int id = store.items["next_id"];
    store.items["next_id"] = id + 1;
    const std::string key = "items/" + std::to_string (id) + ".ph";
    if (! store.writeBlob (key, file->body))
        return detailResponse (500, "The stand-in could not write its store.");
    char created[32];
    const std::time_t now = std::time (nullptr);
    std::strftime (created, sizeof (created), "%Y-%m-%dT%H:%M:%SZ", std::gmtime (&now));
    store.items["items"].push_back ({ { "id", id },
                                      { "name", name->body },
                                      { "entity_type", entityType ? entityType->body : "" },
                                      { "product_type", productType->body },
                                      { "owner", *viewer },
                                      { "created_at", created },
                                      { "download_count", 0 },
                                      { "file", key },
                                      { "entity_metadata", meta } });
    return saved (reply (itemJson (store.items["items"].back()), 201));
}

HttpResponse Routes::itemAction (const std::string& action, const std::string& id)
{
    json* item = itemById (id);
    if (! item)
        return detailResponse (404, "Item not found");
    const json itemId = (*item)["id"];
    auto& likes = store.items["likes"];
    if (action == "delete")
    {
        if ((*item)["owner"] != *viewer)
            return detailResponse (403, "Only its owner may delete this item.");
        store.removeBlob ((*item)["file"]);
        store.storage.erase ((*item)["file"].get<std::string>());
        auto& list = store.items["items"];
        list.erase (std::find (list.begin(), list.end(), *item));
        for (const char* pairs : { "likes", "downloads" })
        {
            auto& p = store.items[pairs];
            p.erase (std::remove_if (p.begin(), p.end(), [&] (const json& e) { return e[1] == itemId; }), p.end());
        }
        return saved (reply (json::object()));
    }
    if (action == "download")
    {
        (*item)["download_count"] = (*item)["download_count"].get<int>() + 1;
        if (! hasPair (store.items["downloads"], *viewer, itemId))
            store.items["downloads"].push_back ({ *viewer, itemId });
        return saved (reply ({ { "url", signedUrl ((*item)["file"]) } }));
    }
    const bool liked = hasPair (likes, *viewer, itemId);
    if (action == "like" && ! liked)
        likes.push_back ({ *viewer, itemId });
    if (action == "unlike" && liked)
        likes.erase (std::remove_if (likes.begin(), likes.end(),
                                     [&] (const json& e) { return e[0] == *viewer && e[1] == itemId; }),
                     likes.end());
    return saved (reply (json::object()));
}

HttpResponse Routes::follow (const std::string& name)
{
    const auto* me = userById (*viewer);
    const auto* other = userByName (name);
    if (! other)
        return detailResponse (404, "User not found");
    const std::string myName = (*me)["name"];
    if (myName == name)
        return detailResponse (400, "You cannot follow yourself.");
    auto& list = store.users["follows"];
    if (request.method == "POST" && ! follows (myName, name))
        list.push_back ({ myName, name });
    if (request.method == "DELETE")
        list.erase (
            std::remove_if (list.begin(), list.end(), [&] (const json& f) { return f[0] == myName && f[1] == name; }),
            list.end());
    return saved (reply (json::object()));
}

HttpResponse Routes::userInfo()
{
    json* me = userById (*viewer);
    if (request.method == "GET")
        return reply (userJson (*me, false));
    const auto parts = parseMultipart (request.header ("Content-Type"), request.body);
    if (! parts)
        return detailResponse (400, "Expected a multipart form.");
    if (const auto* bio = partNamed (*parts, "bio"))
    {
        if (bio->body.size() > 1000)
            return detailResponse (400, "The bio is too long.");
        (*me)["bio"] = bio->body;
    }
    if (const auto* picture = partNamed (*parts, "profile_pic"); picture && ! picture->body.empty())
    {
        const std::string key = "avatars/" + (*me)["id"].get<std::string>() + "-" + randomText() + ".img";
        if (! store.writeBlob (key, picture->body))
            return detailResponse (500, "The stand-in could not write its store.");
        if (const std::string old = me->value ("image", ""); ! old.empty())
        {
            store.removeBlob (old);
            store.storage.erase (old);
        }
        (*me)["image"] = key;
    }
    return saved (reply (json::object()));
}

HttpResponse Routes::userList (const std::string& which, const std::string& name)
{
    if (! userByName (name))
        return detailResponse (404, "User not found");
    const bool followers = which == "followers";
    json out = json::array();
    for (const auto& f : store.users["follows"])
        if (f[followers ? 1 : 0] == name)
            if (const auto* user = userByName (f[followers ? 0 : 1]))
                out.push_back (userJson (*user, true));
    return reply (out);
}

HttpResponse Routes::traceJobs (const std::vector<std::string>& segments)
{
    auto& jobs = store.jobs["jobs"];
    if (segments.size() == 2)
    {
        if (request.method != "POST")
            return detailResponse (405, "Method Not Allowed");
        if (request.body.size() > maxJsonBody)
            return detailResponse (413, "The request body is too large.");
        const auto body = json::parse (request.body, nullptr, false);
        if (! body.is_object() || ! body.contains ("name") || ! body["name"].is_string() || body["name"] == "")
            return detailResponse (400, "A name is required.");
        if (! body.contains ("trace_parameters") || ! body["trace_parameters"].is_object() || ! isShallow (body))
            return detailResponse (400, "trace_parameters must be a JSON object of at most 32 levels.");
        const int serial = store.jobs["next_id"];
        store.jobs["next_id"] = serial + 1;
        const std::string id = service.jobIdPrefix + std::to_string (serial);
        const std::string upload = "uploads/job-" + std::to_string (serial) + ".wav";
        jobs[id] = { { "id", id },
                     { "name", body["name"] },
                     { "product_type", body.value ("product_type", "") },
                     { "trace_parameters", body["trace_parameters"] },
                     { "owner", *viewer },
                     { "status", "pending" },
                     { "progress", 0 },
                     { "upload", upload },
                     { "uploaded", false },
                     { "result", "" } };
        return saved (reply ({ { "id", id }, { "url", signedUrl (upload) } }, 201));
    }
    if (segments.size() != 3)
        return detailResponse (404, "Not Found");
    if (! jobs.contains (segments[2]))
        return detailResponse (404, "Trace job not found");
    auto& job = jobs[segments[2]];
    if (job["owner"] != *viewer)
        return detailResponse (403, "This trace job belongs to another user.");
    if (request.method == "GET")
        return reply (jobJson (job));
    if (request.method == "POST")
    {
        if (! job["uploaded"].get<bool>())
            return detailResponse (400, "Upload the recording before starting the job.");
        if (job["status"] == "pending")
            job["status"] = "registered";
        return saved (reply (jobJson (job)));
    }
    if (request.method == "DELETE")
    {
        for (const char* key : { "upload", "result" })
            if (const std::string file = job[key]; ! file.empty())
            {
                store.removeBlob (file);
                store.storage.erase (file);
            }
        jobs.erase (segments[2]);
        return saved (HttpResponse { 204, {}, {}, false });
    }
    return detailResponse (405, "Method Not Allowed");
}

// Stored files, by signed address: PUT and GET only, and only with the signature handed out.
HttpResponse Routes::storageRoute (const std::vector<std::string>& segments)
{
    std::string key;
    for (std::size_t i = 1; i < segments.size(); ++i)
        key += (i > 1 ? "/" : "") + segments[i];
    const auto signature = queryValue (logged.query, "sig");
    if (! StandinStore::isValidKey (key) || ! store.storage.contains (key) || ! signature
        || store.storage[key] != *signature)
        return detailResponse (403, "Forbidden");
    if (request.method == "GET")
    {
        const auto bytes = store.readBlob (key);
        if (! bytes)
            return detailResponse (404, "Not Found");
        HttpResponse response;
        response.headers.emplace_back ("Content-Type", key.ends_with (".json")  ? "application/json"
                                                       : key.ends_with (".png") ? "image/png"
                                                                                : "application/octet-stream");
        response.body = *bytes;
        return response;
    }
    if (request.method == "PUT")
    {
        // Only the upload address of a job takes bytes.
        for (auto& [id, job] : store.jobs["jobs"].items())
            if (job["upload"] == key)
            {
                if (! store.writeBlob (key, request.body))
                    return detailResponse (500, "The stand-in could not write its store.");
                job["uploaded"] = true;
                return saved (reply (json::object()));
            }
        return detailResponse (403, "Forbidden");
    }
    return detailResponse (405, "Method Not Allowed");
}

HttpResponse StandinService::route (const HttpRequest& request, LoggedRequest& logged)
{
    std::lock_guard<std::mutex> lock (storeLock);
    Routes routes { *this, request,      logged,
                    store, std::nullopt, "http://127.0.0.1:" + std::to_string (request.localPort) };
    return routes.run();
}

std::string StandinService::issueToken (const std::string& userName)
{
    std::lock_guard<std::mutex> lock (storeLock);
    HttpRequest none;
    LoggedRequest logged;
    Routes routes { *this, none, logged, store, std::nullopt, baseUrl() };
    const auto* user = routes.userByName (userName);
    return user ? routes.tokenFor (*user) : std::string();
}

std::string StandinService::storageUrl (const std::string& key)
{
    std::lock_guard<std::mutex> lock (storeLock);
    HttpRequest none;
    LoggedRequest logged;
    Routes routes { *this, none, logged, store, std::nullopt, baseUrl() };
    return routes.signedUrl (key);
}

bool StandinService::setJobState (const std::string& jobId, const std::string& status, int progress,
                                  const std::optional<std::string>& result)
{
    std::lock_guard<std::mutex> lock (storeLock);
    auto& jobs = store.jobs["jobs"];
    if (! jobs.contains (jobId))
        return false;
    auto& job = jobs[jobId];
    job["status"] = status;
    job["progress"] = std::clamp (progress, 0, 100);
    if (result && ! storeResult (job, *result))
        return false;
    return store.save();
}

bool StandinService::storeResult (json& job, const std::string& result)
{
    const std::string key = "results/" + job["upload"].get<std::string>().substr (8) + ".json";
    if (! store.writeBlob (key, result))
        return false;
    job["result"] = key;
    return true;
}

std::optional<json> StandinService::job (const std::string& jobId) const
{
    std::lock_guard<std::mutex> lock (storeLock);
    const auto& jobs = store.jobs["jobs"];
    if (! jobs.contains (jobId))
        return std::nullopt;
    return jobs[jobId];
}

} // namespace KorvelStandin
