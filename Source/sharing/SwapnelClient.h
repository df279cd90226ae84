#pragma once

#include <juce_core/juce_core.h>

#include "sharing/SwapnelHttp.h"
#include "sharing/SwapnelRecords.h"
#include "sharing/SwapnelReply.h"

#include <optional>
#include <string>
#include <vector>

namespace Korvel
{

// What the sharing-service client says about the plug-in and where it sends requests: the
// product type, the route addresses, the product, the system and the time-out. One exists
// per process (KorvelSwapnelImpl::getClientConfig); it never changes once built.
struct SwapnelClientConfig
{
    // The route addresses are serviceUrl with their paths appended as they are.
    SwapnelClientConfig (const juce::String& productType, const juce::String& serviceUrl,
                         const juce::String& productName, const juce::String& productVersion);

    juce::String productType;
    juce::String registerUrl;
    juce::String loginUrl;
    juce::String presetsUrl;
    juce::String downloadUrl;
    juce::String likeUrl;
    juce::String followUrl;
    juce::String userInfoUrl;
    juce::String followersUrl;
    juce::String followeesUrl;
    juce::String traceJobsUrl;
    juce::String productName;
    juce::String productVersion;
    juce::String systemInformation;
    // A request's connection or transfer may stall this long; its other limits follow from it.
    int timeoutMs = 10000;

    // The format that loaded us ("VST3", "LV2", "Standalone", "Undefined" outside one), "||",
    // the system, "||", the host as JUCE knows it (or "Unknown").
    static juce::String makeSystemInformation (const juce::String& wrapperName);
};

// The sharing service's client: a copy of the configuration, the header block every request
// carries, and the requests. Every operation blocks the calling thread until its requests end
// and returns a juce::Result whose failure text is shown to the user as it is. Any thread;
// several requests may run at once (they share only the token store).
class SwapnelClient
{
public:
    // The storage hosts come from the settings file.
    explicit SwapnelClient (const SwapnelClientConfig& config);
    SwapnelClient (const SwapnelClientConfig& config, juce::StringArray storageHosts);

    // The service's base address: the override file's text, trimmed, when it looks like a web
    // address, else the alternative address; the settings' address when there is no file.
    static juce::String getServiceUrl();
    // Four lines separated by a line feed, none after the last.
    static juce::String makeRequestHeaders (const SwapnelClientConfig& config);

    const SwapnelClientConfig& getConfig() const noexcept { return config; }
    const juce::String& getRequestHeaders() const noexcept { return requestHeaders; }
    const juce::StringArray& getStorageHosts() const noexcept { return storageHosts; }

    // The texts of the transport.
    static constexpr const char* connectionFailedText =
        "An error has occurred while trying to connect to the Swapnel Server.\nPlease check you internet "
        "connection and try again.";
    static constexpr const char* serverErrorText = "Unexpected server error. Please try again later.";
    static constexpr const char* unexpectedResponseText = "Unexpected response from server";
    static constexpr const char* invalidResponseText = "Invalid response";
    static constexpr const char* insecureAddressText =
        "The Swapnel Server's address is refused: it must begin with https:// (plain http:// only "
        "reaches this computer).";
    static constexpr const char* storageAddressText =
        "The Swapnel Server handed out a storage address that is refused.";
    static constexpr const char* replyTooLargeText = "The reply of the Swapnel Server is too large.";

    // Replies of the service are read up to this size, stored files up to maxStorageBytes.
    static constexpr juce::int64 maxReplyBytes = SwapnelReply::maxBytes;
    static constexpr juce::int64 maxStorageBytes = 64 * 1024 * 1024;
    // How long an exchange may stall and take in all, from the configuration's time-out: a
    // service request 6 time-outs in all (1 min), a stored file (up to maxStorageBytes, a
    // recording going up) a stall of 3 and 30 in all (5 min). The whole body must come by
    // then, however steadily it trickles in.
    SwapnelHttp::Limits serviceLimits() const noexcept { return { config.timeoutMs, 6 * config.timeoutMs }; }
    SwapnelHttp::Limits storageLimits() const noexcept { return { 3 * config.timeoutMs, 30 * config.timeoutMs }; }

    // One request to the service with the header block, the session's bearer token and the
    // origin line; the client's time-out replaces the options' and their headers are dropped.
    // `reply`, when given, receives the parsed body whatever the status (void when it is no
    // JSON, untouched when no answer was read). 2xx succeeds; 401 also ends the session.
    // Redirects (as many as the options allow) are followed here: to another origin without
    // the authorization line, and only to allowed addresses. A form (parameters in the POST
    // data, encoded by JUCE) follows none: its redirect is an answer like any other.
    juce::Result performRequest (const juce::URL& url, const juce::URL::InputStreamOptions& options,
                                 juce::var* reply = nullptr) const;
    // A multipart form to the service (an upload, a profile edit): the header block without
    // its JSON content type, the session's bearer and the origin line, the parts in their order.
    // A file part's bytes are sent from the caller's block, never copied. Statuses, texts and
    // `reply` as performRequest; no redirect is followed.
    using FormPart = SwapnelHttp::FormPart;
    juce::Result performFormRequest (const juce::String& address, const std::vector<FormPart>& parts,
                                     int* status = nullptr, juce::var* reply = nullptr,
                                     const juce::String& method = "POST") const;
    // Parameters in the address (or the POST data), at most 5 redirects, the method, and the
    // status written to `status` when given: the options of every request of this client.
    static juce::URL::InputStreamOptions
    requestOptions (const juce::String& method, int* status = nullptr,
                    juce::URL::ParameterHandling handling = juce::URL::ParameterHandling::inAddress);

