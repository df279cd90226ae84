/*
 * Talks to the sharing service and its storage over HTTP: builds the route addresses and headers,
 * sends requests, follows redirects and turns replies into results. Most calls fill an Exchange,
 * pass it to exchange() for the transfer, then to answerOf(), which judges the status and reads
 * the JSON; storage transfers judge the status themselves. The session token is shared through
 * SwapnelTokenStore and read anew for each service request, while headers and storage hosts are
 * fixed when the client is built. Cloud trace jobs are built on top: create, upload, start, then
 * refresh or delete through a state the caller owns.
 */
#include "sharing/SwapnelClient.h"

#include "core/io/OutsideFile.h"
#include "sharing/SwapnelAddresses.h"
#include "sharing/SwapnelHttp.h"
#include "sharing/SwapnelReply.h"
#include "sharing/SwapnelTokenStore.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace Korvel
{

// Each route is the service address with a path joined on as plain text, so serviceUrl must come
// without a slash at its end: "/api" gives "/api/v1/login", but "/api/" would give
// "/api//v1/login".
SwapnelClientConfig::SwapnelClientConfig (const juce::String& type, const juce::String& serviceUrl,
                                          const juce::String& name, const juce::String& version)
    : productType (type)
    , registerUrl (serviceUrl + "/v1/register")
    , loginUrl (serviceUrl + "/v1/login")
    , presetsUrl (serviceUrl + "/v1/presets")
    , downloadUrl (serviceUrl + "/v1/actions/download")
    , likeUrl (serviceUrl + "/v1/actions/like")
    , followUrl (serviceUrl + "/v1/user_actions/follow")
    , userInfoUrl (serviceUrl + "/v1/user_info")
    , followersUrl (serviceUrl + "/v1/user_following/followers")
    , followeesUrl (serviceUrl + "/v1/user_following/followees")
    , traceJobsUrl (serviceUrl + "/v1/trace_jobs")
    , productName (name)
    , productVersion (version)
    , systemInformation (makeSystemInformation (
          juce::AudioProcessor::getWrapperTypeDescription (juce::PluginHostType::getPluginLoadedAs())))
{
}

// Three fields joined by "||", for example "VST3||Windows 11||Unknown". An empty host description
// is replaced, so the last field is never blank.
juce::String SwapnelClientConfig::makeSystemInformation (const juce::String& wrapperName)
{
    const juce::String host = juce::PluginHostType().getHostDescription();
    return wrapperName + "||" + juce::SystemStats::getOperatingSystemName() + "||"
           + (host.isEmpty() ? juce::String ("Unknown") : host);
}

// The settings file is read once here. A change to the storage hosts reaches only clients built
// afterwards.
SwapnelClient::SwapnelClient (const SwapnelClientConfig& c) : SwapnelClient (c, SwapnelAddresses::read().storageHosts)
{
}

// The headers are made from the argument c, not from the member config, so the result does not
// depend on the order in which the members are declared.
SwapnelClient::SwapnelClient (const SwapnelClientConfig& c, juce::StringArray hosts)
    : config (c)
    , requestHeaders (makeRequestHeaders (c))
    , storageHosts (std::move (hosts))
{
}

// Three outcomes: without an override file the configured service is used; with a file that holds
// an address, that address; with a file that cannot be read or holds something else, the
// alternative service, not the configured one.
juce::String SwapnelClient::getServiceUrl()
{
    const SwapnelAddresses addresses = SwapnelAddresses::read();
    const Tavrin::File file = SwapnelAddresses::getOverrideFile();
    if (! file.exists() || file.isDirectory())
        return addresses.serviceUrl;
    // A line break after the address would end up inside every route.
    Tavrin::String text;
    if (Tavrin::OutsideFile::readText (file, 4096, text).failed())
        return addresses.alternativeServiceUrl;
    const juce::String address = juce::String::fromUTF8 (text.toRawUTF8()).trim();
    // This test only asks whether the text looks like an address. Whether it may be contacted is
    // decided later, when exchange() checks each address before sending.
    return juce::URL::isProbablyAWebsiteURL (address) ? address : addresses.alternativeServiceUrl;
}

// Content-Type must stay the last line: for forms exchange() cuts the block at "\nContent-Type:",
// and any header placed after it would be lost with it.
juce::String SwapnelClient::makeRequestHeaders (const SwapnelClientConfig& c)
{
    return "Zelv-Product-Name: " + c.productName + "\nZelv-Product-Version: " + c.productVersion
           + "\nZelv-System-Information: " + c.systemInformation + "\nContent-Type: application/json";
}

namespace
{
// Just the codes that send the client to another address. Others in the 300 range, such as 304,
// are handed back as ordinary answers.
bool isRedirect (int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The target of a Location header, made absolute against the address it came from.
juce::String resolveLocation (const juce::String& from, const juce::String& location)
{
    if (location.contains ("://"))
        return location;
    const juce::String scheme = from.upToFirstOccurrenceOf ("://", false, false);
    // "//host/path" names a host but no scheme, so it takes the scheme of the address that
    // answered.
    if (location.startsWith ("//"))
        return scheme + ":" + location;
    const juce::String origin = SwapnelAddress::originOf (from);
    if (location.startsWithChar ('/'))
        return origin + location;
    // A relative target replaces the last path segment, and the old query is dropped first so that
    // a "/" inside it is not taken for part of the path. From "/v1/a/b?x=1" the location "c" gives
    // "/v1/a/c".
    juce::String path = from.substring (origin.length()).upToFirstOccurrenceOf ("?", false, false);
    return origin + path.upToLastOccurrenceOf ("/", true, false) + location;
}

} // namespace

// The transport's own failures, in the client's texts.
juce::Result SwapnelClient::failureOf (SwapnelHttp::Outcome outcome)
{
    // An answered request is ok here whatever its status; judging the status is left to the
    // callers.
    switch (outcome)
    {
        case SwapnelHttp::Outcome::noConnection: return juce::Result::fail (connectionFailedText);
        case SwapnelHttp::Outcome::tooLarge: return juce::Result::fail (replyTooLargeText);
        case SwapnelHttp::Outcome::answered: break;
    }
    return juce::Result::ok();
}

// One request and its answer. The caller fills the upper block, exchange() the lower one. It lives
// on the stack of a single call, so nothing is kept between requests.
struct SwapnelClient::Exchange
{
    juce::URL url;
    juce::URL::ParameterHandling handling = juce::URL::ParameterHandling::inAddress;
    juce::String method;
    // The number of redirects followed after the first request: 5 allows six requests in all, and
    // 0 makes a redirect the final answer.
    int redirects = 5;
    bool serviceHeaders = true; // else a plain transfer
    bool storage = false;       // every address must be a storage address
    SwapnelHttp::Limits limits {};
    juce::int64 maxBytes = maxReplyBytes;
    // Not owned: the parts must outlive the call to exchange().
    const std::vector<FormPart>* form = nullptr; // a multipart body of ours

    // Stays 0 when the first address is refused before anything is sent. Other failures may leave
    // the status of the last reply received.
    int status = 0;
    juce::StringPairArray replyHeaders;
    juce::MemoryBlock body;
    bool sameOrigin = true; // the answer came from the first address's origin
};

// Runs the request and its redirects by hand, because each new address has to pass the address
// check and needs its own decision about the token. An ok result means only that a final answer
// arrived; it may still be a 404 or a 500, which the caller reads from x.status.
juce::Result SwapnelClient::exchange (Exchange& x) const
{
    // Kept from the first address for the whole loop. Comparing with the previous hop instead
    // would let a chain that left the service count as the same origin again.
    const juce::String firstOrigin = SwapnelAddress::originOf (x.url.toString (false));
    juce::URL current = x.url;
    juce::String method = x.method;
    auto handling = x.handling;
    for (int redirectsLeft = x.redirects;; --redirectsLeft)
    {
        const juce::String address = current.toString (false);
        // Checked on every pass, before anything is sent. A storage download redirected to a host
        // outside the list therefore ends here with storageAddressText, and a service request
        // redirected to plain http on another computer with insecureAddressText.
        if (x.storage ? ! isStorageAddress (address) : ! SwapnelAddress::isAllowed (address))
            return juce::Result::fail (x.storage ? storageAddressText : insecureAddressText);
        const bool sameOrigin = SwapnelAddress::originOf (address).equalsIgnoreCase (firstOrigin);

        juce::String headers;
        if (x.serviceHeaders)
        {
            // A form gets JUCE's own content type, multipart or URL-encoded, not the block's.
            headers = handling == juce::URL::ParameterHandling::inPostData || x.form != nullptr
                          ? requestHeaders.upToLastOccurrenceOf ("\nContent-Type:", false, false)
                          : requestHeaders;
            // The session's token never goes to another origin.
            if (sameOrigin)
                headers << "\nauthorization: Bearer " << SwapnelTokenStore::getInstance().getToken();
            // Names the origin the request started from, also after a redirect has led elsewhere.
            headers << "\norigin: " << firstOrigin;
        }
        else if (current.getPostDataAsMemoryBlock().getSize() > 0)
            headers = "Content-Type: application/octet-stream";

        // A reference into current, not a copy. It is valid only until current is assigned, so the
        // redirect code below has to build the next URL from it first.
        const juce::MemoryBlock& body = current.getPostDataAsMemoryBlock();
        const bool isForm = handling == juce::URL::ParameterHandling::inPostData;
        // A method named by the caller wins. Without one, a form or a body that is not empty makes
        // it a POST and everything else a GET.
        const juce::String verb = method.isNotEmpty()                               ? method.toUpperCase()
                                  : isForm || x.form != nullptr || ! body.isEmpty() ? juce::String ("POST")
                                                                                    : juce::String ("GET");
        SwapnelHttp::Reply answer;
        // URL-encoded forms go through JUCE's stream; multipart forms and plain bodies go through
        // SwapnelHttp, which also returns the reply headers.
        if (isForm && x.form == nullptr)
        {
            // Forms are JUCE's to encode; it cannot tell us where a redirect points.
            const auto sent = sendForm (current, verb, headers, x.limits, x.maxBytes, answer);
            x.status = answer.status;
            if (sent.failed())
                return sent;
        }
        else
        {
            const auto lines = juce::StringArray::fromLines (headers);
            const auto outcome = x.form != nullptr ? SwapnelHttp::sendForm (current.toString (true), verb, *x.form,
                                                                            lines, x.limits, x.maxBytes, answer)
                                                   : SwapnelHttp::send (current.toString (true), verb, body, lines,
                                                                        x.limits, x.maxBytes, answer);
            // Copied before the outcome is tested, so the caller sees the status even where the
            // transfer fails afterwards, for example on a reply that is too large.
            x.status = answer.status;
            if (const auto failed = failureOf (outcome); failed.failed())
                return failed;
            if (x.form != nullptr)
                answer.headers.clear(); // a form's redirect is an answer like any other
        }

        const juce::String location = answer.headers.getValue ("Location", {}).trim();
        // When the allowance is used up or no Location is given, the redirect reply itself becomes
        // the answer. Its status is outside 200 to 299, so the callers report it as a failure.
        if (isRedirect (answer.status) && redirectsLeft > 0 && location.isNotEmpty())
        {
            const juce::String target = resolveLocation (address, location);
            // As browsers do: 303, and 301 or 302 after a POST, go on as a GET without the body.
            if (answer.status == 303 ? verb != "GET" && verb != "HEAD"
                                     : (answer.status == 301 || answer.status == 302) && verb == "POST")
            {
                // Both have to change together: the method for the next pass, and a URL that
                // carries no body. A 302 after a POST goes on as a GET, while a 307 keeps method
                // and body.
                method = "GET";
                current = juce::URL::createWithoutParsing (target);
            }
            else
                current = juce::URL::createWithoutParsing (target).withPOSTData (body);
            continue;
        }

        // answerOf() needs this to tell a 401 of the service itself from one given by an address
        // it redirected to.
        x.sameOrigin = sameOrigin;
        x.replyHeaders = answer.headers;
        x.body = std::move (answer.body);
        return juce::Result::ok();
    }
}

// Sends a URL-encoded form in one attempt. JUCE is told to follow no redirects, since it would go
// to the new address without the checks in exchange(); a redirect thus comes back as a plain
// status. Only the status and body of answer are filled.
juce::Result SwapnelClient::sendForm (const juce::URL& url, const juce::String& method, const juce::String& headers,
                                      SwapnelHttp::Limits limits, juce::int64 maxBytes, SwapnelHttp::Reply& answer)
{
    // JUCE's stream has no deadline of its own: only its stall test (100 bytes a second) holds.
    auto stream = url.createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inPostData)
                                             .withExtraHeaders (headers)
                                             .withConnectionTimeoutMs (limits.stallMs)
                                             .withNumRedirectsToFollow (0)
                                             .withStatusCode (&answer.status)
                                             .withHttpRequestCmd (method));
    if (stream == nullptr)
        return juce::Result::fail (connectionFailedText);
    if (SwapnelReply::readCapped (*stream, maxBytes, answer.body).failed())
        return juce::Result::fail (replyTooLargeText);
    return juce::Result::ok();
}

