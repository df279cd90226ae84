#include "StandinService.h"

#include <algorithm>
#include <chrono>

namespace KorvelStandin
{

using nlohmann::json;

namespace
{
HttpResponse ok (const json& body) { return HttpResponse::json (200, body.dump()); }

LoggedRequest startLog (const HttpRequest& request)
{
    LoggedRequest logged;
    logged.method = request.method;
    logged.target = request.target;
    logged.path = percentDecode (request.path, false);
    logged.query = parseQuery (request.query);
    logged.headers = request.headers;
    logged.bodySize = request.body.size();
    logged.port = request.localPort;
    return logged;
}
} // namespace

HttpResponse detailResponse (int status, const std::string& text)
{
    return HttpResponse::json (status, json ({ { "detail", text } }).dump());
}

std::vector<std::string> pathSegments (const std::string& path)
{
    std::vector<std::string> segments;
    std::size_t start = 1;
    while (start <= path.size())
    {
        const auto end = std::min (path.find ('/', start), path.size());
        segments.push_back (percentDecode (path.substr (start, end - start), false));
        start = end + 1;
    }
    if (! segments.empty() && segments.back().empty())
        segments.pop_back(); // a trailing "/"
    return segments;
}

std::string toLower (std::string text)
{
    std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return std::tolower (c); });
    return text;
}

std::string percentDecode (const std::string& text, bool plusIsSpace)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '%' && i + 2 < text.size() + 0 && std::isxdigit (static_cast<unsigned char> (text[i + 1]))
            && std::isxdigit (static_cast<unsigned char> (text[i + 2])))
        {
            out.push_back (static_cast<char> (std::stoi (text.substr (i + 1, 2), nullptr, 16)));
            i += 2;
        }
        else
            out.push_back (plusIsSpace && c == '+' ? ' ' : c);
    }
    return out;
}

HeaderList parseQuery (const std::string& query)
{
    HeaderList out;
    std::size_t start = 0;
    while (start < query.size())
    {
        const auto end = std::min (query.find ('&', start), query.size());
        const std::string pair = query.substr (start, end - start);
        if (! pair.empty())
        {
            const auto equals = pair.find ('=');
            out.emplace_back (percentDecode (pair.substr (0, equals), true),
                              equals == std::string::npos ? std::string()
                                                          : percentDecode (pair.substr (equals + 1), true));
        }
        start = end + 1;
    }
    return out;
}

std::optional<std::vector<FormPart>> parseMultipart (const std::string& contentType, const std::string& body)
{
    const auto at = toLower (contentType).find ("boundary=");
    if (toLower (contentType).rfind ("multipart/form-data", 0) != 0 || at == std::string::npos)
        return std::nullopt;
    std::string boundary = contentType.substr (at + 9);
    boundary = boundary.substr (0, boundary.find (';'));
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
        boundary = boundary.substr (1, boundary.size() - 2);
    if (boundary.empty() || boundary.size() > 200)
        return std::nullopt;
    const std::string delimiter = "--" + boundary;
    std::vector<FormPart> parts;
    auto position = body.find (delimiter);
    if (position == std::string::npos)
        return std::nullopt;
    for (;;)
    {
        position += delimiter.size();
        if (body.compare (position, 2, "--") == 0)
            return parts;
        if (body.compare (position, 2, "\r\n") != 0)
            return std::nullopt;
        position += 2;
        const auto headerEnd = body.find ("\r\n\r\n", position);
        if (headerEnd == std::string::npos)
            return std::nullopt;
        FormPart part;
        std::size_t line = position;
        while (line < headerEnd + 2)
        {
            const auto end = body.find ("\r\n", line);
            const std::string header = body.substr (line, end - line);
            line = end + 2;
            const auto colon = header.find (':');
            if (colon == std::string::npos)
                return std::nullopt;
            const std::string name = toLower (header.substr (0, colon));
            const std::string value = header.substr (colon + 1);
            if (name == "content-type")
                part.contentType = value.substr (value.find_first_not_of (' '));
            else if (name == "content-disposition")
            {
                auto field = [&] (const std::string& key) -> std::string
                {
                    const auto start = value.find (" " + key + "=\"");
                    const auto alt = start == std::string::npos ? value.find (";" + key + "=\"") : start;
                    if (alt == std::string::npos)
                        return {};
                    const auto from = alt + key.size() + 3;
                    return value.substr (from, value.find ('"', from) - from);
                };
                part.name = field ("name");
                part.fileName = field ("filename");
            }
        }
        const auto next = body.find ("\r\n" + delimiter, headerEnd + 4);
        if (next == std::string::npos)
            return std::nullopt;
        part.body = body.substr (headerEnd + 4, next - headerEnd - 4);
        parts.push_back (std::move (part));
        position = next + 2;
    }
}

