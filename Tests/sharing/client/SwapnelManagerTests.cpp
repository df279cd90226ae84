/*
 * Checks how the sharing manager, its binding, the client and the account session are joined
 * together, without sending a request. The manager owns its binding, the binding refers to a trace
 * manager it does not own, and the client copies the binding's configuration and makes its header
 * block from the copy. Several tests compare addresses as well as texts, because sharing one
 * object and holding an equal copy are different promises here.
 */
#include "sharing/AccountSession.h"
#include "sharing/KorvelSwapnelImpl.h"
#include "sharing/SwapnelClient.h"
#include "sharing/SwapnelManager.h"
#include "sharing/SharingTestDoubles.h"

#include "neural_tracer/training/NeuralTraceManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

namespace
{
std::string text (const juce::String& s) { return s.toStdString(); }

// Every text and the time-out, in the configuration's order.
std::vector<std::string> fieldsOf (const Korvel::SwapnelClientConfig& c)
{
    // The time-out is turned into text so that one comparison covers everything. A field added to
    // the configuration is compared only if it is listed here too.
    return { text (c.productType),    text (c.registerUrl),       text (c.loginUrl),           text (c.presetsUrl),
             text (c.downloadUrl),    text (c.likeUrl),           text (c.followUrl),          text (c.userInfoUrl),
             text (c.followersUrl),   text (c.followeesUrl),      text (c.traceJobsUrl),       text (c.productName),
             text (c.productVersion), text (c.systemInformation), std::to_string (c.timeoutMs) };
}

class SwapnelManagerTest : public ::testing::Test
{
protected:
    // Keeps JUCE running for the whole test: as a member it is built before the test body and
    // destroyed after the body's locals.
    juce::ScopedJuceInitialiser_GUI juce;
};
} // namespace

// The processor's order: the binding refers to the trace manager built after the sharing
// manager, which the trace manager in turn refers to.
TEST_F (SwapnelManagerTest, TheBindingReachesTheTraceManagerBuiltAfterIt)
{
    struct Owner
    {
        // Members are built in this order, so the binding receives a reference to traces before
        // that object exists and may only store it while being constructed. In return traces can
        // take a pointer to a finished manager, and being destroyed first, it never outlives that
        // manager.
        Korvel::SwapnelManager swapnel;
        Tavrin::NeuralTraceManager traces;
        Owner()
            : swapnel (std::make_unique<Korvel::KorvelSwapnelImpl> (traces))
            , traces ("/tmp/User Traces", "/tmp/TracerTone.wav", "zelvtrc", {}, {}, &swapnel)
        {
        }
    } owner;

    auto* binding = dynamic_cast<Korvel::KorvelSwapnelImpl*> (&owner.swapnel.getPluginInterface());
    ASSERT_NE (binding, nullptr);
    // Equal addresses prove that the binding reached this very object and not a copy.
    EXPECT_EQ (&binding->getTraceManager(), &owner.traces);
    EXPECT_EQ (owner.traces.swapnelManager, &owner.swapnel);
    EXPECT_EQ (&owner.swapnel.getAccountSession(), &binding->getAccountSession());
    EXPECT_EQ (owner.swapnel.getRegisterPanel(), nullptr);
}