// The status pointer is kept inside the options, so the variable behind it must live until the
// request has returned.
juce::URL::InputStreamOptions SwapnelClient::requestOptions (const juce::String& method, int* status,
                                                             juce::URL::ParameterHandling handling)
{
    auto options = juce::URL::InputStreamOptions (handling).withNumRedirectsToFollow (5).withHttpRequestCmd (method);
    return status != nullptr ? options.withStatusCode (status) : options;
}

// The options serve only as a carrier here: parameter handling, method, redirect count and status
// pointer are taken over. Extra headers or a timeout set on them have no effect, because
// exchange() makes its own headers and the limits come from serviceLimits().
juce::Result SwapnelClient::performRequest (const juce::URL& url, const juce::URL::InputStreamOptions& options,
                                            juce::var* reply) const
{
    Exchange x;
    x.url = url;
    x.handling = options.getParameterHandling();
    x.method = options.getHttpRequestCmd();
    x.redirects = options.getNumRedirectsToFollow();
    x.limits = serviceLimits();
    return answerOf (x, exchange (x), options.getStatusCode(), reply);
}

// Sends a multipart form and follows no redirect, so the parts go to the given address and nowhere
// else.
juce::Result SwapnelClient::performFormRequest (const juce::String& address, const std::vector<FormPart>& parts,
                                                int* status, juce::var* reply, const juce::String& method) const
{
    Exchange x;
    x.url = juce::URL::createWithoutParsing (address);
    x.method = method;
    x.redirects = 0;
    x.limits = serviceLimits();
    x.form = &parts;
    return answerOf (x, exchange (x), status, reply);
}