std::string StandinService::base64 (const std::string& bytes, bool standardAlphabet)
{
    const char* alphabet = standardAlphabet ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
                                            : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3)
    {
        const uint32_t v =
            (uint32_t (uint8_t (bytes[i])) << 16) | (uint32_t (uint8_t (bytes[i + 1])) << 8) | uint8_t (bytes[i + 2]);
        out += { alphabet[(v >> 18) & 63], alphabet[(v >> 12) & 63], alphabet[(v >> 6) & 63], alphabet[v & 63] };
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0)
    {
        uint32_t v = uint32_t (uint8_t (bytes[i])) << 16;
        if (rest == 2)
            v |= uint32_t (uint8_t (bytes[i + 1])) << 8;
        out += { alphabet[(v >> 18) & 63], alphabet[(v >> 12) & 63] };
        if (rest == 2)
            out.push_back (alphabet[(v >> 6) & 63]);
        if (standardAlphabet)
            out.append (3 - rest, '=');
    }
    return out;
}

StandinService::StandinService (StandinOptions o) : options (std::move (o)) {}

StandinService::~StandinService() { stop(); }

bool StandinService::start (std::string& error)
{
    {
        std::lock_guard<std::mutex> lock (storeLock);
        if (! store.open (options.store, error))
            return false;
    }
    stopping = false;
    auto http = options.http;
    http.port = options.port;
    server = std::make_unique<HttpServer> (http, [this] (const HttpRequest& r) { return handle (r); });
    if (! server->start (error))
    {
        server.reset();
        return false;
    }
    if (! options.tracerTone.empty() && ! trainer.joinable())
        trainer = std::thread ([this] { trainJobs(); });
    if (options.versionPort >= 0)
    {
        http.port = options.versionPort;
        versionServer =
            std::make_unique<HttpServer> (http, [this] (const HttpRequest& r) { return handleVersion (r); });
        if (! versionServer->start (error))
        {
            stop();
            return false;
        }
    }
    return true;
}

void StandinService::stop()
{
    {
        std::lock_guard<std::mutex> lock (stopLock);
        stopping = true;
    }
    stopWake.notify_all();
    if (server)
        server->stop();
    if (versionServer)
        versionServer->stop();
    if (trainer.joinable())
        trainer.join();
    server.reset();
    versionServer.reset();
}

bool StandinService::waitUnlessStopping (int ms)
{
    std::unique_lock<std::mutex> lock (stopLock);
    return ! stopWake.wait_for (lock, std::chrono::milliseconds (ms), [this] { return stopping.load(); });
}

void StandinService::setTokenOptions (const TokenOptions& o)
{
    std::lock_guard<std::mutex> lock (storeLock);
    tokenOptions = o;
}

void StandinService::addFault (const Fault& fault)
{
    std::lock_guard<std::mutex> lock (faultLock);
    faults.push_back (fault);
}

void StandinService::clearFaults()
{
    std::lock_guard<std::mutex> lock (faultLock);
    faults.clear();
}

std::vector<LoggedRequest> StandinService::requests() const
{
    std::lock_guard<std::mutex> lock (logLock);
    return log;
}

void StandinService::clearRequests()
{
    std::lock_guard<std::mutex> lock (logLock);
    log.clear();
}

void StandinService::setJobIdPrefix (const std::string& prefix)
{
    std::lock_guard<std::mutex> lock (storeLock);
    jobIdPrefix = prefix;
}

void StandinService::setVersion (const json& version)
{
    std::lock_guard<std::mutex> lock (storeLock);
    versionReply = version;
}

std::optional<Fault> StandinService::takeFault (const std::string& method, const std::string& path)
{
    std::lock_guard<std::mutex> lock (faultLock);
    for (auto it = faults.begin(); it != faults.end(); ++it)
    {
        const bool methodMatches = it->method.empty() || it->method == method;
        const bool prefix = ! it->path.empty() && it->path.back() == '*';
        const bool pathMatches =
            it->path.empty()
            || (prefix ? path.rfind (it->path.substr (0, it->path.size() - 1), 0) == 0 : path == it->path);
        if (! methodMatches || ! pathMatches)
            continue;
        Fault fault = *it;
        if (it->times > 0 && --it->times == 0)
            faults.erase (it);
        return fault;
    }
    return std::nullopt;
}

