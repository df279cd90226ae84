// The stand-in's own routes under "/standin/", for trials from another process (curl, a
// Standalone under test): faults, the request log, job states and token shapes. They are
// neither logged nor subject to faults.
#include <algorithm>

#include "StandinService.h"

namespace KorvelStandin
{

using nlohmann::json;

namespace
{
const std::pair<const char*, Fault::Kind> faultKinds[] = {
    { "none", Fault::Kind::none },
    { "status", Fault::Kind::status },
    { "not_json", Fault::Kind::notJson },
    { "array_body", Fault::Kind::arrayBody },
    { "no_content", Fault::Kind::noContent },
    { "no_authorization", Fault::Kind::noAuthorization },
    { "lower_case_authorization", Fault::Kind::lowerCaseAuthorization },
    { "bad_authorization", Fault::Kind::badAuthorization },
    { "drop", Fault::Kind::drop },
    { "redirect", Fault::Kind::redirect },
    { "body", Fault::Kind::body },
};

json pairsJson (const HeaderList& list)
{
    json out = json::array();
    for (const auto& [name, value] : list)
        out.push_back ({ name, value });
    return out;
}

json logJson (const LoggedRequest& entry)
{
    json parts = json::array();
    for (const auto& part : entry.parts)
        parts.push_back ({ { "name", part.name },
                           { "file_name", part.fileName },
                           { "content_type", part.contentType },
                           { "size", part.body.size() } });
    return { { "method", entry.method },
             { "target", entry.target },
             { "path", entry.path },
             { "query", pairsJson (entry.query) },
             { "headers", pairsJson (entry.headers) },
             { "parts", parts },
             { "body_size", entry.bodySize },
             { "status", entry.status },
             { "port", entry.port } };
}
} // namespace

std::optional<HttpResponse> StandinService::handleAdmin (const HttpRequest& request)
{
    const auto segments = pathSegments (request.path);
    if (segments.empty() || segments[0] != "standin")
        return std::nullopt;
    const auto body = json::parse (request.body.empty() ? "{}" : request.body, nullptr, false);
    if (! body.is_object())
        return detailResponse (400, "Expected a JSON object.");
    const std::string what = segments.size() > 1 ? segments[1] : "";
    const std::string& method = request.method;
    try
    {
        if (what == "requests" && method == "GET")
        {
            json out = json::array();
            for (const auto& entry : requests())
                out.push_back (logJson (entry));
            return HttpResponse::json (200, out.dump());
        }
        if (what == "requests" && method == "DELETE")
            return clearRequests(), HttpResponse::json (200, "{}");
        if (what == "faults" && method == "DELETE")
            return clearFaults(), HttpResponse::json (200, "{}");
        if (what == "faults" && method == "POST")
        {
            Fault fault;
            const std::string kind = body.value ("kind", "status");
            const auto known = std::find_if (std::begin (faultKinds), std::end (faultKinds),
                                             [&] (const auto& k) { return kind == k.first; });
            if (known == std::end (faultKinds))
                return detailResponse (400, "Unknown fault kind " + kind + ".");
            fault.kind = known->second;
            fault.method = body.value ("method", "");
            fault.path = body.value ("path", "");
            fault.status = body.value ("status", 500);
            fault.detail = body.value ("detail", "");
            fault.delayMs = body.value ("delay_ms", 0);
            fault.times = body.value ("times", -1);
            fault.repeat = body.value ("repeat", std::size_t (1));
            fault.dripMs = body.value ("drip_ms", 0);
            // The body is built whole for every answer: keep it within what a reply may be.
            if (fault.repeat > (std::size_t (256) << 20) / std::max<std::size_t> (1, fault.detail.size()))
                return detailResponse (400, "The fault's body is too large.");
            addFault (fault);
            return HttpResponse::json (200, "{}");
        }
        if (what == "jobs" && segments.size() == 3 && method == "POST")
        {
            std::optional<std::string> result;
            if (body.contains ("result"))
                result = body["result"].is_string() ? body["result"].get<std::string>() : body["result"].dump();
            if (! setJobState (segments[2], body.value ("status", "inprogress"), body.value ("progress", 0), result))
                return detailResponse (404, "Trace job not found");
            return HttpResponse::json (200, "{}");
        }
        if (what == "tokens" && method == "POST")
        {
            TokenOptions o;
            o.lifetimeSeconds = body.value ("lifetime_seconds", int64_t (3600));
            if (body.contains ("expiry"))
                o.expiry = body["expiry"].get<int64_t>();
            if (body.contains ("exp_text"))
                o.expText = body["exp_text"].get<std::string>();
            o.standardAlphabet = body.value ("standard_alphabet", false);
            o.numericSub = body.value ("numeric_sub", false);
            o.twoPieces = body.value ("two_pieces", false);
            setTokenOptions (o);
            return HttpResponse::json (200, "{}");
        }
    }
    catch (const json::exception& e)
    {
        return detailResponse (400, std::string ("Bad value: ") + e.what());
    }
    return detailResponse (404, "Not Found");
}

} // namespace KorvelStandin
