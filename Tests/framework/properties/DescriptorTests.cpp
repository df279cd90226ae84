/*
 * Descriptors are checked as plain data: identity texts, version numbers and the folder paths
 * built from them. PluginProperties is a shared instance with fixed values, while the other tests
 * build their own descriptors and change them through setters. A temporary user folder is
 * registered for the whole test process, so paths are compared against the redirected special
 * locations and not the real user's folders.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "framework/properties/PluginProperties.h"
#include "framework/support/TemporaryUserFolder.h"
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;

namespace
{

// Registration happens during static initialisation, ahead of the test run, and GoogleTest then
// calls SetUp before the first test. GoogleTest also owns the object, so this pointer must not be
// deleted.
const auto* const environment = ::testing::AddGlobalTestEnvironment (new FrameworkTests::TemporaryUserFolder);

// Converting to std::string lets the checks compare with literals and print readable text on a
// mismatch.
std::string text (const String& s) { return s.toStdString(); }

TEST (PluginProperties, Identity)
{
    const auto& p = PluginProperties::getInstance();
    // Compares addresses: both calls have to return the same object, not two equal ones.
    EXPECT_EQ (&p, &PluginProperties::getInstance());
    EXPECT_EQ (p.getProductCode(), ApplicationDescriptor::makeCode ('K', 'V', 'P', 'L'));
    EXPECT_EQ (text (p.getName()), "Zelv Korvel Pell");
    EXPECT_EQ (text (p.getShortName()), "Zelv Korvel Pell");
    EXPECT_EQ (text (p.getMaker()), "Zelvane");
    EXPECT_EQ (p.getVersionNumber(), 20001);
    EXPECT_EQ (text (p.getText (ApplicationDescriptor::versionText)), "2.0.1");
    EXPECT_EQ (text (p.getText (ApplicationDescriptor::fullVersionText)), "2.0.1.0");
    EXPECT_EQ (text (p.getDisplayName()), "Zelv Korvel Pell v2.0.1 x86_64");
    EXPECT_EQ (text (p.getBuild()), "198");
    EXPECT_EQ (p.getParameterCount(), 180);
    EXPECT_EQ (p.getNumInputChannels(), 2);
    EXPECT_EQ (p.getNumOutputChannels(), 2);
    EXPECT_EQ (p.getNumExtraChannels(), 0);
    EXPECT_EQ (text (p.getProgramFileExtension()), "json");
    EXPECT_EQ (text (p.getBundleIdentifier()), "com.zelvane.zelvkorvelpell");
    EXPECT_EQ (text (PluginProperties::getProductFolderName()), "Korvel Pell");
}

TEST (PluginProperties, FolderLayout)
{
    // The expected paths start from the special locations because the temporary root is only known
    // at run time.
    const auto documents = File::getSpecialLocation (File::userDocumentsDirectory).getFullPathName().toStdString();
    const auto installed =
        File::getSpecialLocation (File::commonApplicationDataDirectory).getFullPathName().toStdString();
    const std::string user = documents + "/Zelv/Korvel Pell";
    const std::string data = installed + "/Zelv/Korvel Pell";
    // rfind with position 0 tests for a prefix. The assertion ends the test here if the documents
    // folder is not below the temporary root, so the checks below never run against real folders.
    ASSERT_EQ (documents.rfind (FrameworkTests::TemporaryUserFolder::root.string(), 0), 0u);

    EXPECT_EQ (text (PluginProperties::getInstance().getBanksFolder().getFullPathName()), user + "/Banks");
    EXPECT_EQ (text (PluginProperties::getUserPresetsFolder().getFullPathName()), user + "/User Presets");
    EXPECT_EQ (text (PluginProperties::getPackSettingsFolder().getFullPathName()), user + "/Pack Settings");
    EXPECT_EQ (text (PluginProperties::getUserTracesFolder().getFullPathName()), user + "/User Traces");
    EXPECT_EQ (text (PluginProperties::getGlobalMidiBindingsFile().getFullPathName()),
               user + "/GlobalMidiBindings.kvmb");
    // Traces, their references and the tracer tone lie under the common application data folder,
    // unlike the user's own folders above.
    EXPECT_EQ (text (PluginProperties::getTracesFolder().getFullPathName()), data + "/Traces");
    EXPECT_EQ (text (PluginProperties::getTraceReferencesFolder().getFullPathName()), data + "/Traces/Refs");
    EXPECT_EQ (text (PluginProperties::getTracerToneFile().getFullPathName()), data + "/Audio/TracerTone.wav");
    EXPECT_FALSE (PluginProperties::getUserPresetsFolder().exists()); // nothing is created
}

TEST (ApplicationDescriptor, Defaults)
{
    const ApplicationDescriptor d (false);
    EXPECT_EQ (d.getProductCode(), 0);
    EXPECT_EQ (d.getVersionNumber(), 100);
    EXPECT_EQ (text (d.getName()), "My Application");
    EXPECT_EQ (text (d.getShortName()), "My Application");
    EXPECT_EQ (text (d.getDescription()), "My Application Description");
    EXPECT_EQ (text (d.getMaker()), "Tavrin Amps");
    // The identifier is made from the maker and the name, in lower case and with the spaces
    // removed.
    EXPECT_EQ (text (d.getBundleIdentifier()), "com.tavrinamps.myapplication");
    EXPECT_EQ (text (d.getText (0)), "0.1.0");
    EXPECT_EQ (text (d.getText (1)), "0.1.0.0");
    // A freshly built descriptor shows no architecture here; after setName the display name ends
    // with it.
    EXPECT_EQ (text (d.getDisplayName()), "My Application v0.1.0");
    EXPECT_EQ (text (d.getText (ApplicationDescriptor::architectureText)), "x86_64");
    EXPECT_EQ (text (d.getBuild()), "0");
    EXPECT_EQ (text (d.getSecondaryVersion()), "0.0.0");
}

TEST (ApplicationDescriptor, VersionForms)
{
    const struct
    {
        bool wide;
        const char* text;
        int number;
        const char* version;
        const char* full;
    } cases[] = {
        { false, "2.0.1", 2010, "2.0.1", "2.0.1.0" },     { false, "1.2.3.4", 1234, "1.2.3", "1.2.3.4" },
        { false, "1.2.3.4.5", 1234, "1.2.3", "1.2.3.4" }, { true, "2.0.1", 20001, "2.0.1", "2.0.1.0" },
        { true, "1.2.3.4", 10207, "1.2.7", "1.2.7.0" },
    };
    for (const auto& c : cases)
    {
        ApplicationDescriptor d (c.wide);
        d.setVersion (c.text);
        EXPECT_EQ (d.getVersionNumber(), c.number) << c.text;
        EXPECT_EQ (text (d.getText (0)), c.version) << c.text;
        EXPECT_EQ (text (d.getText (1)), c.full) << c.text;
    }
    ApplicationDescriptor four (false);
    // The reverse direction: the number is split back into its digits 0, 1, 0, 0, and the leading
    // zero must not be lost.
    four.setVersionNumber (100);
    EXPECT_EQ (text (four.getText (0)), "0.1.0");
    EXPECT_EQ (text (four.getText (1)), "0.1.0.0");
}

TEST (ApplicationDescriptor, NamesIdentifiersAndEquality)
{
    ApplicationDescriptor d (false);
    d.setName ("Fuzz");
    EXPECT_EQ (text (d.getDisplayName()), "Fuzz v0.1.0 x86_64");
    d.setMaker ("A B");
    d.setName ("C d");
    // Both setters feed the identifier, so it has to be up to date after the last of them.
    EXPECT_EQ (text (d.getBundleIdentifier()), "com.ab.cd");
    d.setShortName ("CD");
    EXPECT_EQ (text (d.getShortName()), "CD");

    ApplicationDescriptor e (true);
    e.setName ("C d");
    // The two differ in maker and in version form and still compare equal, since the name and the
    // product code decide. Changing the code from 0 to 7 is then enough to separate them.
    EXPECT_TRUE (d == e);
    e.setProductCode (7);
    EXPECT_FALSE (d == e);

    ApplicationDescriptor nameless (false);
    nameless.setName (String());
    // An empty name makes a descriptor unequal even to itself, so equality can't be used to find a
    // nameless one.
    EXPECT_FALSE (nameless == nameless);
}

TEST (AudioApplicationDescriptor, BankFolderOverrideMustBeAnExistingFolder)
{
    KorvelTest::TemporaryFolder scratch;
    AudioApplicationDescriptor d (false);
    const auto fallback = d.getBanksFolder();
    EXPECT_EQ (text (fallback.getFullPathName()),
               text (File::getSpecialLocation (File::userDocumentsDirectory).getFullPathName())
                   + "/Tavrin Amps/My Application/Banks");

    // The unnamed stream closes at the end of this statement, so the file exists on disk before it
    // is offered as a folder.
    std::ofstream (scratch.path() / "plain.txt") << "x";
    d.setBanksFolder (scratch.file ("plain.txt"));
    // A plain file, like the missing path after it, is ignored without an error, and the getter
    // goes on returning the default folder.
    EXPECT_EQ (d.getBanksFolder(), fallback);
    d.setBanksFolder (scratch.file ("missing"));
    EXPECT_EQ (d.getBanksFolder(), fallback);
    d.setBanksFolder (scratch.file());
    EXPECT_EQ (d.getBanksFolder(), scratch.file());
}

TEST (AudioApplicationDescriptor, EachDescriptorHasItsOwnDefaultBankFolder)
{
    AudioApplicationDescriptor first (false), second (false);
    second.setName ("Other Application");
    // The default path follows each descriptor's current name, so renaming the second must not
    // leave it with the folder of the first.
    const auto a = text (first.getBanksFolder().getFullPathName());
    const auto b = text (second.getBanksFolder().getFullPathName());
    EXPECT_NE (a, b);
    EXPECT_NE (b.find ("/Other Application/Banks"), std::string::npos) << b;
}

} // namespace