// Turns a finished exchange into the caller's result. The status is written even when sending
// failed, and the parsed reply before the status is judged, so a caller can still read the body of
// a refusal.
juce::Result SwapnelClient::answerOf (const Exchange& x, juce::Result sent, int* status, juce::var* reply) const
{
    if (status != nullptr)
        *status = x.status;
    if (sent.failed())
        return sent;

    // A body that does not parse is no failure at this point. Callers that need an object or an
    // array test the reply themselves.
    juce::var parsed;
    (void)SwapnelReply::parse (x.body, parsed);
    if (reply != nullptr)
        *reply = parsed;

    // The order decides the text: any 2xx is ok, a 500 gets the fixed server text even if its body
    // has a detail, and every other status shows the service's own detail where there is one. A
    // 404 with a detail shows that detail, one without it unexpectedResponseText.
    const int code = x.status;
    if (code >= 200 && code <= 299)
        return juce::Result::ok();
    if (code == 500)
        return juce::Result::fail (serverErrorText);
    // Another origin's refusal says nothing of our session.
    if (code == 401 && x.sameOrigin)
        (void)SwapnelTokenStore::getInstance().clear();
    if (const juce::String detail = SwapnelReply::detailOf (parsed); detail.isNotEmpty())
        return juce::Result::fail (detail);
    return juce::Result::fail (unexpectedResponseText);
}