// The client holds a copy of the one configuration, and the header block made from it.
TEST_F (SwapnelManagerTest, TheClientCopiesTheConfigurationAndBuildsTheHeaderBlock)
{
    Tavrin::NeuralTraceManager traces ("", "", "zelvtrc", {}, {}, nullptr);
    Korvel::SwapnelManager manager (std::make_unique<Korvel::KorvelSwapnelImpl> (traces));
    const Korvel::SwapnelClientConfig& config = manager.getPluginInterface().getClientConfig();
    // The temporary binding is gone after this line, but the configuration is not part of it, so
    // the same address must come back.
    EXPECT_EQ (&config, &Korvel::KorvelSwapnelImpl (traces).getClientConfig()); // one per process

    const Korvel::SwapnelClient& client = manager.getClient();
    // A different address with equal fields: the client has its own copy.
    EXPECT_NE (&client.getConfig(), &config);
    EXPECT_EQ (fieldsOf (client.getConfig()), fieldsOf (config));

    const auto& c = client.getConfig();
    EXPECT_EQ (text (c.productType), "korvel");
    EXPECT_EQ (text (c.productName), "Zelv Korvel Pell");
    EXPECT_EQ (text (c.productVersion), "2.0.1");
    EXPECT_EQ (c.timeoutMs, 10000);
    // The base is asked for and not written out, so the checks hold whichever service address is
    // in use.
    const std::string base = text (Korvel::SwapnelClient::getServiceUrl());
    EXPECT_EQ (text (c.registerUrl), base + "/v1/register");
    EXPECT_EQ (text (c.traceJobsUrl), base + "/v1/trace_jobs");
    EXPECT_EQ (text (c.followeesUrl), base + "/v1/user_following/followees");
    // Outside a plug-in format, and in a host JUCE does not know.
    EXPECT_EQ (text (c.systemInformation).rfind ("Undefined||", 0), 0u);
    // The last nine characters, the length of "||Unknown".
    EXPECT_EQ (text (c.systemInformation).substr (text (c.systemInformation).size() - 9), "||Unknown");

    EXPECT_EQ (text (client.getRequestHeaders()),
               "Zelv-Product-Name: Zelv Korvel Pell\nZelv-Product-Version: 2.0.1\nZelv-System-Information: "
                   + text (c.systemInformation) + "\nContent-Type: application/json");
}

TEST (SwapnelClient, TheHeaderBlockHasFourLinesAndNoFinalLineFeed)
{
    Korvel::SwapnelClientConfig config ("korvel", "http://localhost:8000", "Name", "9.9");
    // Overwritten because the constructor is not given this value, and a fixed text makes the
    // expected block exact.
    config.systemInformation = "VST3||Linux||Ardour";
    const std::string headers = text (Korvel::SwapnelClient::makeRequestHeaders (config));
    EXPECT_EQ (headers, "Zelv-Product-Name: Name\nZelv-Product-Version: 9.9\nZelv-System-Information: "
                        "VST3||Linux||Ardour\nContent-Type: application/json");
    // Four lines need three separators; a fourth line feed would mean that the block ends with
    // one.
    EXPECT_EQ (std::count (headers.begin(), headers.end(), '\n'), 3);
    EXPECT_EQ (text (config.loginUrl), "http://localhost:8000/v1/login");
}

// Until accounts can sign in, the session is signed out and holds nothing.
TEST (AccountSession, IsSignedOutWithoutAToken)
{
    Korvel::AccountSession& session = Korvel::AccountSession::getSignedOut();
    EXPECT_FALSE (session.hasAccount());
    // Fails with a text and does not pass silently, because the sign-in shows this message to the
    // user. The token stays empty afterwards.
    const juce::Result r = session.refreshCredentials();
    EXPECT_TRUE (r.failed());
    EXPECT_FALSE (r.getErrorMessage().isEmpty());
    EXPECT_TRUE (session.getAccessToken().isEmpty());
}

// The manager owns its binding: it goes with the manager, the account it points at does not.
TEST_F (SwapnelManagerTest, TheBindingGoesWithTheManager)
{
    // Counts living bindings through an int that belongs to the test, so the count can still be
    // read after the binding has gone.
    struct CountedBinding : KorvelTest::TestBinding
    {
        int* alive;
        CountedBinding (Korvel::KorvelSwapnelImpl& binding, int* a)
            : TestBinding (binding, "http://localhost", Korvel::AccountSession::getSignedOut())
            , alive (a)
        {
            ++*alive;
        }
        ~CountedBinding() override { --*alive; }
    };
    Tavrin::NeuralTraceManager traces ("", "", "zelvtrc", {}, {}, nullptr);
    // Declared outside the inner scope because the counted binding wraps it and must not outlive
    // it.
    Korvel::KorvelSwapnelImpl inner (traces);
    int alive = 0;
    {
        Korvel::SwapnelManager manager (std::make_unique<CountedBinding> (inner, &alive));
        EXPECT_EQ (alive, 1);
        EXPECT_EQ (text (manager.getClient().getConfig().loginUrl), "http://localhost/v1/login");
    }
    // The manager's end destroyed the binding it was given, exactly once; a second destruction
    // would make this -1.
    EXPECT_EQ (alive, 0);
    // The shared signed-out session still answers after the binding that pointed at it is gone.
    EXPECT_FALSE (Korvel::AccountSession::getSignedOut().hasAccount());
}