HttpResponse StandinService::handleVersion (const HttpRequest& request)
{
    const auto segments = pathSegments (request.path);
    LoggedRequest logged = startLog (request);
    HttpResponse response { 0, {}, {}, false };
    const auto fault = takeFault (request.method, logged.path);
    if (fault)
        response = playFault (*fault, request);
    if (response.status == 0 && ! response.dropConnection)
    {
        if (request.method == "GET" && segments.size() == 4 && segments[0] == "license_service" && segments[1] == "api"
            && segments[2] == "version")
        {
            std::lock_guard<std::mutex> lock (storeLock);
            response = ok (versionReply);
        }
        else
            response = detailResponse (404, "Not Found");
    }
    if (fault)
        response.dripMs = fault->dripMs;
    logged.status = response.dropConnection ? 0 : response.status;
    std::lock_guard<std::mutex> lock (logLock);
    log.push_back (std::move (logged));
    return response;
}

HttpResponse StandinService::handle (const HttpRequest& request)
{
    if (auto admin = handleAdmin (request))
        return *admin;
    LoggedRequest logged = startLog (request);
    const auto contentType = request.header ("Content-Type");
    if (toLower (contentType).rfind ("multipart/", 0) == 0)
        if (auto parts = parseMultipart (contentType, request.body))
            logged.parts = std::move (*parts);

    HttpResponse response { 0, {}, {}, false };
    std::string rewrite;
    const auto fault = takeFault (request.method, logged.path);
    if (fault)
    {
        response = playFault (*fault, request);
        if (! response.headers.empty() && response.headers.back().first == "X-Standin-Authorization")
            rewrite = response.headers.back().second;
    }
    if (response.status == 0 && ! response.dropConnection)
        response = route (request, logged);
    if (fault)
        response.dripMs = fault->dripMs;
    for (auto& [name, value] : response.headers)
        if (! rewrite.empty() && name == "Authorization")
        {
            if (rewrite == "lower")
                name = "authorization";
            else
                value = "Token " + value.substr (7);
        }
    logged.status = response.dropConnection ? 0 : response.status;
    std::lock_guard<std::mutex> lock (logLock);
    log.push_back (std::move (logged));
    return response;
}

// Status 0 in the answer: go on with the real route.
HttpResponse StandinService::playFault (const Fault& fault, const HttpRequest& request)
{
    if (fault.delayMs > 0 && ! waitUnlessStopping (fault.delayMs))
        return HttpResponse { 0, {}, {}, true };
    HttpResponse response { 0, {}, {}, false };
    switch (fault.kind)
    {
        case Fault::Kind::none: response.status = 0; break;
        case Fault::Kind::status:
            response = fault.detail.empty() ? HttpResponse::json (fault.status, "{}")
                                            : detailResponse (fault.status, fault.detail);
            break;
        case Fault::Kind::notJson:
            response.status = fault.status;
            response.headers.emplace_back ("Content-Type", "text/html");
            response.body = "<html><body>Bad Gateway</body></html>";
            break;
        case Fault::Kind::arrayBody: response = HttpResponse::json (fault.status, "[{\"id\": 1}]"); break;
        case Fault::Kind::noContent: response.status = 204; break;
        case Fault::Kind::body:
            response.status = fault.status;
            response.headers.emplace_back ("Content-Type", "application/json");
            response.body.reserve (fault.detail.size() * fault.repeat);
            for (std::size_t i = 0; i < fault.repeat; ++i)
                response.body += fault.detail;
            break;
        case Fault::Kind::noAuthorization: response.status = 201; break;
        case Fault::Kind::lowerCaseAuthorization:
        case Fault::Kind::badAuthorization:
        {
            response.status = 0; // the real sign-in, with its header rewritten below
            break;
        }
        case Fault::Kind::drop: response.dropConnection = true; break;
        case Fault::Kind::redirect:
        {
            const auto host = toLower (request.header ("Host"));
            if (host.rfind ("localhost", 0) == 0)
                response.status = 0;
            else
            {
                response.status = 302;
                response.headers.emplace_back ("Location", "http://localhost:" + std::to_string (request.localPort)
                                                               + request.target);
            }
            break;
        }
    }
    if ((fault.kind == Fault::Kind::lowerCaseAuthorization || fault.kind == Fault::Kind::badAuthorization))
    {
        // Mark the request so the sign-in rewrites its header.
        response.headers.emplace_back ("X-Standin-Authorization",
                                       fault.kind == Fault::Kind::lowerCaseAuthorization ? "lower" : "bad");
    }
    return response;
}

} // namespace KorvelStandin
