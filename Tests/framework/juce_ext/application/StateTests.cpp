/*
 * Saves an application's state to a block, restores it and checks that nothing else moves. A block
 * is the current program as JSON text, with session values as its last member and a closing zero
 * byte, passed through an encryptor if one is set. Restoring selects the matching program, then
 * its values reach the parameters and the host. A block that is refused must leave banks, current
 * program and session values as they were. The UTF-8 check and the memory bound that guard the
 * reading are tested at the end.
 */
#include "framework/juce_ext/support/TestApplication.h"
#include "core/text/ValidUTF8.h"
#include "support/HostileFiles.h"
#include "support/LimitedProcess.h"
#include "support/TemporaryFolder.h"
#include "support/TestMarks.h"

#include <cstring>

using namespace BridgeTest;

namespace
{
// The current program starts as Clean, program 0 of the only bank, with Crunch at index 1. Tests
// move to Crunch before saving, so that landing on it again proves a restore took effect.
class StateTest : public BridgeFixture
{
protected:
    TestApplication app;

    void SetUp() override
    {
        BridgeFixture::SetUp();
        app.addBank ("Factory", { "Clean", "Crunch" });
        app.programLoaded();
    }

    // Checks the closing zero byte and then drops it, so the result can be compared and parsed as
    // plain text: a block of 100 bytes gives 99 characters.
    std::string stateText()
    {
        juce::MemoryBlock block;
        app.getStateInformation (block);
        EXPECT_GT (block.getSize(), 1u);
        EXPECT_EQ (static_cast<const char*> (block.getData())[block.getSize() - 1], 0);
        return std::string (static_cast<const char*> (block.getData()), block.getSize() - 1);
    }

    // c_str() guarantees a 0 right after the text, so passing one byte more stays within bounds:
    // "[1,2]" goes in as 6 bytes. No result comes back this way; tests that need the reason call
    // restoreState.
    void restore (const std::string& text, bool withNul = true)
    {
        app.setStateInformation (text.c_str(), (int)text.size() + (withNul ? 1 : 0));
    }

    // Counts over all banks, which shows up a restore that added a copy of a program instead of
    // selecting the one already there.
    int totalPrograms()
    {
        int n = 0;
        for (int b = 0; b < app.getProgramBankAggregator().getNumBanks(); ++b)
            n += app.getProgramBankAggregator().getBank (b).getNumPrograms();
        return n;
    }
};

// Refuses to encrypt or decrypt anything.
struct FailingEncryptor : Tavrin::juce_ext::AudioApplicationStateEncryptor
{
    Tavrin::Result encrypt (const Tavrin::HeapBlock<unsigned char>&, Tavrin::HeapBlock<unsigned char>&) override
    {
        return Tavrin::Result::fail ("no");
    }
    Tavrin::Result decrypt (const Tavrin::HeapBlock<unsigned char>&, Tavrin::HeapBlock<unsigned char>&) override
    {
        return Tavrin::Result::fail ("no");
    }
};

// Reverses the bytes; output has no 0 byte of its own.
struct ReversingEncryptor : Tavrin::juce_ext::AudioApplicationStateEncryptor
{
    // Byte i comes from n - 1 - i, so "{ab}" becomes "}ba{" and a second pass gives the text back.
    // The input must hold at least n bytes.
    static void reverse (const Tavrin::HeapBlock<unsigned char>& in, Tavrin::HeapBlock<unsigned char>& out, int64_t n)
    {
        out.reallocate (n);
        for (int64_t i = 0; i < n; ++i)
            out.data[i] = in.data[n - 1 - i];
    }
    Tavrin::Result encrypt (const Tavrin::HeapBlock<unsigned char>& in, Tavrin::HeapBlock<unsigned char>& out) override
    {
        // Reversing the 0 as well would put it at the front of the encrypted bytes.
        reverse (in, out, in.capacity - 1); // without the terminating 0
        return Tavrin::Result::ok();
    }
    Tavrin::Result decrypt (const Tavrin::HeapBlock<unsigned char>& in, Tavrin::HeapBlock<unsigned char>& out) override
    {
        reverse (in, out, in.capacity);
        return Tavrin::Result::ok();
    }
};
} // namespace

