#include <cstring>

#include "SharingClientFixture.h"

using namespace KorvelTest;
using KorvelStandin::Fault;

namespace
{
std::string text (const juce::String& s) { return s.toStdString(); }

// Keeps the order and any repeats of the logged query, so one vector comparison checks which
// parameters were sent, that none was sent twice, and their order.
std::vector<std::string> queryNames (const KorvelStandin::LoggedRequest& r)
{
    std::vector<std::string> names;
    for (const auto& [name, value] : r.query)
        names.push_back (name);
    return names;
}
} // namespace

using SwapnelRoutes = SharingClientFixture;

// The list's parameters go in one order, each only when it applies.
TEST_F (SwapnelRoutes, ListItemsSendsItsQueryInOrder)
{
    // The request braces give page, page size, sort, search text, user name and entity type by
    // position. The value 7 is cast to SortType to stand for a sort without a known name; like
    // sortNone, it has to leave the parameter out and must not fail the call.
    const struct
    {
        Korvel::SwapnelClient::ItemsRequest request;
        std::vector<std::string> names;
        // Empty means that no sort parameter is expected; its absence is then proved by the list
        // of names.
        std::string sort;
    } cases[] = {
        { { 2, 33, Korvel::SwapnelClient::sortNewestFirst, {}, {}, {} },
          { "product_type", "page", "page-size", "sort" },
          "desc_datetime" },
        { { 1, 33, Korvel::SwapnelClient::sortNone, {}, {}, {} }, { "product_type", "page", "page-size" }, "" },
        { { 1, 33, Korvel::SwapnelClient::SortType (7), {}, {}, {} }, { "product_type", "page", "page-size" }, "" },
        { { 1, 10, Korvel::SwapnelClient::sortPopularityDescending, "plexi trace", "Ana Sousa", "entity_type_1" },
          { "product_type", "page", "page-size", "sort", "search", "user_name", "entity_type" },
          "desc_popularity" },
        { { 1, 10, Korvel::SwapnelClient::sortRelevanceAscending, {}, {}, "entity_type_2" },
          { "product_type", "page", "page-size", "sort", "entity_type" },
          "asc_relevance" },
    };
    for (const auto& c : cases)
    {
        // Without this, at (0) below would keep returning the first case's request.
        service->clearRequests();
        Korvel::SwapnelClient::ItemsResponse response;
        ASSERT_TRUE (client->listItems (c.request, response).wasOk());
        EXPECT_EQ (response.statusCode, 200);
        // at() throws on an empty log, so a request that was never sent fails the test and nothing
        // is read out of range.
        const auto seen = requestsTo ("/v1/presets").at (0);
        EXPECT_EQ (queryNames (seen), c.names);
        // The first three parameters go out in every case, so their positions are fixed; the later
        // ones move with what is present.
        EXPECT_EQ (seen.query[0].second, "korvel");
        EXPECT_EQ (seen.query[1].second, std::to_string (c.request.page));
        EXPECT_EQ (seen.query[2].second, std::to_string (c.request.pageSize));
        if (! c.sort.empty())
        {
            EXPECT_EQ (seen.query[3].second, c.sort);
        }
        // Position 4 holds the search only because the case with a search also has a sort at 3. A
        // new case with a search and sortNone would find it at 3.
        if (c.request.search.isNotEmpty())
        {
            EXPECT_EQ (seen.query[4].second, "plexi trace"); // escaped on the way, whole on arrival
        }
    }
}

