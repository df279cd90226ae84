#include <benchmark/benchmark.h>

#if KORVEL_BENCH_WITH_JUCE

#include <filesystem>
#include <string>

#include "StandinService.h"
#include "sharing/SwapnelClient.h"
#include "sharing/SwapnelTokenStore.h"

// The sharing client: a page of the item list as the pages ask for it (33 items), parsed from
// its text and fetched from the stand-in over loopback, and how often a followed cloud job is
// refreshed when asked every second.
namespace
{
std::string pageText()
{
    std::string items;
    for (int i = 1; i <= 33; ++i)
    {
        const std::string n = std::to_string (i);
        items += std::string (i > 1 ? "," : "") + R"({"id": )" + n + R"(, "name": "Plexi 1959 Trace )" + n
                 + R"(", "entity_type": "entity_type_)" + std::to_string (i % 5) + R"(", "download_count": )"
                 + std::to_string (i * 37 % 101) + R"(, "like_count": )" + std::to_string (i % 7)
                 + R"(, "entity_metadata": {"TraceType": "Amp + Cab", "InstrumentType": "Guitar", "GainType": "Crunch",
                   "Amplifier": "Plexi 1959", "Cabinet": "4x12 V30", "Microphone": "SM57", "Stomp": "",
                   "Notes": "Seeded item )"
                 + n + R"("}, "user_name": "korvel_demo", "user_type": "regular", "created_at": "2025-01-0)"
                 + std::to_string (1 + i % 9) + R"(T10:00:00Z", "liked": false, "downloaded": true, "belongs": false})";
    }
    return R"({"current_page": 1, "page_size": 33, "total_pages": 3, "items": [)" + items + "]}";
}

void BM_SharingPageParse (benchmark::State& state)
{
    const juce::String text (pageText());
    for (auto _ : state)
    {
        SwapnelClient::ItemsResponse response;
        const auto result = SwapnelClient::parseItemsPage (juce::JSON::parse (text), response);
        benchmark::DoNotOptimize (result.wasOk());
        if (response.items.size() != 33)
            state.SkipWithError ("the page did not parse");
    }
    state.SetItemsProcessed (state.iterations() * 33);
    state.SetBytesProcessed (state.iterations() * text.getNumBytesAsUTF8());
}
BENCHMARK (BM_SharingPageParse)->Unit (benchmark::kMicrosecond);

struct Standin
{
    std::filesystem::path store = std::filesystem::temp_directory_path() / "korvel-bench-standin";
    std::unique_ptr<KorvelStandin::StandinService> service;
    Standin()
    {
        std::filesystem::remove_all (store);
        // The session file goes to a folder of the benchmark's own, never the user's.
        std::filesystem::create_directories (store / "locations" / "home" / "Documents");
        Tavrin::File::setSpecialLocationRoot (Tavrin::File ((store / "locations").string().c_str()));
        SwapnelTokenStore::getInstance().reload();
        KorvelStandin::StandinOptions options;
        options.store = store;
        service = std::make_unique<KorvelStandin::StandinService> (options);
        std::string error;
        if (! service->start (error))
            service.reset();
    }
    ~Standin()
    {
        service.reset();
        (void)SwapnelTokenStore::getInstance().clear();
        Tavrin::File::clearSpecialLocationOverrides();
        SwapnelTokenStore::getInstance().reload();
        std::filesystem::remove_all (store);
    }
    SwapnelClient client() const
    {
        return SwapnelClient (SwapnelClientConfig ("korvel", service->baseUrl(), "Zelv Korvel Pell", "2.0.1"), {});
    }
};

void BM_SharingPageRequest (benchmark::State& state)
{
    Standin standin;
    if (! standin.service)
        return state.SkipWithError ("the stand-in did not start");
    const auto client = standin.client();
    for (auto _ : state)
    {
        SwapnelClient::ItemsResponse response;
        if (client.listItems ({ 2, 33, SwapnelClient::sortNewestFirst, {}, {}, {} }, response).failed()
            || response.items.size() != 33)
            return state.SkipWithError ("the page did not arrive");
    }
    state.SetItemsProcessed (state.iterations() * 33);
}
BENCHMARK (BM_SharingPageRequest)->Unit (benchmark::kMillisecond);

// One simulated minute of a followed job, asked whether it runs every second of a clock the
// benchmark moves: the refreshes it sent (at most 12 a minute is the goal).
void BM_SharingJobRefreshesPerMinute (benchmark::State& state)
{
    Standin standin;
    if (! standin.service)
        return state.SkipWithError ("the stand-in did not start");
    const auto client = standin.client();
    const auto token = standin.service->issueToken ("korvel_demo");
    const auto session = SwapnelTokenStore::decodeToken (token);
    double refreshes = 0;
    for (auto _ : state)
    {
        (void)SwapnelClient::setToken (token);
        double now = 0;
        SwapnelCloudTraceJobState job;
        job.clock = [&now] { return now; };
        juce::MemoryBlock audio (1024, true);
        if (session == std::nullopt
            || client.startCloudTraceJob (job, "Bench", audio, juce::JSON::parse ("{}")).failed())
            return state.SkipWithError ("no job");
        standin.service->clearRequests();
        for (now = 0; now < 60000; now += 1000)
            benchmark::DoNotOptimize (client.isCloudTraceJobRunning (job));
        refreshes = static_cast<double> (standin.service->requests().size());
        (void)client.deleteCloudTraceJob (job);
    }
    state.counters["refreshes_per_minute"] = refreshes;
}
BENCHMARK (BM_SharingJobRefreshesPerMinute)->Unit (benchmark::kMillisecond)->Iterations (1);
} // namespace

#endif