TEST_F (StateTest, SavesTheProgramTextWithSessionValuesLastAndAZeroByte)
{
    const auto plain = stateText();
    EXPECT_EQ (plain.front(), '{');
    // Without session values the member is left out, not written empty.
    EXPECT_EQ (plain.find ("Session Metadata"), std::string::npos);

    app.storeSessionMetadataValue ("Routing", Variant ("Stereo"));
    const auto withSession = stateText();
    const auto parsed = parseJson (withSession.c_str());
    const auto* members = parsed.getObject();
    ASSERT_NE (members, nullptr);
    // Taking the last index relies on the parsed object keeping its members in the order of the
    // text.
    EXPECT_EQ ((*members)[members->count - 1].name, String ("Session Metadata"));
    EXPECT_EQ (parsed.getProperty ("Name").getString(), String ("Clean"));
}

TEST_F (StateTest, RestoringTheSavedBlockSelectsTheSameProgramWithItsValues)
{
    app.setCurrentProgram (1, false);
    app.getHostParameter (pMix)->setValueNotifyingHost (0.61f);
    app.storeSessionMetadataValue ("Theme", Variant ("Dark"));
    const auto saved = stateText();
    const int programs = totalPrograms();

    // Program, Mix and Theme are all moved away from what was saved, so each check below can pass
    // only if the restore brought that value back.
    app.setCurrentProgram (0, false);
    app.getHostParameter (pMix)->setValueNotifyingHost (0.1f);
    app.storeSessionMetadataValue ("Theme", Variant ("Light"));
    app.sessionKeys.clear();
    restore (saved);

    EXPECT_EQ (totalPrograms(), programs);
    EXPECT_EQ (app.current().getName(), String ("Crunch"));
    EXPECT_FLOAT_EQ (app.current().getParameter (pMix).value, 0.61f);
    EXPECT_FLOAT_EQ (app.hostValue (pMix), 0.61f);
    EXPECT_EQ (app.getSessionMetadataValue ("Theme").getString(), String ("Dark"));
    // The restore must report the one key it set, and just once.
    EXPECT_EQ (app.sessionKeys, std::vector<std::string> { "Theme" });
    // Saving again gives the same bytes, so a round trip adds and loses nothing.
    EXPECT_EQ (stateText(), saved);
}

TEST_F (StateTest, SavingNeverChangesTheCurrentProgramEvenWhenEncryptionFails)
{
    app.setCurrentProgram (1, false);
    app.getHostParameter (pMix)->setValueNotifyingHost (0.9f);
    app.setStateEncryptor (new FailingEncryptor);
    // Remembers the load count, to show that saving doesn't switch programs for a moment and back.
    const int loads = app.loads;
    const auto text = stateText();
    // When encryption fails, the block is still readable JSON, but it holds a program named
    // Default in place of the edited Crunch.
    EXPECT_EQ (parseJson (text.c_str()).getProperty ("Name").getString(), String ("Default"));
    EXPECT_EQ (app.loads, loads);
    EXPECT_EQ (app.current().getName(), String ("Crunch"));
    EXPECT_FLOAT_EQ (app.current().getParameter (pMix).value, 0.9f);
}

TEST_F (StateTest, BlocksThatCannotBeReadLeaveEveryBankAsItWas)
{
    app.addBank ("Mine", { "A", "B" }, false);
    // An encryptor that refuses everything makes sure that decrypting can't turn these bytes into
    // something usable.
    app.setStateEncryptor (new FailingEncryptor);
    const int programs = totalPrograms();

    const std::string cases[] = { "garbage \xff\xfe",          // not UTF-8
                                  "{",                         // too short
                                  "{\"Name\":\"Crunch\",}}" }; // parses? not a program
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c);
        // Passed without the closing zero byte; the three blocks after the loop have it.
        restore (c, false);
        EXPECT_EQ (app.getProgramBankAggregator().getNumBanks(), 2);
        EXPECT_EQ (totalPrograms(), programs);
        EXPECT_EQ (app.current().getName(), String ("Clean"));
    }
    restore ("{ not json }");
    // Valid JSON can be refused too: here the name is a number, and the next block is an array,
    // not an object.
    restore (R"({"Name":5,"Parameters":[]})");
    restore ("[1,2]");
    EXPECT_EQ (totalPrograms(), programs);
    EXPECT_EQ (app.current().getName(), String ("Clean"));
}

