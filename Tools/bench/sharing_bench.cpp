/*
 * Benchmarks the sharing client in one process with the servers it talks to, and compiles to
 * nothing beyond this include unless KORVEL_BENCH_WITH_JUCE is set. Standin answers the page, job
 * and cloud runs; Sink swallows uploads, so that peakHeapDuring, which samples the heap of the
 * whole process, sees mainly the client. The session store and the special folders are shared by
 * the whole process: a benchmark that signs in first points the folders at a temporary place, then
 * reloads the store, and only then sets a token. Where a benchmark sets counters, these are the
 * figures to read rather than its time.
 */
#include <benchmark/benchmark.h>

#if KORVEL_BENCH_WITH_JUCE

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "StandinService.h"
#include "support/MessagePump.h"
#include "cabinet/model/CabinetPack.h"
#include "core/io/File.h"
#include "framework/programs/ProgramBank.h"
#include "neural_tracer/training/GlobalTrainingWrapper.h"
#include "neural_tracer/training/ModelConfigurations.h"
#include "neural_tracer/training/ModelJson.h"
#include "neural_tracer/training/NeuralTraceManager.h"
#include "neural_tracer/training/TraceMetadata.h"
#include "sharing/AccountSession.h"
#include "sharing/KorvelSwapnelImpl.h"
#include "sharing/SwapnelClient.h"
#include "sharing/SwapnelCloudTraining.h"
#include "sharing/SwapnelManager.h"
#include "sharing/SwapnelTokenStore.h"