// Sends with a token given by the caller instead of the stored one. It passes by exchange() and
// answerOf(): an answered request is ok whatever its status, and a 401 leaves the stored session
// alone. The caller has to read reply.
juce::Result SwapnelClient::sendWithBearer (const juce::URL& url, const juce::String& method,
                                            const juce::String& bearer, SwapnelHttp::Reply& reply) const
{
    // Emptied first, so a refused address does not leave the answer of an earlier call behind.
    reply = {};
    if (! SwapnelAddress::isAllowed (url.toString (false)))
        return juce::Result::fail (insecureAddressText);
    const juce::String headers = requestHeaders + "\nauthorization: Bearer " + bearer;
    return failureOf (SwapnelHttp::send (url.toString (true), method, url.getPostDataAsMemoryBlock(),
                                         juce::StringArray::fromLines (headers), serviceLimits(), maxReplyBytes,
                                         reply));
}

// A token that cannot be decoded does not keep the previous session: an empty one is stored in its
// place and the result is false. The result speaks of the decoding only, not of whether the store
// could save.
bool SwapnelClient::setToken (const juce::String& token)
{
    const auto session = SwapnelTokenStore::decodeToken (token);
    (void)SwapnelTokenStore::getInstance().setSession (session ? *session : SwapnelTokenStore::Session());
    return session.has_value();
}