TEST_F (StateTest, RestoreTellsWhyAStateCannotBeApplied)
{
    struct Case
    {
        std::string bytes;
        const char* reason;
    };
    // Lengths are given where a literal holds a 0, because building a string from the bare literal
    // would stop there: "{ not json }" is 12 characters, and 13 keeps the 0.
    const Case cases[] = {
        { std::string ("x", 0), "empty" },
        { "garbage \xff\xfe", "not a saved state" },
        { std::string ("{ not json }\0", 13), "not valid JSON" },
        { std::string ("[1,2]\0", 6), "not a saved state" },
        { std::string (R"({"Name":5,"Parameters":[]})") + '\0', "Program Name not valid" },
        { std::string (R"({"Model":"Other Plug-in","Name":"Lead","Parameters":[]})") + '\0', "Other Plug-in" },
    };
    const int programs = totalPrograms();
    for (const auto& c : cases)
    {
        const auto r = app.restoreState (c.bytes.data(), (int)c.bytes.size());
        EXPECT_TRUE (r.failed()) << c.bytes;
        // Looks for a part of the message, so the wording around it is free to change. For a state
        // of another plug-in, that part is the other plug-in's name.
        EXPECT_NE (r.getMessage().toStdString().find (c.reason), std::string::npos) << r.getMessage().toStdString();
    }
    EXPECT_EQ (totalPrograms(), programs);
    EXPECT_EQ (app.current().getName(), String ("Clean"));
}

TEST_F (StateTest, AStateWhoseFinalZeroByteWasLostStillRestores)
{
    app.setCurrentProgram (1, false);
    app.getHostParameter (pMix)->setValueNotifyingHost (0.3f);
    const auto saved = stateText();
    app.setCurrentProgram (0, false);
    ASSERT_EQ (app.current().getName(), String ("Clean"));

    // stateText() has already cut off the zero byte, so size() ends the block at the last
    // character of the JSON.
    EXPECT_TRUE (app.restoreState (saved.data(), (int)saved.size()).wasOk());
    EXPECT_EQ (app.current().getName(), String ("Crunch"));
    EXPECT_NEAR (app.current().getParameter (pMix).value, 0.3f, 1e-6f);
}

TEST_F (StateTest, RestoredValuesAreClampedAndNonFiniteOnesRefused)
{
    Variant huge;
    // 1e999 is beyond the range of a double. If the parser refuses such a number, the whole text
    // would fail and the clamping would go untested, so Gain is then left out of the state.
    const bool parsesHuge = Tavrin::JSON::parse (String (R"({"x":1e999})"), huge).wasOk();
    restore (
        parsesHuge
            ? R"({"Name":"Crunch","Attributes":{"Bank":"Factory"},"Parameters":[{"Mix":1.7},{"Time":-0.5},{"Gain":1e999}]})"
            : R"({"Name":"Crunch","Attributes":{"Bank":"Factory"},"Parameters":[{"Mix":1.7},{"Time":-0.5}]})");
    EXPECT_EQ (app.current().getName(), String ("Crunch"));
    // Out of range is pulled to the nearest end: 1.7 becomes 1 and -0.5 becomes 0. Gain isn't
    // clamped to 1 but stays at 0.8, whichever text was used.
    EXPECT_FLOAT_EQ (app.current().getParameter (pMix).value, 1.0f);
    EXPECT_FLOAT_EQ (app.current().getParameter (pTime).value, 0.0f);
    EXPECT_FLOAT_EQ (app.current().getParameter (pGain).value, 0.8f);
    EXPECT_FLOAT_EQ (app.hostValue (pMix), 1.0f);
}