// The sharing client: a page of the item list as the pages ask for it (33 items), parsed from
// its text and fetched from the stand-in over loopback, how often a followed cloud job is
// refreshed when asked every second, the memory an upload takes, and a whole cloud run
// against a slow service.
namespace
{
std::string pageText()
{
    std::string items;
    // The counts vary from item to item but repeat on each run: item 3 has 3 * 37 % 101 = 10
    // downloads. The day is 1 + i % 9, always one digit, because the text before it already ends
    // in 0: item 8 gives 2025-01-09 and item 9 gives 2025-01-01.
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
        Korvel::SwapnelClient::ItemsResponse response;
        const auto result = Korvel::SwapnelClient::parseItemsPage (juce::JSON::parse (text), response);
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
        // The store has to be read again after the root has moved, or it would go on with the
        // session it held from before.
        Korvel::SwapnelTokenStore::getInstance().reload();
        KorvelStandin::StandinOptions options;
        options.store = store;
        service = std::make_unique<KorvelStandin::StandinService> (options);
        std::string error;
        if (! service->start (error))
            service.reset();
    }
    ~Standin()
    {
        // The order matters: the service stops before its store is deleted, and the session is
        // cleared while the folders still point into that store, so the user's own session file is
        // not touched. Only after the overrides are gone does the reload pick up the user's
        // session again.
        service.reset();
        (void)Korvel::SwapnelTokenStore::getInstance().clear();
        Tavrin::File::clearSpecialLocationOverrides();
        Korvel::SwapnelTokenStore::getInstance().reload();
        std::filesystem::remove_all (store);
    }
    Korvel::SwapnelClient client() const
    {
        return Korvel::SwapnelClient (
            Korvel::SwapnelClientConfig ("korvel", service->baseUrl(), "Zelv Korvel Pell", "2.0.1"), {});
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
        Korvel::SwapnelClient::ItemsResponse response;
        if (client.listItems ({ 2, 33, Korvel::SwapnelClient::sortNewestFirst, {}, {}, {} }, response).failed()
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
    const auto session = Korvel::SwapnelTokenStore::decodeToken (token);
    double refreshes = 0;
    for (auto _ : state)
    {
        (void)Korvel::SwapnelClient::setToken (token);
        // Declared before job, whose clock holds a reference to it, so it outlives the job.
        double now = 0;
        Korvel::SwapnelCloudTraceJobState job;
        job.clock = [&now] { return now; };
        juce::MemoryBlock audio (1024, true);
        if (session == std::nullopt
            || client.startCloudTraceJob (job, "Bench", audio, juce::JSON::parse ("{}")).failed())
            return state.SkipWithError ("no job");
        standin.service->clearRequests();
        // Sixty questions, at 0, 1000 and so on up to 59000 ms, without sleeping. Twelve requests
        // would mean one for every 5000 ms of this clock.
        for (now = 0; now < 60000; now += 1000)
            benchmark::DoNotOptimize (client.isCloudTraceJobRunning (job));
        refreshes = static_cast<double> (standin.service->requests().size());
        (void)client.deleteCloudTraceJob (job);
    }
    state.counters["refreshes_per_minute"] = refreshes;
}
BENCHMARK (BM_SharingJobRefreshesPerMinute)->Unit (benchmark::kMillisecond)->Iterations (1);

// A loopback server that reads one request, throws its body away and answers 201, so only
// the client's memory counts.
struct Sink
{
    int listener = -1;
    int port = 0;
    std::thread thread;
    Sink()
    {
        listener = ::socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        socklen_t length = sizeof (address);
        // The port was left at 0, which lets the system pick a free one, and getsockname then
        // reads it back. If a step fails, port stays 0 as the sign of it and no thread starts.
        if (::bind (listener, reinterpret_cast<sockaddr*> (&address), length) != 0 || ::listen (listener, 4) != 0
            || ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length) != 0)
            return;
        port = ntohs (address.sin_port);
        thread = std::thread ([this] { serve(); });
    }
    // Shutting the listener down wakes the blocked accept with an error, which ends serve and lets
    // the join return. The thread is not joinable when the constructor gave up early.
    ~Sink()
    {
        ::shutdown (listener, SHUT_RDWR);
        ::close (listener);
        if (thread.joinable())
            thread.join();
    }
    // Takes one connection at a time until accept fails. The body passes through a buffer on the
    // stack and is dropped; only the headers, with whatever body came along with them, reach the
    // heap, which matters because peakHeapDuring counts this thread too.
    void serve()
    {
        for (;;)
        {
            const int client = ::accept (listener, nullptr, nullptr);
            if (client < 0)
                return;
            std::string head;
            char buffer[65536];
            // -1 while the end of the headers has not been seen, then the number of body bytes
            // still to come; 0 ends the loop, as does a closed or failed connection.
            long long left = -1;
            for (ssize_t n; left != 0 && (n = ::recv (client, buffer, sizeof (buffer), 0)) > 0;)
            {
                if (left < 0)
                {
                    head.append (buffer, static_cast<std::size_t> (n));
                    const auto end = head.find ("\r\n\r\n");
                    if (end == std::string::npos)
                        continue;
                    // Header names may come in any case, hence the lower-casing; 15 is the length
                    // of the text searched for, and a missing header counts as an empty body.
                    const auto at = juce::String (head.substr (0, end)).toLowerCase().indexOf ("content-length:");
                    left =
                        at < 0 ? 0 : juce::String (head.substr (static_cast<std::size_t> (at) + 15)).getLargeIntValue();
                    // Takes off the body bytes that arrived with the headers. With end at 196 and
                    // 700 bytes in head, the body starts at 200 and 500 bytes of it are here, so a
                    // length of 1000 leaves 500.
                    left -= static_cast<long long> (head.size() - end - 4);
                }
                else
                    left -= n;
            }
            // The size less one, sent below, leaves out the terminating zero. MSG_NOSIGNAL keeps a
            // client that has already gone from killing the process with SIGPIPE.
            const char answer[] = "HTTP/1.1 201 Created\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
            (void)::send (client, answer, sizeof (answer) - 1, MSG_NOSIGNAL);
            ::close (client);
        }
    }
};

// The heap in use at its highest while `work` runs, above what it was before, in bytes.
template <typename Work>
double peakHeapDuring (Work&& work)
{
    // glibc counts the blocks it maps separately, as it does with large buffers, in hblkhd and the
    // rest in uordblks, so the copies an upload makes could be missed without the sum.
    const auto inUse = [] { return static_cast<double> (mallinfo2().uordblks + mallinfo2().hblkhd); };
    const double before = inUse();
    std::atomic<bool> done { false };
    std::atomic<double> peak { before };
    std::thread sampler (
        [&]
        {
            while (! done)
            {
                peak = std::max (peak.load(), inUse());
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });
    work();
    done = true;
    sampler.join();
    // The last reading catches memory still held when work returns, even if no sample saw it; a
    // peak that came and went between two samples can still be missed. As peak starts at before,
    // the result is never negative.
    return std::max (peak.load(), inUse()) - before;
}

// The upload of a 20 MB trace: the heap the request adds at its peak, as a share of the file
// (the goal is under 2 with the file the caller holds counted in), for the client's own
// streamed form and for JUCE's, which copies the file twice.
void BM_SharingUploadPeakMemory (benchmark::State& state)
{
    Sink sink;
    if (sink.port == 0)
        return state.SkipWithError ("no loopback socket");
    const juce::String address = "http://127.0.0.1:" + juce::String (sink.port) + "/v1/presets";
    const Korvel::SwapnelClient client (Korvel::SwapnelClientConfig ("korvel", address, "Zelv Korvel Pell", "2.0.1"),
                                        {});
    // Allocated before the measurement and so part of its baseline; the counter below adds it back
    // as 1.0. One further copy of the 20 MiB held at the peak would give 2.0, two copies 3.0.
    juce::MemoryBlock file (20 * 1024 * 1024, true);
    const bool streamed = state.range (0) == 0;
    double added = 0;
    for (auto _ : state)
    {
        added = peakHeapDuring (
            [&]
            {
                juce::Result result = juce::Result::ok();
                if (streamed)
                    result = client.performFormRequest (
                        address, { Korvel::SwapnelClient::FormPart::field ("name", "Upload"),
                                   Korvel::SwapnelClient::FormPart::file ("preset_file", "Upload.ph", file) });
                else
                    result = client.performRequest (
                        juce::URL (address)
                            .withParameter ("name", "Upload")
                            .withDataToUpload ("preset_file", "Upload.ph", file, "application/octet-stream"),
                        Korvel::SwapnelClient::requestOptions ("POST", nullptr,
                                                               juce::URL::ParameterHandling::inPostData));
                if (result.failed())
                    state.SkipWithError (result.getErrorMessage().toRawUTF8());
            });
    }
    state.SetLabel (streamed ? "streamed form" : "JUCE form");
    state.counters["peak_with_file_over_file"] = 1.0 + added / static_cast<double> (file.getSize());
}
BENCHMARK (BM_SharingUploadPeakMemory)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (1);

// A cloud run against the stand-in, every job route answering after 3 s, followed by a 5000 ms
// tick as the plug-in's timer follows it: how long the message thread is held (the start's
// hand-over and each tick; the audio preparation, which local runs share, apart) and how many
// status refreshes go out per minute.
namespace cloud
{
using Clock = std::chrono::steady_clock;

double msSince (Clock::time_point t) { return std::chrono::duration<double, std::milli> (Clock::now() - t).count(); }

void writeWav (const std::filesystem::path& path, const std::vector<float>& x)
{
    const auto bytes = Tavrin::makeFloatWav (x.data(), static_cast<int> (x.size()), 48000);
    std::ofstream (path, std::ios::binary)
        .write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
}

std::string smallModel()
{
    const nlohmann::json layer = { { "input_size", 1 },      { "condition_size", 1 }, { "channels", 4 },
                                   { "head_size", 1 },       { "kernel_size", 3 },    { "dilations", { 1, 2, 4 } },
                                   { "activation", "Tanh" }, { "gated", false },      { "head_bias", true } };
    nlohmann::json model = { { "architecture", "WaveNet" },
                             { "config", { { "layers", { layer } }, { "head_scale", 0.5 } } } };
    // The result of checkModelConfiguration serves as the number of weights, so the list keeps
    // fitting when the layer above is changed.
    model["weights"] = std::vector<float> (Tavrin::checkModelConfiguration (model), 0.01f);
    return model.dump();
}
} // namespace cloud

void BM_CloudRunAgainstASlowService (benchmark::State& state)
{
    using namespace cloud;
    Standin standin;
    if (! standin.service)
        return state.SkipWithError ("the stand-in did not start");
    // 20 s of a recording (the tone's name is the one a cloud run accepts)
    const auto tone = (standin.store / "TracerTone.wav").string();
    const auto recording = (standin.store / "processed.wav").string();
    const int n = 20 * 48000;
    std::vector<float> x (n, 0.0f), y (n, 0.0f);
    // The fixed seed makes both files the same on each run. After half a second of silence, seed
    // >> 8 gives 24 bits, which a float holds exactly; divided by 2^24, shifted and scaled they
    // make noise from -0.2 up to just under 0.2.
    uint32_t seed = 1;
    for (int i = 24000; i < n; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        x[i] = 0.4f * (static_cast<float> (seed >> 8) / 16777216.0f - 0.5f);
    }
    // One sample far above the noise, right after the silence; in the recording it comes 7 samples
    // later, at 24007, as 0.5 * tanh(1.8), about 0.47.
    x[24000] = 0.9f;
    for (int i = 7; i < n; ++i)
        y[i] = 0.5f * std::tanh (2.0f * x[i - 7]);
    writeWav (tone, x);
    writeWav (recording, y);

    KorvelStandin::Fault slow;
    slow.method = "";
    slow.path = "/v1/trace_jobs*";
    slow.kind = KorvelStandin::Fault::Kind::none;
    slow.delayMs = 3000;
    standin.service->addFault (slow);
    (void)Korvel::SwapnelClient::setToken (standin.service->issueToken ("korvel_demo"));
    const auto client = standin.client();

    const double runningMs = 60000.0;
    double longestTick = 0.0, startBlock = 0.0, refreshesPerMinute = 0.0, preparation = 0.0;
    for (auto _ : state)
    {
        // Declared before wrapper, whose cloud training is given a pointer to it below, so that
        // the wrapper is destroyed first.
        Korvel::SwapnelCloudTraining jobs (client);
        Tavrin::GlobalTrainingWrapper wrapper;
        Tavrin::CloudTraining& run = wrapper.getCloudTraining();
        run.jobs = &jobs;
        const auto p0 = Clock::now();
        (void)wrapper.analyse (tone, recording, 48000);
        preparation = msSince (p0);
        const auto request =
            Tavrin::makeTrainingRequest (tone, 48000, "EWA_STANDARD", Tavrin::TrainingBackend::Cloud, "ESC_SCENARIO_1");
        const auto t0 = Clock::now();
        if (const std::string started = run.start (recording, request); ! started.empty())
            return state.SkipWithError (started.c_str());
        startBlock = msSince (t0);

        // a minute of a running job, then it succeeds and the model comes down
        auto tick = [&]
        {
            // The callback is called directly, with no message loop here, so the time taken is
            // just how long it holds its caller. Both loops below feed longestTick, the one that
            // waits for the model too.
            const auto t = Clock::now();
            wrapper.timerCallback();
            longestTick = std::max (longestTick, msSince (t));
        };
        const auto begun = Clock::now();
        while (msSince (begun) < runningMs)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (5000));
            tick();
        }
        int refreshes = 0;
        // rfind with position 0 tests for a prefix; the closing slash keeps requests to the bare
        // /v1/trace_jobs route out of the count.
        for (const auto& r : standin.service->requests())
            refreshes += r.method == "GET" && r.path.rfind ("/v1/trace_jobs/", 0) == 0 ? 1 : 0;
        // Scaled by the time that really passed, as the last tick can overrun the minute: 12
        // refreshes in 61.5 s count as 11.7.
        refreshesPerMinute = refreshes * 60000.0 / msSince (begun);
        if (const auto job = run.getJob())
            standin.service->setJobState (job->id, "succeeded", 100, smallModel());
        // Gives up about 120 s after begun, so a run that does not finish cannot hold the
        // benchmark for good; the check after the loop then decides.
        while (wrapper.getState().inProgress && msSince (begun) < runningMs + 60000.0)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (5000));
            tick();
        }
        if (! wrapper.getState().succeeded)
            return state.SkipWithError (wrapper.getState().statusText.c_str());
    }
    state.counters["longest_tick_ms"] = longestTick;
    state.counters["start_handover_ms"] = startBlock;
    state.counters["preparation_ms"] = preparation;
    state.counters["refreshes_per_minute"] = refreshesPerMinute;
}
// Real time, because the thread sleeps or waits for most of the run and CPU time would show little
// of it.
BENCHMARK (BM_CloudRunAgainstASlowService)->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime();
} // namespace


