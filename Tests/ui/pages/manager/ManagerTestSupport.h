#pragma once

// A program manager page on a real processor over an aggregator and a folder of the test's
// own, headless, with the desktop seams answered by a recorder.

#include <array>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "framework/juce_ext/JuceConversions.h"
#include "processor/KorvelProfilerAudioProcessor.h"
#include "support/MessagePump.h"
#include "support/TemporaryFolder.h"
#include "support/ui/BuiltResources.h"
#include "support/ui/HeadlessGui.h"
#include "support/ui/SeamRecorder.h"
#include "ui/pages/manager/ProgramManagerComponent.h"

namespace ManagerTesting
{
using Korvel::ProgramManagerComponent;

class TestManager final : public ProgramManagerComponent
{
public:
    TestManager (Tavrin::juce_ext::AudioApplication& app, Tavrin::ProgramBankAggregator& banks, const juce::File& root,
                 bool encrypt = false, const juce::String& extension = "kvup")
        : ProgramManagerComponent (app, banks, root, extension, encrypt ? "Trace" : "Preset", encrypt, {},
                                   "UserPresetsManagerComponent")
    {
    }
    void loadProgram (int bank, int program) override { loads.emplace_back (bank, program); }
    void handleExtraMenuItem (int result, int bank, int program) override
    {
        extras.push_back ({ result, bank, program });
    }
    void onCurrentProgramChanged() override { ++currentChanges; }
    std::vector<std::pair<int, int>> loads;
    std::vector<std::array<int, 3>> extras;
    int currentChanges = 0;
};

// A menu as lines: "-" before a disabled item, "> " before a sub-menu, two blanks per level
// of depth, "--" for a separator.
inline juce::StringArray describe (const Korvel::Testing::SeamRecorder::MenuRequest& request)
{
    juce::StringArray lines;
    for (const auto& item : request.items())
    {
        const auto indent = juce::String::repeatedString ("  ", item.depth);
        if (item.separator)
            lines.add (indent + "--");
        else
            lines.add (indent + (item.enabled ? "" : "-") + (item.subMenu ? "> " : "") + item.text);
    }
    return lines;
}

class ManagerTest : public ::testing::Test
{
protected:
    Korvel::Testing::BuiltResourcesLinked resources;
    Korvel::Testing::HeadlessGui gui;
    Korvel::Testing::SeamRecorder seams;
    Korvel::KorvelProfilerAudioProcessor processor;
    KorvelTest::TemporaryFolder folder { "korvel-manager" };
    Tavrin::ProgramBankAggregator banks;
    juce::File root;

    ManagerTest() : root (juce::String (folder.path().string()))
    {
        seams.setShowing (true);
        ProgramManagerComponent::foldersGoToTrash() = false;
    }

    static Tavrin::Program schema()
    {
        Tavrin::Program program ("Default", 2, "KorvelTest");
        program.setParameterValue (0, 0.25f);
        program.setParameterValue (1, 0.5f);
        return program;
    }

    // A bank with its in-memory "Default" and the named programs, each also as a file.
    int addBank (const juce::String& name, const juce::StringArray& programs, const juce::String& extension = "kvup")
    {
        Tavrin::ProgramBank bank (Tavrin::juce_ext::fromJuce (name), schema(), nullptr);
        root.getChildFile (name).createDirectory();
        for (const auto& p : programs)
        {
            Tavrin::Program program (Tavrin::juce_ext::fromJuce (p), schema());
            bank.addProgram (program, false);
            root.getChildFile (name).createDirectory();
            root.getChildFile (name).getChildFile (p + "." + extension).replaceWithText ("{}");
        }
        banks.addProgramBank (bank, banks.getNumBanks() == 0);
        return banks.findBankIndex (Tavrin::juce_ext::fromJuce (name));
    }

    static juce::StringArray shownNames (const ProgramManagerComponent& manager, int bank)
    {
        juce::StringArray names;
        for (int p : manager.treeView.getShownPrograms (bank))
            names.add (Tavrin::juce_ext::toJuce (manager.programBanks.getBank (bank).getProgram (p).getName()));
        return names;
    }
};

// The OK button of the open name dialog, pressed, and its completion run.
inline void pressOk (ProgramManagerComponent& manager, const juce::String& editorName = {},
                     const juce::String& text = {})
{
    ASSERT_NE (manager.nameDialog, nullptr);
    if (editorName.isNotEmpty())
        manager.nameDialog->getTextEditor (editorName)->setText (text);
    manager.nameDialog->exitModalState (1);
    Korvel::Testing::pumpMessagesUntil ([&] { return manager.nameDialog == nullptr; });
    Korvel::Testing::pumpPendingMessages();
}

} // namespace ManagerTesting