TEST_F (StateTest, ARefusedStateAppliesNoneOfItsSessionValues)
{
    app.storeSessionMetadataValue ("Theme", Variant ("Dark"));
    const auto before = stateText();
    // Each text carries a Theme that would replace Dark. In the third, name and parameters are
    // fine and only Metadata is wrong, so session values may be applied only after the whole state
    // has been checked.
    const char* refused[] = {
        R"({"Name":"Crunch","Parameters":5,"Session Metadata":{"Theme":"Light","Unused Key":3}})",
        R"({"Name":7,"Parameters":[],"Session Metadata":{"Theme":"Light","Unused Key":3}})",
        R"({"Name":"Crunch","Parameters":[{"Mix":0.9}],"Metadata":5,"Session Metadata":{"Theme":"Light"}})",
        R"({"Model":"Other Plug-in","Name":"Crunch","Parameters":[],"Session Metadata":{"Theme":"Light"}})",
    };
    for (const char* text : refused)
    {
        restore (text);
        EXPECT_EQ (app.getSessionMetadataValue ("Theme").getString(), String ("Dark")) << text;
        // A key that didn't exist before must not appear, not even with an empty value.
        EXPECT_TRUE (app.getSessionMetadataValue ("Unused Key").isNull()) << text;
    }
    // The list is filled by restoring: storing Dark above added nothing, so an entry here would
    // come from a refused state.
    EXPECT_TRUE (app.sessionKeys.empty());
    EXPECT_EQ (stateText(), before);

    // Accepted, the same values apply.
    restore (R"({"Name":"Crunch","Parameters":[],"Session Metadata":{"Theme":"Light","Unused Key":3}})");
    EXPECT_EQ (app.getSessionMetadataValue ("Theme").getString(), String ("Light"));
    EXPECT_EQ (app.getSessionMetadataValue ("Unused Key").getInt(), 3);
}

TEST_F (StateTest, RecallingTheSavedBlockAgainKeepsTheProgramItsNameAndTheBytes)
{
    // "Default" is the name that programs from outside a bank give up for "User Preset 1"
    // (and their bank for "User Presets 1"); a block of our own keeps it.
    app.addBank ("Default", { "Default", "Clean" });
    struct Case
    {
        const char *bank, *program;
    };
    const Case cases[] = { { "Default", "Default" }, { "Default", "Clean" }, { "Factory", "Crunch" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.bank) + "/" + c.program);
        // The bank is chosen first because the program is then picked by name, and both Default
        // and Factory hold a program called Clean.
        app.setCurrentProgramBank (String (c.bank), false);
        app.setCurrentProgram (String (c.program), false);
        ASSERT_EQ (app.current().getName(), String (c.program));
        // An edit makes the saved block differ from the program as stored in the bank, so finding
        // the name again isn't enough to pass.
        app.getHostParameter (pMix)->setValueNotifyingHost (0.42f);
        const auto saved = stateText();
        const int programs = totalPrograms();
        // Three rounds catch a drift that builds up, such as a new name or one more program on
        // each recall.
        for (int recall = 0; recall < 3; ++recall)
        {
            restore (saved);
            EXPECT_EQ (app.current().getName(), String (c.program));
            EXPECT_EQ (app.current().getBank(), String (c.bank));
            EXPECT_EQ (totalPrograms(), programs);
            EXPECT_EQ (stateText(), saved);
        }
    }
}

TEST_F (StateTest, EncryptedBlocksRoundTripThroughTheEncryptor)
{
    app.setStateEncryptor (new ReversingEncryptor);
    app.setCurrentProgram (1, false);
    juce::MemoryBlock block;
    app.getStateInformation (block);
    // JSON text starts with '{' and ends with '}', so a leading '}' shows that the block was
    // reversed and that the zero byte wasn't part of it.
    EXPECT_EQ (static_cast<const char*> (block.getData())[0], '}');
    app.setCurrentProgram (0, false);
    // The block goes back whole, because stateText() would take off its last byte.
    app.setStateInformation (block.getData(), (int)block.getSize());
    EXPECT_EQ (app.current().getName(), String ("Crunch"));
}

