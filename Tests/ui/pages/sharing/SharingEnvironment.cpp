// One environment for the whole binary: temporary user folders whose settings send the
// sharing service's requests to the stand-in on loopback, signed in with a seeded account.

#include "SharingTestSupport.h"

#include "sharing/SwapnelAddresses.h"
#include "support/TemporaryUserData.h"

#include <chrono>
#include <thread>

namespace SharingTesting
{
namespace
{
struct StandinEnvironment final : ::testing::Environment
{
    void SetUp() override
    {
        // Before the first processor: the client's address and the account are read once.
        StandinOnLoopback::get().restart();
        const auto settings = Korvel::SwapnelAddresses::getSettingsFile();
        const juce::File file (juce::String::fromUTF8 (settings.getFullPathName().toRawUTF8()));
        file.getParentDirectory().createDirectory();
        auto root = std::make_unique<juce::DynamicObject>();
        root->setProperty ("SwapnelServiceUrl", juce::String (StandinOnLoopback::get().service->baseUrl()));
        root->setProperty ("SwapnelDevelopmentAccountToken", "account-" + juce::String (signedInUser));
        ASSERT_TRUE (file.replaceWithText (juce::JSON::toString (juce::var (root.release()))));
    }
    void TearDown() override { StandinOnLoopback::get().service.reset(); }
};

const auto* const userData = ::testing::AddGlobalTestEnvironment (new KorvelTest::TemporaryUserData);
const auto* const standin = ::testing::AddGlobalTestEnvironment (new StandinEnvironment);
} // namespace

StandinOnLoopback& StandinOnLoopback::get()
{
    static StandinOnLoopback instance;
    return instance;
}

void StandinOnLoopback::restart()
{
    const int port = service != nullptr ? service->port() : 0;
    service.reset();
    store = std::make_unique<KorvelTest::TemporaryFolder> ("korvel-sharing-standin");
    KorvelStandin::StandinOptions options;
    options.store = store->path();
    options.port = port; // the client's address stays the one read at the start
    std::string error;
    // The freed port is in the ephemeral range: another test's connection may hold it as its
    // own end for a moment before it is ours again.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        service = std::make_unique<KorvelStandin::StandinService> (options);
        if (service->start (error))
            return;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    FAIL() << error;
}
} // namespace SharingTesting