// A real page: its records, in the service's order, and the user of a user's list.
TEST_F (SwapnelRoutes, ListItemsFillsThePage)
{
    signInAs ("korvel_demo");
    Korvel::SwapnelClient::ItemsResponse response;
    // With 33 items a page, page 2 holds records 34 to 66, which is where the first and last ids
    // checked below come from.
    ASSERT_TRUE (client->listItems ({ 2, 33, Korvel::SwapnelClient::sortOldestFirst, {}, {}, {} }, response).wasOk());
    EXPECT_EQ (response.currentPage, 2);
    EXPECT_EQ (response.pageSize, 33);
    EXPECT_EQ (response.totalPages, 3);
    EXPECT_EQ (response.userInfo, nullptr);
    // The size is asserted before the fixed positions 32 and 0 are read.
    ASSERT_EQ (response.items.size(), 33);
    EXPECT_EQ (response.items[32].id, "66");
    const auto& item = response.items[0];
    EXPECT_EQ (item.id, "34"); // a number becomes its text
    EXPECT_EQ (item.name, "Twin Reverb Trace 34");
    EXPECT_EQ (item.entityType, "entity_type_4");
    EXPECT_EQ (item.downloadCount, 46);
    EXPECT_EQ (item.entityMetadata["TraceType"].toString(), "Full Rig");
    EXPECT_EQ (item.userName, "tone_hunter");
    EXPECT_EQ (item.userType, "pro");
    EXPECT_EQ (item.createdAt, "2025-01-08T02:00:00Z");
    EXPECT_TRUE (item.liked);
    EXPECT_FALSE (item.downloaded);
    EXPECT_FALSE (item.belongs);

    Korvel::SwapnelClient::ItemsResponse mine;
    // Naming a user is what brings user info with the page; the list above named none and got a
    // null pointer.
    ASSERT_TRUE (client->listItems ({ 1, 33, Korvel::SwapnelClient::sortNone, {}, "Ana Sousa", {} }, mine).wasOk());
    ASSERT_NE (mine.userInfo, nullptr);
    EXPECT_EQ (mine.userInfo->name, "Ana Sousa");
    // Compared as an optional, so an unknown state would not pass for either true or false.
    EXPECT_EQ (mine.userInfo->isFollowing, std::optional<bool> (true));
    for (const auto& e : mine.items)
        EXPECT_EQ (e.userName, "Ana Sousa");

    // The service's refusal is passed on; only the status is filled in.
    Korvel::SwapnelClient::ItemsResponse unknown;
    EXPECT_EQ (text (client->listItems ({ 1, 33, Korvel::SwapnelClient::sortNone, {}, "nobody here", {} }, unknown)
                         .getErrorMessage()),
               "User not found");
    // The status is set although the call failed, so a caller can tell a refusal from a lost
    // connection.
    EXPECT_EQ (unknown.statusCode, 404);
    EXPECT_TRUE (unknown.items.isEmpty());
}