bool SwapnelClient::isStorageAddress (const juce::String& address) const
{
    return SwapnelAddress::isAllowedStorage (address, storageHosts);
}

// Fetches a file without the service headers, so neither the session token nor the product details
// go to the storage host. On failure bytes is left as it was.
juce::Result SwapnelClient::getFromStorage (const juce::String& address, juce::MemoryBlock& bytes,
                                            juce::int64 maxBytes) const
{
    Exchange x;
    // Taken as written: parsing would split off the query and escape it again, which could change
    // an address that must arrive exactly as it was issued.
    x.url = juce::URL::createWithoutParsing (address);
    x.method = "GET";
    x.serviceHeaders = false;
    x.storage = true;
    x.limits = storageLimits();
    x.maxBytes = maxBytes;
    if (const auto sent = exchange (x); sent.failed())
        return sent;
    // Storage replies are not searched for a detail text; any status outside 200 to 299 gives the
    // same message.
    if (x.status < 200 || x.status > 299)
        return juce::Result::fail (serverErrorText);
    bytes = std::move (x.body);
    return juce::Result::ok();
}

// Uploads the bytes as the body of a PUT. With the service headers off, exchange() labels a body
// that is not empty as application/octet-stream.
juce::Result SwapnelClient::putToStorage (const juce::String& address, const juce::MemoryBlock& bytes) const
{
    Exchange x;
    x.url = juce::URL::createWithoutParsing (address).withPOSTData (bytes);
    x.method = "PUT";
    x.serviceHeaders = false;
    x.storage = true;
    x.limits = storageLimits();
    if (const auto sent = exchange (x); sent.failed())
        return sent;
    return x.status >= 200 && x.status <= 299 ? juce::Result::ok() : juce::Result::fail (serverErrorText);
}

// Adds one path segment to an address. The segment is escaped so that it stays a single one: "a/b"
// becomes "a%2Fb" and ".." becomes "%2E%2E". An empty segment gives no URL, because the result
// would be the parent address, and a DELETE meant for one job would go to the whole collection.
std::optional<juce::URL> SwapnelClient::childUrl (const juce::String& address, const juce::String& segment)
{
    if (segment.isEmpty())
        return std::nullopt;
    // "." and ".." would move up the path once the address is normalised.
    const juce::String escaped =
        segment.containsOnly (".") ? segment.replace (".", "%2E") : juce::URL::addEscapeChars (segment, false);
    return juce::URL (address).getChildURL (escaped);
}

// Returns null for a value outside the list, and listItems() then leaves the parameter out, so the
// order is the service's choice.
const char* SwapnelClient::sortParameter (int sort) noexcept
{
    switch (sort)
    {
        case sortRelevanceDescending: return "desc_relevance";
        case sortRelevanceAscending: return "asc_relevance";
        case sortNewestFirst: return "desc_datetime";
        case sortOldestFirst: return "asc_datetime";
        case sortPopularityDescending: return "desc_popularity";
        default: return nullptr;
    }
}

// Asks for one page of items. Empty filters are not sent at all, and response.statusCode is set
// even when the request fails.
juce::Result SwapnelClient::listItems (const ItemsRequest& request, ItemsResponse& response) const
{
    juce::URL url = juce::URL (config.presetsUrl)
                        .withParameter ("product_type", config.productType)
                        .withParameter ("page", juce::String (request.page))
                        .withParameter ("page-size", juce::String (request.pageSize));
    if (const char* sort = sortParameter (request.sort))
        url = url.withParameter ("sort", sort);
    if (request.search.isNotEmpty())
        url = url.withParameter ("search", request.search);
    if (request.userName.isNotEmpty())
        url = url.withParameter ("user_name", request.userName);
    if (request.entityType.isNotEmpty())
        url = url.withParameter ("entity_type", request.entityType);

    juce::var reply;
    if (const auto sent = performRequest (url, requestOptions ("GET", &response.statusCode), &reply); sent.failed())
        return sent;
    return parseItemsPage (reply, response);
}