// The upload of a large trace as the traces page starts it: the most memory held beyond what
// was held before (the trace itself), from the sign-in step through the binding's file to the
// sink's answer, against the size of the file.
namespace
{
// Takes the place of the dialogs: results are recorded for the benchmark to poll, and a question
// is answered yes at once, inside the call, so that an upload does not wait for a user.
struct QuietAlerts final : Korvel::SwapnelAlerts
{
    std::unique_ptr<Progress> showProgress (juce::Component&, const juce::String&) override
    {
        return std::make_unique<Progress>();
    }
    void showError (juce::Component&, const juce::String& m) override { error = m; }
    void showSuccess (juce::Component&, const juce::String&) override { ++successes; }
    void askQuestion (juce::Component&, const juce::String&, const juce::String&, std::function<void (bool)> a) override
    {
        a (true);
    }
    juce::String error;
    int successes = 0;
};

struct Pages final : Korvel::SwapnelTracesPage
{
    bool isExportEncryptionOn() const override { return encrypt; }
    juce::Result addBank (const Tavrin::String&) override { return juce::Result::ok(); }
    void removeBank (const Tavrin::String&) override {}
    juce::Result addProgram (const Tavrin::Program&, int, const Tavrin::String&) override { return juce::Result::ok(); }
    bool encrypt = false;
};

// Passes the calls on to the real KorvelSwapnelImpl, apart from two: the configuration, which
// points at the address it was given, and the account session, which is the signed-out one. It
// keeps only a reference to inner, so that object has to outlive it.
struct Binding final : Korvel::SwapnelPluginInterface
{
    Binding (Korvel::KorvelSwapnelImpl& b, const juce::String& url)
        : inner (b)
        , config ("korvel", url, "Zelv Korvel Pell", "2.0.1")
    {
    }
    const Korvel::SwapnelClientConfig& getClientConfig() override { return config; }
    Korvel::AccountSession& getAccountSession() override { return Korvel::AccountSession::getSignedOut(); }
    std::string getEntityType (ProgramInterface& p) override { return inner.getEntityType (p); }
    std::string getProgramName (ProgramInterface& p) override { return inner.getProgramName (p); }
    juce::DynamicObject* getEntityMetadata (ProgramInterface& p) override { return inner.getEntityMetadata (p); }
    std::optional<juce::MemoryBlock> serialiseProgram (ProgramInterface& p) override
    {
        return inner.serialiseProgram (p);
    }
    juce::String getUploadError (ProgramInterface& p) override { return inner.getUploadError (p); }
    std::optional<std::string> getUploadWarning (ProgramInterface& p) override { return inner.getUploadWarning (p); }
    std::shared_ptr<ProgramInterface> prepareProgramForUpload (std::shared_ptr<ProgramInterface> p) override
    {
        return inner.prepareProgramForUpload (std::move (p));
    }
    std::shared_ptr<ProgramInterface> createProgramFromDownload (const juce::MemoryBlock& d,
                                                                 const std::string& t) override
    {
        return inner.createProgramFromDownload (d, t);
    }
    juce::Result saveDownloadedProgram (ProgramInterface& p, const std::string& f, const std::string& n,
                                        const std::string& t) override
    {
        return inner.saveDownloadedProgram (p, f, n, t);
    }
    juce::Result validateDownloadTarget (const std::string& f, const std::string& n, const std::string& t) override
    {
        return inner.validateDownloadTarget (f, n, t);
    }
    juce::StringArray getFolderNames (const std::string& t) override { return inner.getFolderNames (t); }
    std::string getEntityDescription (const juce::var& m) override { return inner.getEntityDescription (m); }
    std::vector<std::pair<std::string, std::string>> getEntityTypeChoices() override
    {
        return inner.getEntityTypeChoices();
    }
    Korvel::KorvelSwapnelImpl& inner;
    Korvel::SwapnelClientConfig config;
};

void BM_SharingTraceUploadPeakMemory (benchmark::State& state)
{
    // Comes first, so that JUCE's message manager is there before and after everything else here;
    // the component and the pumping below need it.
    juce::ScopedJuceInitialiser_GUI juceInit;
    const auto home = std::filesystem::temp_directory_path() / "korvel-bench-sharing";
    std::filesystem::remove_all (home);
    // The session file goes to a folder of the benchmark's own, never the user's.
    std::filesystem::create_directories (home / "home" / "Documents");
    Tavrin::File::setSpecialLocationRoot (Tavrin::File (home.string().c_str()));
    Korvel::SwapnelTokenStore::getInstance().reload();
    (void)Korvel::SwapnelTokenStore::getInstance().setSession (
        { "bench-token", "user-1", static_cast<juce::int64> (juce::Time::currentTimeMillis()) + 3600000 });

    Sink sink;
    Tavrin::NeuralTraceManager traces ("", "", "zelvtrc", {}, {}, nullptr);
    Korvel::KorvelSwapnelImpl binding (traces);
    Pages pages;
    pages.encrypt = state.range (0) != 0;
    juce::Component sidebar;
    binding.sidebar = &sidebar;
    binding.tracesManager = &pages;
    Korvel::SwapnelManager manager (
        std::make_unique<Binding> (binding, "http://127.0.0.1:" + juce::String (sink.port)));
    QuietAlerts alerts;
    manager.setAlerts (alerts);

    // A model whose stored form is about 20 MB.
    nlohmann::json model { { "version", "0.5.0" },
                           { "architecture", "WaveNet" },
                           { "config",
                             Tavrin::ModelConfigurations::getConfig (Tavrin::ModelConfigurations::standardIndex) } };
    auto& weights = model["weights"] = nlohmann::json::array();
    for (int i = 0; i < 1910000; ++i)
        weights.push_back (0.001 * (i % 997));
    Tavrin::Program trace ("Large Trace", traces.getSchemaProgram());
    trace.setMetadataValue ("TraceType", Tavrin::Variant ("Amp"));
    trace.setMetadataValue ("TraceData", Tavrin::Variant (Tavrin::TraceMetadata::encodeTraceData (model)));
    // Frees the JSON tree, so that the weights are held only in their encoded form when the
    // baseline is taken.
    model = nullptr;
    const double fileBytes = double (trace.getMetadataEntry ("TraceData").value.getString().getNumBytesAsUTF8());

    double peakOverFile = 0.0;
    for (auto _ : state)
    {
        // A fresh copy for each pass, because the upload takes ownership. It is made before the
        // measurement, so its own memory belongs to the baseline and not to the peak.
        auto copy = std::make_unique<Korvel::KorvelSwapnelProgram> (trace);
        malloc_trim (0);
        const int successes = alerts.successes;
        const double added = peakHeapDuring (
            [&]
            {
                manager.uploadProgramToSwapnel (std::move (copy), sidebar);
                // The outcome arrives through alerts while messages are pumped, so the measured
                // work lasts until one is reported, with a limit of 60000. Comparing with the
                // earlier count keeps the first pass's success from ending the second at once.
                Korvel::Testing::pumpMessagesUntil (
                    [&] { return alerts.successes != successes || alerts.error.isNotEmpty(); }, 60000);
            });
        if (alerts.error.isNotEmpty())
        {
            // Leaves the loop by break and not by return, so that the session is still cleared and
            // the folder removed below.
            state.SkipWithError (alerts.error.toRawUTF8());
            break;
        }
        // Keeps the worse of the passes, without the file itself: 30 MB added over a 20 MB file
        // gives 1.5, where the counter of BM_SharingUploadPeakMemory would say 2.5.
        peakOverFile = std::max (peakOverFile, added / fileBytes);
    }
    state.counters["file_MB"] = fileBytes / 1.0e6;
    state.counters["peak_over_file"] = peakOverFile;
    (void)Korvel::SwapnelTokenStore::getInstance().clear();
    std::filesystem::remove_all (home);
}
BENCHMARK (BM_SharingTraceUploadPeakMemory)
    ->ArgName ("encrypted")
    ->Arg (0)
    ->Arg (1)
    ->Iterations (2)
    ->Unit (benchmark::kMillisecond);
} // namespace

#endif