// Replies of the list that are not a page.
TEST_F (SwapnelRoutes, ListRepliesThatAreNoPageAreInvalid)
{
    // A 200 that holds no page gets the client's own text, and so does a reply without content. A
    // 500 hides the service's "boom" behind a general text, while the 422 shows the service's "Bad
    // page" as it came.
    const struct
    {
        Fault fault;
        std::string text;
    } faults[] = {
        { fault ("GET", "/v1/presets", Fault::Kind::arrayBody, 200), Korvel::SwapnelClient::invalidResponseText },
        { fault ("GET", "/v1/presets", Fault::Kind::notJson, 200), Korvel::SwapnelClient::invalidResponseText },
        { fault ("GET", "/v1/presets", Fault::Kind::noContent), Korvel::SwapnelClient::invalidResponseText },
        { fault ("GET", "/v1/presets", Fault::Kind::status, 500, "boom"), Korvel::SwapnelClient::serverErrorText },
        { fault ("GET", "/v1/presets", Fault::Kind::status, 422, "Bad page"), "Bad page" },
    };
    for (const auto& c : faults)
    {
        auto once = c.fault;
        // Used up by one request, so a fault cannot answer for the next case.
        once.times = 1;
        service->addFault (once);
        Korvel::SwapnelClient::ItemsResponse response;
        EXPECT_EQ (text (client->listItems ({}, response).getErrorMessage()), c.text) << c.fault.status;
    }

    // A refused page keeps what was read before the problem. In the second reply the ids 1 and "b"
    // give two records, then the bare 3 fails the parse, leaving two items and a total of 4.
    // Missing items, or items that are an object, are refused, while an empty array is a valid
    // page.
    const struct
    {
        const char* reply;
        bool ok;
        int items;
        int totalPages;
    } pages[] = {
        { R"({"current_page": 1, "page_size": 33, "total_pages": 0, "items": []})", true, 0, 0 },
        { R"({"current_page": 1, "total_pages": 4, "items": [{"id": 1}, {"id": "b"}, 3]})", false, 2, 4 },
        { R"({"current_page": 1, "total_pages": 4})", false, 0, 4 },
        { R"({"total_pages": 4, "items": {"id": 1}})", false, 0, 4 },
        { R"([{"id": 1}])", false, 0, 0 },
        { R"({"items": [{"id": 1}], "user_info": "Ana"})", true, 1, 0 },
    };
    for (const auto& p : pages)
    {
        Korvel::SwapnelClient::ItemsResponse response;
        const auto result = Korvel::SwapnelClient::parseItemsPage (juce::JSON::parse (p.reply), response);
        EXPECT_EQ (result.wasOk(), p.ok) << p.reply;
        if (! p.ok)
        {
            EXPECT_EQ (text (result.getErrorMessage()), Korvel::SwapnelClient::invalidResponseText);
        }
        EXPECT_EQ (response.items.size(), p.items) << p.reply;
        EXPECT_EQ (response.totalPages, p.totalPages) << p.reply;
        // Holds for the last reply too: its "user_info" is a string, which is passed over without
        // failing the page.
        EXPECT_EQ (response.userInfo, nullptr) << p.reply;
    }
}

// Records keep what the reply holds and convert what it spells otherwise.
TEST_F (SwapnelRoutes, RecordsConvertTheirMembers)
{
    const auto user = [] (const char* json) { return Korvel::SwapnelUserInfo::fromJson (juce::JSON::parse (json)); };
    // Only a JSON boolean counts as an answer. A missing member, null and the string "true" all
    // stay unknown, so "not following" is never made up.
    EXPECT_EQ (user (R"({"name": "a"})").isFollowing, std::nullopt);
    EXPECT_EQ (user (R"({"is_following": null})").isFollowing, std::nullopt);
    EXPECT_EQ (user (R"({"is_following": "true"})").isFollowing, std::nullopt);
    EXPECT_EQ (user (R"({"is_following": false})").isFollowing, std::optional<bool> (false));
    // Numbers and strings convert both ways: 12 becomes "12" and "7" becomes 7. The fraction is
    // cut, not rounded, so 2.9 gives 2.
    const auto u = user (R"({"name": 12, "num_followers": "7", "num_followees": 2.9, "bio": "x"})");
    EXPECT_EQ (u.name, "12");
    EXPECT_EQ (u.numFollowers, 7);
    EXPECT_EQ (u.numFollowees, 2);
    EXPECT_EQ (u.imageUrl, "");

    const auto e =
        Korvel::SwapnelEntity::fromJson (juce::JSON::parse (R"({"id": 42, "liked": true, "like_count": "x"})"));
    EXPECT_EQ (e.id, "42");
    EXPECT_TRUE (e.liked);
    EXPECT_FALSE (e.belongs);
    // A string that is no number reads as 0 and leaves the rest of the record intact.
    EXPECT_EQ (e.likeCount, 0);
    // Absent metadata stays void, which a caller can tell from an empty object.
    EXPECT_TRUE (e.entityMetadata.isVoid());
}