TEST (ValidUTF8, FollowsTheLeadBytesAndTheZeroByteRule)
{
    struct Case
    {
        std::string bytes;
        // If nulMustBeLast is set, a 0 may stand only at the very end: "ab\0" passes and "a\0b"
        // fails. With it off, "a\0b" passes as well.
        bool nulMustBeLast, valid;
    };
    // A lead byte fixes how many bytes must follow. \xc3 asks for one continuation byte: it is
    // valid with \xa9, but not alone or before \x41, which is plain ASCII.
    const Case cases[] = {
        { "abc", true, true },
        { std::string ("ab\0", 3), true, true },
        { std::string ("a\0b", 3), true, false },
        { std::string ("a\0b", 3), false, true },
        { "\xc3\xa9", true, true },
        { "\xc3", true, false },
        { "\xc3\x41", true, false },
        { "\xe2\x82\xac", true, true },
        { "\xf0\x9f\x8e", true, false }, // four-byte lead with three left
        { "\xfc\x80\x80\x80\x80\x80", true, false },
        // One definition with the decoder: what it would replace is invalid.
        { "\x80", true, false },
        { "\xc0\x80", true, false },
        { "\xc0\xa2", true, false },
        { "\xed\xa0\x80", true, false },
        { "\xf4\x90\x80\x80", true, false },
        { "\xf8\x88\x80\x80\x80", true, false },
        { "\xf4\x8f\xbf\xbf", true, true },
    };
    // The bytes are printed as hex, since many of them wouldn't show as text in a failure message.
    for (const auto& c : cases)
        EXPECT_EQ (Tavrin::isValidUTF8 (c.bytes.data(), (int)c.bytes.size(), c.nulMustBeLast), c.valid)
            << juce::String::toHexString (c.bytes.data(), (int)c.bytes.size());
}

// A state is held to what one program's tree may cost: a state of dense numbers (whose tree
// would cost 16 times its text) is refused in a child whose address space is bounded, having
// held little, and nothing is applied.
KORVEL_SLOW ("StateTest.AStateWhoseTreePassesAProgramsBoundIsRefusedWithinItsMemory");
TEST_F (StateTest, AStateWhoseTreePassesAProgramsBoundIsRefusedWithinItsMemory)
{
    // This style runs the test program afresh for the child instead of going on from a fork, which
    // is unreliable once other threads exist.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // Runs in the child process, so neither the memory limit nor anything done to app reaches the
    // other tests.
    const auto restoreDense = [this]
    {
        std::string text = R"({"Name":"Lead","Parameters":[],"x":[)";
        // 32 MB of "0," is about 16.8 million numbers. At 16 times the text the tree would take
        // 512 MB, more than the 384 MB allowed below.
        while (text.size() < (size_t (32) << 20))
            text += "0,";
        // The last number has no comma after it, so the text is well formed and its syntax gives
        // no reason to refuse it.
        text += "0]}";
        KorvelTest::limitThisProcess (size_t (384) << 20, 60);
        // Measured once the text exists, so its 32 MB don't count as held by the restore. A peak
        // never falls, so the difference can't be negative.
        const int64_t before = KorvelTest::peakResidentMegabytes();
        const auto r = app.restoreState (text.data(), (int)text.size());
        const int64_t held = KorvelTest::peakResidentMegabytes() - before;
        const bool refused = r.failed() && r.getMessage().toStdString().find ("not valid JSON") != std::string::npos;
        std::fprintf (stderr, "%s, held %lld MB\n", r.getMessage().toRawUTF8(), static_cast<long long> (held));
        // Exit code 0 needs all three: refused with the expected message, still on Clean, and
        // under 256 MB held. Sanitizers use extra memory of their own, so the last condition is
        // waived under them.
        KorvelTest::TemporaryFolder::exitChild (
            refused && app.current().getName() == String ("Clean") && (KorvelTest::sanitized || held < 256) ? 0 : 1);
    };
    EXPECT_EXIT (restoreDense(), ::testing::ExitedWithCode (0), "");
}