    // One request with the header block (without the origin line) and the given bearer in
    // place of the session's: the sign-in and the registration, which read the reply's headers
    // themselves. No redirect is followed, so the account's token goes nowhere else. Fails
    // only for a refused address, no connection or a reply over the cap.
    juce::Result sendWithBearer (const juce::URL& url, const juce::String& method, const juce::String& bearer,
                                 SwapnelHttp::Reply& reply) const;

    // Replaces the session with the one the token describes, or clears it when the token cannot
    // be decoded; true when a session is held afterwards.
    static bool setToken (const juce::String& token);

    // Plain transfers to addresses the service hands out: no service header, no token. The
    // address must be https on one of the storage hosts (or reach this computer).
    juce::Result getFromStorage (const juce::String& address, juce::MemoryBlock& bytes,
                                 juce::int64 maxBytes = maxStorageBytes) const;
    juce::Result putToStorage (const juce::String& address, const juce::MemoryBlock& bytes) const;
    bool isStorageAddress (const juce::String& address) const;

    // address + "/" + the segment escaped for a path (dots of a "." or ".." segment too);
    // nothing for an empty segment, which would name another route.
    static std::optional<juce::URL> childUrl (const juce::String& address, const juce::String& segment);

    // The item list.
    enum SortType
    {
        sortNone = 0,
        sortRelevanceDescending = 1,
        sortRelevanceAscending = 2,
        sortNewestFirst = 3,
        sortOldestFirst = 4,
        sortPopularityDescending = 5
    };
    // The "sort" value, or nullptr for none (and any value outside the table).
    static const char* sortParameter (int sort) noexcept;

    struct ItemsRequest
    {
        int page = 1;
        int pageSize = 33;
        SortType sort = sortNone;
        juce::String search;     // sent only when not empty
        juce::String userName;   // sent only when not empty
        juce::String entityType; // sent only when not empty
    };
    struct ItemsResponse
    {
        int statusCode = 0;
        int pageSize = 0;
        int currentPage = 0;
        int totalPages = 0;
        juce::Array<SwapnelEntity> items;
        std::shared_ptr<SwapnelUserInfo> userInfo;
    };
    struct UserInfoResponse
    {
        int statusCode = 0;
        SwapnelUserInfo userInfo;
    };
    struct UserListResponse
    {
        int statusCode = 0;
        juce::Array<SwapnelUserInfo> users;
    };

    // GET presetsUrl with product_type, page, page-size, then sort, search, user_name and
    // entity_type as they apply, in this order.
    juce::Result listItems (const ItemsRequest& request, ItemsResponse& response) const;
    // A list reply into the response: "Invalid response" unless it is an object whose "items"
    // is an array of objects (the records before a bad element stay).
    static juce::Result parseItemsPage (const juce::var& reply, ItemsResponse& response);
    // Appends one user per element: "Failed parsing response" unless an array of objects.
    static juce::Result parseUserInfoList (const juce::var& reply, UserListResponse& response);

    // Cloud trace jobs. The state is the caller's; each call blocks until its requests end.
    // Creates a job, uploads the audio to the storage address it names and starts it; on
    // success the started job is the state's current one. Empty audio is refused before a job
    // exists, and a job whose upload failed is deleted again.
    juce::Result startCloudTraceJob (SwapnelCloudTraceJobState& state, const std::string& name,
                                     const juce::MemoryBlock& audio, const juce::var& traceParameters) const;
    // True while the current job runs; refreshes its status first when the last refresh is
    // more than 5000 ms old.
    bool isCloudTraceJobRunning (SwapnelCloudTraceJobState& state) const;
    juce::Result refreshCloudTraceJob (SwapnelCloudTraceJobState& state) const;
    // Deletes the current job on the service. The record stays, marked "cancelled", whatever
    // the request's outcome, so its owner can tell the user; the next start forgets it.
    juce::Result deleteCloudTraceJob (SwapnelCloudTraceJobState& state) const;

    static constexpr const char* jobRunningText = "A cloud trace job is already running.";
    static constexpr const char* noJobText = "No cloud trace job is running.";
    static constexpr const char* noAudioText = "No file data provided";

private:
    struct Exchange;
    juce::Result exchange (Exchange& exchange) const;
    juce::Result answerOf (const Exchange& exchange, juce::Result sent, int* status, juce::var* reply) const;
    static juce::Result failureOf (SwapnelHttp::Outcome outcome);
    static juce::Result sendForm (const juce::URL& url, const juce::String& method, const juce::String& headers,
                                  SwapnelHttp::Limits limits, juce::int64 maxBytes, SwapnelHttp::Reply& answer);

    const SwapnelClientConfig config;
    const juce::String requestHeaders;
    const juce::StringArray storageHosts;
};

} // namespace Korvel