juce::Result SwapnelClient::parseItemsPage (const juce::var& reply, ItemsResponse& response)
{
    // Anything but an object reads as one without members.
    const juce::var page = reply.getDynamicObject() != nullptr ? reply : juce::var (new juce::DynamicObject());
    // A missing member converts to 0, so a page without its counters is accepted; only the items
    // array is required.
    response.currentPage = static_cast<int> (page["current_page"]);
    response.pageSize = static_cast<int> (page["page_size"]);
    response.totalPages = static_cast<int> (page["total_pages"]);
    const auto* items = page["items"].getArray();
    if (items == nullptr)
        return juce::Result::fail (invalidResponseText);
    // Items are appended to those the response already holds, so a caller can collect several
    // pages in one response. An entry that is not an object ends the reading, with the entries
    // before it already added.
    response.items.ensureStorageAllocated (response.items.size() + items->size());
    for (const auto& item : *items)
    {
        if (item.getDynamicObject() == nullptr)
            return juce::Result::fail (invalidResponseText);
        response.items.add (SwapnelEntity::fromJson (item));
    }
    // Optional: without a user object the response keeps the userInfo it had.
    if (const juce::var& user = page["user_info"]; user.getDynamicObject() != nullptr)
        response.userInfo = std::make_shared<SwapnelUserInfo> (SwapnelUserInfo::fromJson (user));
    return juce::Result::ok();
}

// Here the reply itself is the array, not an object around it as for items. Users are appended,
// and those read before a bad entry stay in the response.
juce::Result SwapnelClient::parseUserInfoList (const juce::var& reply, UserListResponse& response)
{
    const auto* users = reply.getArray();
    if (users == nullptr)
        return juce::Result::fail ("Failed parsing response");
    for (const auto& user : *users)
    {
        if (user.getDynamicObject() == nullptr)
            return juce::Result::fail ("Failed parsing response");
        response.users.add (SwapnelUserInfo::fromJson (user));
    }
    return juce::Result::ok();
}

namespace
{
// The training configuration as it goes to the service: no local paths, which name the user.
juce::var withoutLocalPaths (const juce::var& parameters)
{
    // Only an object can hold the paths; any other value is passed on unchanged.
    auto* object = parameters.getDynamicObject();
    if (object == nullptr)
        return parameters;
    // The copy keeps the caller's parameters intact. The var takes its own reference while the
    // pointer returned by clone() is still alive, so the object outlives this line.
    juce::var copy (object->clone().get());
    for (const char* key : { "ProcessedTracerAudioFilePath", "ref_file_path", "proc_file_path" })
        copy.getDynamicObject()->removeProperty (key);
    return copy;
}
} // namespace