// Followers and followees: user names escaped in the path, the reply read by parseUserInfoList.
TEST_F (SwapnelRoutes, UserListsOfEscapedNames)
{
    signInAs ("korvel_demo");
    const struct
    {
        const char* user;
        // A pointer to a member of the configuration, so one loop covers both the followers and
        // the followees address.
        juce::String Korvel::SwapnelClientConfig::*list;
        std::vector<std::string> names;
        // The path as it was sent, still escaped. A decoded path would not show whether the slash
        // in "riff/lab" had split the segment.
        std::string target;
    } cases[] = {
        { "korvel_demo",
          &Korvel::SwapnelClientConfig::followersUrl,
          { "Ana Sousa", "bassline" },
          "/v1/user_following/followers/korvel_demo" },
        { "riff/lab",
          &Korvel::SwapnelClientConfig::followersUrl,
          { "korvel_demo" },
          "/v1/user_following/followers/riff%2Flab" },
        { "Ana Sousa",
          &Korvel::SwapnelClientConfig::followeesUrl,
          { "korvel_demo" },
          "/v1/user_following/followees/Ana%20Sousa" },
    };
    for (const auto& c : cases)
    {
        service->clearRequests();
        const auto url = Korvel::SwapnelClient::childUrl (client->getConfig().*c.list, c.user);
        // childUrl can come back empty, so this has to hold before the dereference below.
        ASSERT_TRUE (url);
        juce::var reply;
        ASSERT_TRUE (client->performRequest (*url, Korvel::SwapnelClient::requestOptions ("GET"), &reply).wasOk())
            << c.user;
        Korvel::SwapnelClient::UserListResponse response;
        ASSERT_TRUE (Korvel::SwapnelClient::parseUserInfoList (reply, response).wasOk());
        std::vector<std::string> names;
        for (const auto& u : response.users)
            names.push_back (u.name);
        // The order of the users is not part of this check, so the expected names must be written
        // in sorted order. Comparison is by byte, which puts the capital of "Ana Sousa" before
        // "bassline".
        std::sort (names.begin(), names.end());
        EXPECT_EQ (names, c.names) << c.user;
        EXPECT_EQ (service->requests().at (0).target, c.target);
    }

    // Appended to what the response holds; a bad element stops the reading.
    Korvel::SwapnelClient::UserListResponse response;
    Korvel::SwapnelUserInfo kept;
    kept.name = "kept";
    // An entry that is there beforehand shows that the parser adds to the list and does not
    // replace it.
    response.users.add (kept);
    EXPECT_TRUE (Korvel::SwapnelClient::parseUserInfoList (juce::JSON::parse ("[]"), response).wasOk());
    EXPECT_EQ (text (Korvel::SwapnelClient::parseUserInfoList (juce::JSON::parse (R"({"name": "a"})"), response)
                         .getErrorMessage()),
               "Failed parsing response");
    // "a" is added, 5 is no object and ends the reading, and "b" is never reached. With the kept
    // entry that makes two users, which also proves that the two calls above added nothing.
    EXPECT_FALSE (
        Korvel::SwapnelClient::parseUserInfoList (juce::JSON::parse (R"([{"name": "a"}, 5, {"name": "b"}])"), response)
            .wasOk());
    ASSERT_EQ (response.users.size(), 2);
    EXPECT_EQ (response.users[1].name, "a");
    // A void value, which is what performRequest leaves for a reply without JSON, is an error
    // here, unlike the empty array.
    EXPECT_FALSE (Korvel::SwapnelClient::parseUserInfoList (juce::var(), response).wasOk());
}

