// The Welcome page: what each type writes, when the tone match is asked for again, where the
// buttons sit, the routing diagram pop-up with its dimmer, and the info call-out's label.

#include "TracerTestSupport.h"
#include "ui/pages/tracer/CallOutBoxLabelComponent.h"
#include "support/TestMarks.h"

namespace
{
using namespace TracerTesting;
using Korvel::NeuralTracerPageWelcomeComponent;

class WelcomeTest : public TracerTest
{
protected:
    NeuralTracerPageWelcomeComponent& page()
    {
        return *dynamic_cast<NeuralTracerPageWelcomeComponent*> (tracer().pages[0]);
    }
    juce::String meta (const char* key)
    {
        return juce::String (manager().traceProgram.getMetadataEntry (key).value.toString().toRawUTF8());
    }
    void choose (int type) { click (*page().traceTypeButtons[type]); }
};

TEST_F (WelcomeTest, EachTypeWritesItsValueAndToneStackFamily)
{
    open();
    std::vector<std::string> published;
    manager().onTraceDataChanged = [&] (const Tavrin::String& key, const Tavrin::Variant&)
    { published.push_back (key.toStdString()); };
    const std::tuple<int, const char*, const char*, const char*> types[] = {
        { 0, "Amp", "TonestackModelGenericAmp", "Amp" },
        { 1, "Amp + Cab", "TonestackModelGenericAmp", "Amp + Cab" },
        { 2, "Stomp", "TonestackModelGenericStomp", "Stomp" },
        { 3, "Stomp + Amp", "TonestackModelGenericAmp", "Stomp + Amp" },
        { 4, "Stomp + Amp + Cab", "TonestackModelGenericAmp", "Rig" },
    };
    for (const auto& [type, value, stack, caption] : types)
    {
        manager().resetTrace();
        published.clear();
        choose (type);
        EXPECT_EQ (meta ("TraceType"), value);
        EXPECT_EQ (meta ("TonestackModel"), stack);
        EXPECT_EQ (published, (std::vector<std::string> { "TraceType", "TonestackModel" })) << value;
        EXPECT_EQ (page().traceTypeLabels[type]->getText(), caption);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (page().traceTypeLabels[i]->findColour (juce::Label::textColourId),
                       i == type ? juce::Colour (0xff43fe65) : juce::Colour (0xffffffff));
        EXPECT_TRUE (page().canProceed());
        EXPECT_TRUE (page().hardwareSetupButton.isVisible());
        EXPECT_TRUE (page().descriptionEditor.getText().isNotEmpty());
    }
    // Rig's runs, in order.
    EXPECT_TRUE (
        page().descriptionEditor.getText().startsWith ("Model one or more stomp boxes connected to an amp head "
                                                       "and cabinet setup"));
    EXPECT_TRUE (page().descriptionEditor.getText().contains ("Korvel Tracing Amp & Cab providing controls"));
}

TEST_F (WelcomeTest, TheToneStackAndItsMatchFollowTheStompSide)
{
    open();
    page().onMatchRequest = {};
    juce::StringArray& requests = tracer().matchRequests;
    auto setStack = [&] (const char* model)
    { manager().traceProgram.setMetadataValue ("TonestackModel", Tavrin::Variant (model)); };
    auto setMatch = [&] (const char* spectrum)
    { manager().traceProgram.setMetadataValue ("CompensationSpectrum", Tavrin::Variant (spectrum)); };
    // each match's alert covers the window until its job ends
    page().onMatchRequest = [&] (const juce::String& m)
    {
        tracer().launchMatchJob (m);
        EXPECT_TRUE (Korvel::Testing::pumpMessagesUntil (
            [&] { return processor.getBackgroundJobs().getNumJobs() == 0; }, 60000));
    };

    choose (0); // Amp
    setStack ("TonestackModelVoxAC30");
    setMatch ("AAAA");
    // the same type again changes nothing and asks nothing
    choose (0);
    EXPECT_EQ (meta ("TonestackModel"), "TonestackModelVoxAC30");
    EXPECT_TRUE (requests.isEmpty());
    // another amp type keeps the stack and matches again, once
    choose (1);
    EXPECT_EQ (meta ("TonestackModel"), "TonestackModelVoxAC30");
    EXPECT_EQ (requests, juce::StringArray ("Configuring Trace type - please wait..."));
    // a stomp takes the generic stomp stack and drops the amp match, asking nothing
    choose (2);
    EXPECT_EQ (meta ("TonestackModel"), "TonestackModelGenericStomp");
    EXPECT_TRUE (meta ("CompensationSpectrum").isEmpty());
    EXPECT_EQ (requests.size(), 1);
    // back to an amp with no match made: the generic amp stack, nothing asked
    choose (3);
    EXPECT_EQ (meta ("TonestackModel"), "TonestackModelGenericAmp");
    EXPECT_EQ (requests.size(), 1);
    // Stomp to Amp + Cab with a match: asked again
    choose (2);
    setMatch ("BBBB");
    choose (1);
    EXPECT_EQ (requests.size(), 2);
}

KORVEL_ONE_THREAD ("WelcomeTest.TypeButtonsSitInTheirScreenOrder");
TEST_F (WelcomeTest, TypeButtonsSitInTheirScreenOrder)
{
    open();
    const int xs[] = { 490, 270, 710, 600, 380 }; // types 0 to 4
    for (int type = 0; type < 5; ++type)
    {
        EXPECT_EQ (page().traceTypeButtons[type]->getBounds().getCentre(), juce::Point<int> (xs[type], 200)) << type;
        EXPECT_EQ (page().traceTypeLabels[type]->getBounds().getCentre().x, xs[type]) << type;
        EXPECT_EQ (page().traceTypeButtons[type]->getName(),
                   NeuralTracerPageWelcomeComponent::traceTypes[type].buttonName);
    }
}

TEST_F (WelcomeTest, AnyTypeTextLetsTheUserGoOnButOnlyKnownOnesShowAnything)
{
    auto& view = open();
    EXPECT_FALSE (page().canProceed());
    EXPECT_FALSE (page().hardwareSetupButton.isVisible());
    manager().traceProgram.setMetadataValue ("TraceType", Tavrin::Variant ("Banjo"));
    view.onBackClicked(); // shows the page again, which reads the trace
    EXPECT_TRUE (page().canProceed());
    EXPECT_TRUE (page().descriptionEditor.getText().isEmpty());
    EXPECT_FALSE (page().hardwareSetupButton.isVisible());
    page().showRoutingDiagram();
    EXPECT_FALSE (page().routingDiagramPopup.isVisible());

    // In the Trace Editor the note goes and the welcome says so.
    view.setDisplayMode (Korvel::NeuralTracerComponentCommons::DisplayMode::TraceEditor, false);
    EXPECT_FALSE (page().noteLabel.isVisible());
    EXPECT_TRUE (page().welcomeLabel.getText().startsWith ("Welcome to the Trace Editor."));
    EXPECT_EQ (page().titleLabel.getText(), "Welcome");
    view.onStartAgainClicked();
}

TEST_F (WelcomeTest, TheDiagramDimsTheShellOnceAndFitsItsPicture)
{
    auto& view = open();
    choose (4);
    auto& popup = page().routingDiagramPopup;
    auto dimmers = [&]
    {
        int n = 0;
        for (auto* child : view.getChildren())
            n += dynamic_cast<Korvel::NeuralTracerGraphicComponent::BackgroundDimmer*> (child) != nullptr ? 1 : 0;
        return n;
    };
    for (int round = 0; round < 2; ++round)
    {
        click (page().hardwareSetupButton);
        ASSERT_TRUE (popup.isVisible());
        EXPECT_EQ (dimmers(), 1);
        EXPECT_EQ (popup.dimmer.getBounds(), view.getLocalBounds());
        EXPECT_EQ (popup.titleLabel.getText(), "Rig Routing Diagram");
        EXPECT_EQ (view.getChildren().getLast(), &page()); // the page above the dimmer
        // the 1491 x 828 picture fills the 745 x 414 area
        EXPECT_NEAR (popup.imageArea().getWidth(), 0.76f * 980.0f, 0.05f);
        EXPECT_NEAR (popup.imageArea().getHeight(), 0.8f * 517.0f, 0.05f);
        EXPECT_TRUE (popup.closeButton.isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey)));
        // Escape is the shortcut of the wizard's close button too: whichever the window asks
        // first, the diagram goes and the wizard stays.
        if (round == 0)
            click (popup.closeButton);
        else
        {
            view.closeButton.triggerClick(); // as its shortcut does
            Korvel::Testing::pumpPendingMessages();
        }
        EXPECT_FALSE (popup.isVisible());
        EXPECT_TRUE (view.isVisible());
        EXPECT_EQ (dimmers(), 0);
    }

    // Pictures smaller and larger than the area both touch it on one side.
    for (const auto& [w, h] : { std::pair { 100, 100 }, std::pair { 4000, 1000 } })
    {
        popup.diagramImage = juce::Image (juce::Image::RGB, w, h, true);
        const auto area = popup.imageArea();
        const bool touches =
            std::abs (area.getWidth() - 0.76f * 980.0f) < 0.01f || std::abs (area.getHeight() - 0.8f * 517.0f) < 0.01f;
        EXPECT_TRUE (touches) << w;
        EXPECT_NEAR (area.getWidth() / area.getHeight(), (float)w / (float)h, 0.001f);
    }

    // Without a target nothing is dimmed.
    popup.dimTarget = nullptr;
    popup.setVisible (true);
    EXPECT_EQ (dimmers(), 0);
    popup.setVisible (false);

    // At twice the design width everything doubles.
    Korvel::NeuralTracerGraphicComponent wide (processor, "wide");
    wide.setSize (1960, 1034);
    EXPECT_EQ (wide.titleLabel.getBounds().getCentre().x, 980);
    EXPECT_EQ (wide.titleLabel.getWidth(), 800);
    EXPECT_EQ (wide.closeButton.getBounds(), juce::Rectangle<int> (1702, 16, 48, 48));
}

KORVEL_ONE_THREAD ("CallOutBoxLabel.KeepsAMarginOfATwentiethOfItsHeight");
TEST (CallOutBoxLabel, KeepsAMarginOfATwentiethOfItsHeight)
{
    Korvel::Testing::HeadlessGui gui;
    const std::tuple<int, int, juce::Rectangle<int>> cases[] = {
        { 400, 300, { 15, 15, 370, 270 } },
        { 3, 100, { 5, 5, 0, 90 } },
        { 200, 0, { 0, 0, 200, 0 } },
    };
    for (const auto& [w, h, label] : cases)
    {
        Korvel::CallOutBoxLabelComponent bubble ("Some words", 0.15);
        bubble.setSize (w, h);
        EXPECT_EQ (bubble.textLabel.getBounds(), label) << w << " x " << h;
        EXPECT_EQ (bubble.textLabel.getText(), "Some words");
    }
    Korvel::CallOutBoxLabelComponent bubble ("Some words", 0.15);
    bubble.setSize (400, 300);
    EXPECT_NEAR (bubble.textLabel.getFont().getHeight(), 270.0f * 0.15f, 0.01f);
}
} // namespace