// Takes three steps on the service: create the job, upload the audio to the address it returns,
// start the job. Each step blocks until it is answered. The new job enters state only after all
// three have succeeded; a failure after creation deletes it from the service again.
juce::Result SwapnelClient::startCloudTraceJob (SwapnelCloudTraceJobState& state, const std::string& name,
                                                const juce::MemoryBlock& audio, const juce::var& traceParameters) const
{
    if (state.currentJob)
    {
        // This check may itself ask the service when the known status is old. A job that has ended
        // is dropped here, so a failure further down leaves the state without a job.
        if (isCloudTraceJobRunning (state))
            return juce::Result::fail (jobRunningText);
        state.currentJob.reset();
    }
    // Before a job exists, so none is left behind without its audio.
    if (audio.isEmpty())
        return juce::Result::fail (noAudioText);

    // A bare pointer until the var built for the JSON text takes it over; a return placed before
    // that would leak it.
    auto* body = new juce::DynamicObject();
    body->setProperty ("name", juce::String::fromUTF8 (name.c_str(), static_cast<int> (name.size())));
    body->setProperty ("product_type", config.productType);
    body->setProperty ("trace_parameters", withoutLocalPaths (traceParameters));
    const juce::String json = juce::JSON::toString (juce::var (body));

    juce::var created;
    if (const auto sent =
            performRequest (juce::URL (config.traceJobsUrl).withPOSTData (json), requestOptions ("POST"), &created);
        sent.failed())
        return sent;
    if (created.getDynamicObject() == nullptr)
        return juce::Result::fail (invalidResponseText);
    const juce::String id = created["id"].toString();
    const juce::String uploadUrl = created["url"].toString();
    // Without an id there is no address for the job, so it can be neither started nor deleted and
    // the call ends here.
    const auto jobUrl = childUrl (config.traceJobsUrl, id);
    if (! jobUrl)
        return juce::Result::fail (invalidResponseText);

    // A job that cannot be trained is not left on the service.
    auto abandon = [&] (const juce::Result& why)
    {
        (void)performRequest (*jobUrl, requestOptions ("DELETE"));
        // The result of the delete is ignored: the caller learns why the job failed, not how the
        // clearing up went.
        return why;
    };
    if (! isStorageAddress (uploadUrl))
        return abandon (juce::Result::fail (storageAddressText));
    if (const auto uploaded = putToStorage (uploadUrl, audio); uploaded.failed())
        return abandon (uploaded);

    juce::var started;
    // A POST without a body to the job's own address starts it; the earlier POST to the collection
    // only created it.
    if (const auto sent = performRequest (*jobUrl, requestOptions ("POST"), &started); sent.failed())
        return abandon (sent);
    if (started.getDynamicObject() == nullptr)
        return abandon (juce::Result::fail (invalidResponseText));
    auto job = cloudTraceJobFromJson (started);
    // Refreshing and deleting build their address from this id, and an empty one would make both
    // fail. The id from the creation reply fills the gap.
    if (job.id.empty())
        job.id = id.toStdString();
    state.currentJob = std::move (job);
    return juce::Result::ok();
}

// May block on a request, since it refreshes a status older than five seconds. With the last
// refresh at 10000 ms, a call at 15000 uses the known status and one at 15001 asks again.
bool SwapnelClient::isCloudTraceJobRunning (SwapnelCloudTraceJobState& state) const
{
    if (! state.currentJob)
        return false;
    // A failed refresh is ignored and the last known status decides. The refresh time then stays
    // unchanged, so the next call tries again at once.
    if (state.nowMs() - state.lastStatusRefreshMs > 5000.0)
        (void)refreshCloudTraceJob (state);
    return state.currentJob && state.currentJob->isRunning();
}

// Replaces the known job with the service's current description. On any failure both the job and
// its refresh time stay as they were.
juce::Result SwapnelClient::refreshCloudTraceJob (SwapnelCloudTraceJobState& state) const
{
    if (! state.currentJob)
        return juce::Result::fail (noJobText);
    const auto jobUrl = childUrl (config.traceJobsUrl, juce::String::fromUTF8 (state.currentJob->id.c_str()));
    if (! jobUrl)
        return juce::Result::fail (invalidResponseText);
    juce::var reply;
    if (const auto sent = performRequest (*jobUrl, requestOptions ("GET"), &reply); sent.failed())
        return sent;
    if (reply.getDynamicObject() == nullptr)
        return juce::Result::fail (invalidResponseText);
    auto job = cloudTraceJobFromJson (reply);
    // A reply without its id still describes the job asked for.
    if (job.id.empty())
        job.id = state.currentJob->id;
    state.currentJob = std::move (job);
    // Set only after a usable reply, as the five-second pause counts from the last success.
    state.lastStatusRefreshMs = state.nowMs();
    return juce::Result::ok();
}

// Asks the service to delete the job but keeps it in state, so the caller can still show it.
juce::Result SwapnelClient::deleteCloudTraceJob (SwapnelCloudTraceJobState& state) const
{
    if (! state.currentJob)
        return juce::Result::fail (noJobText);
    const auto jobUrl = childUrl (config.traceJobsUrl, juce::String::fromUTF8 (state.currentJob->id.c_str()));
    const auto result =
        jobUrl ? performRequest (*jobUrl, requestOptions ("DELETE")) : juce::Result::fail (invalidResponseText);
    // Set whether or not the request succeeded; a failure is visible only in the result. A later
    // successful refresh overwrites this status with the service's own.
    state.currentJob->status = "cancelled";
    return result;
}

} // namespace Korvel