// Every segment is escaped, item ids too, so none can name another route.
TEST_F (SwapnelRoutes, SegmentsCannotLeaveTheirRoute)
{
    signInAs ("korvel_demo");
    // A segment made only of dots needs its dots escaped, because "." and ".." are path steps that
    // would climb out of the route. In "../user_info" escaping the slash is enough: the dots are
    // then part of a longer name.
    const struct
    {
        const char* id;
        std::string target;
    } cases[] = {
        { "../user_info", "/v1/presets/..%2Fuser_info" }, { "..", "/v1/presets/%2E%2E" }, { ".", "/v1/presets/%2E" },
        { "5?x=1#y", "/v1/presets/5%3Fx%3D1%23y" },       { "a b", "/v1/presets/a%20b" },
    };
    for (const auto& c : cases)
    {
        service->clearRequests();
        const auto url = Korvel::SwapnelClient::childUrl (client->getConfig().presetsUrl, c.id);
        ASSERT_TRUE (url);
        const auto result = client->performRequest (*url, Korvel::SwapnelClient::requestOptions ("DELETE"));
        // This refusal shows that the request reached the item route with an id nobody has. A path
        // that had slipped to another route would have been answered differently.
        EXPECT_EQ (text (result.getErrorMessage()), "Item not found") << c.id;
        ASSERT_EQ (service->requests().size(), 1u);
        EXPECT_EQ (service->requests()[0].target, c.target);
    }
    // An empty id would leave the address of the whole collection, so no URL is made.
    EXPECT_FALSE (Korvel::SwapnelClient::childUrl (client->getConfig().presetsUrl, ""));

    // An item of our own goes; the service still keeps another user's.
    Korvel::SwapnelClient::ItemsResponse mine;
    ASSERT_TRUE (client->listItems ({ 1, 33, Korvel::SwapnelClient::sortNone, {}, "korvel_demo", {} }, mine).wasOk());
    ASSERT_FALSE (mine.items.isEmpty());
    const auto own = Korvel::SwapnelClient::childUrl (client->getConfig().presetsUrl, mine.items[0].id);
    EXPECT_TRUE (client->performRequest (*own, Korvel::SwapnelClient::requestOptions ("DELETE")).wasOk());
    // The same DELETE again finds nothing, so the first one really removed the item.
    EXPECT_EQ (text (client->performRequest (*own, Korvel::SwapnelClient::requestOptions ("DELETE")).getErrorMessage()),
               "Item not found");
}

// A form goes as JUCE encodes it, with its own content type and not the block's JSON one.
TEST_F (SwapnelRoutes, FormsCarryOnlyTheirOwnContentType)
{
    signInAs ("korvel_demo");
    // The upload part is empty on purpose: JUCE builds a multipart body as soon as a URL has
    // something to upload, and otherwise sends the parameters URL-encoded.
    const auto url =
        juce::URL (client->getConfig().userInfoUrl)
            .withDataToUpload ("placeholder", "placeholder", juce::MemoryBlock(), "application/octet-stream")
            .withParameter ("bio", "Clean tones, mostly.");
    int status = 0;
    // inPostData puts "bio" into the body; as an address parameter it would not become a part of
    // the form.
    ASSERT_TRUE (client
                     ->performRequest (url, Korvel::SwapnelClient::requestOptions (
                                                "POST", &status, juce::URL::ParameterHandling::inPostData))
                     .wasOk());
    EXPECT_EQ (status, 200);
    const auto posted = requestsTo ("/v1/user_info").at (0);
    // Collected as a list because a second Content-Type line is exactly the failure looked for: a
    // receiver might then read the form as JSON and miss the boundary.
    std::vector<std::string> contentTypes;
    for (const auto& [name, value] : posted.headers)
        if (juce::String (name).equalsIgnoreCase ("Content-Type"))
            contentTypes.push_back (value);
    ASSERT_EQ (contentTypes.size(), 1u);
    // rfind with position 0 matches only at the start, so this is a prefix test; the boundary
    // itself differs from form to form.
    EXPECT_EQ (contentTypes[0].rfind ("multipart/form-data; boundary=", 0), 0u);
    EXPECT_EQ (headerOf (posted, "authorization"),
               "Bearer " + text (Korvel::SwapnelTokenStore::getInstance().getToken()));
    // JUCE writes the parameters before the uploads, hence "bio" first and the placeholder second.
    ASSERT_EQ (posted.parts.size(), 2u);
    EXPECT_EQ (posted.parts[0].name, "bio");
    EXPECT_EQ (posted.parts[1].fileName, "placeholder");

    // Reading the profile back shows that the service understood the form and did not merely
    // accept it.
    juce::var me;
    ASSERT_TRUE (client
                     ->performRequest (juce::URL (client->getConfig().userInfoUrl),
                                       Korvel::SwapnelClient::requestOptions ("GET"), &me)
                     .wasOk());
    EXPECT_EQ (me["bio"].toString(), "Clean tones, mostly.");
}

// A form of ours: the upload's parts in their order, the file's bytes whole, one content type,
// and the service's answer read as for any request.
TEST_F (SwapnelRoutes, FormRequestsSendTheirPartsInOrder)
{
    signInAs ("korvel_demo");
    // Makes 1,800,000 bytes with zeros, line ends and dashes, the bytes that text handling or a
    // boundary search could trip over. The length 6 is passed because the piece starts with a zero
    // byte, where a plain C string would end at once.
    std::string bytes;
    for (int i = 0; i < 300000; ++i)
        bytes.append ("\x00\x01\xfe\r\n-", 6);
    const juce::MemoryBlock file (bytes.data(), bytes.size());
    const std::vector<Korvel::SwapnelClient::FormPart> parts = {
        Korvel::SwapnelClient::FormPart::field ("product_type", "korvel"),
        Korvel::SwapnelClient::FormPart::field ("entity_type", "entity_type_1"),
        Korvel::SwapnelClient::FormPart::field ("name", "Form Trace"),
        Korvel::SwapnelClient::FormPart::field ("entity_metadata", "{\n  \"TraceType\": \"Amp\"\n}"),
        Korvel::SwapnelClient::FormPart::file ("preset_file", "Form Trace.ph", file),
    };
    int status = 0;
    juce::var reply;
    const auto result = client->performFormRequest (client->getConfig().presetsUrl, parts, &status, &reply);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    // A created item is answered with 201, which has to count as success just as 200 does.
    EXPECT_EQ (status, 201);
    EXPECT_EQ (reply["name"].toString(), "Form Trace");
    EXPECT_TRUE (static_cast<bool> (reply["belongs"]));

    const auto posted = requestsTo ("/v1/presets").at (0);
    ASSERT_EQ (posted.parts.size(), 5u);
    for (std::size_t i = 0; i < parts.size(); ++i)
        EXPECT_EQ (posted.parts[i].name, text (parts[i].name));
    // Line breaks and quotes inside a field arrive unchanged; a form body needs no escaping of its
    // values.
    EXPECT_EQ (posted.parts[3].body, "{\n  \"TraceType\": \"Amp\"\n}");
    EXPECT_EQ (posted.parts[4].fileName, "Form Trace.ph");
    EXPECT_EQ (posted.parts[4].contentType, "application/octet-stream");
    EXPECT_EQ (posted.parts[4].body.size(), file.getSize());
    // Compared as raw memory, since the content holds zero bytes.
    EXPECT_EQ (0, std::memcmp (posted.parts[4].body.data(), file.getData(), file.getSize()));
    int contentTypes = 0;
    // Header names are compared without regard to case, as HTTP treats them, so a differently
    // spelled duplicate is counted too.
    for (const auto& [name, value] : posted.headers)
        contentTypes += juce::String (name).equalsIgnoreCase ("Content-Type") ? 1 : 0;
    EXPECT_EQ (contentTypes, 1);
    EXPECT_EQ (juce::String (headerOf (posted, "Content-Type")).startsWith ("multipart/form-data"), true);
    EXPECT_EQ (headerOf (posted, "origin"), "http://127.0.0.1:" + std::to_string (port()));

    // The service's refusal, as for any request.
    const std::vector<Korvel::SwapnelClient::FormPart> nameless = { Korvel::SwapnelClient::FormPart::field (
        "product_type", "korvel") };
    // Only product_type is sent. The text is the service's own, so performFormRequest passes
    // refusals on in the way performRequest does.
    EXPECT_EQ (text (client->performFormRequest (client->getConfig().presetsUrl, nameless).getErrorMessage()),
               "product_type, name, entity_metadata and preset_file are required.");
}
