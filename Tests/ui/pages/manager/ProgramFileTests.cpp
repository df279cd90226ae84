// Names, clash texts and the bytes of item files, read back with an AES of another make.

#include <clocale>
#include <cstring>
#include <thread>

#include <unistd.h>

#include <openssl/evp.h>

#include "ManagerTestSupport.h"
#include "core/text/JSON.h"

namespace ManagerTesting
{
namespace
{
std::string decryptIndependently (const std::string& stored, const std::string& keyText)
{
    unsigned char key[16] = {};
    std::memcpy (key, keyText.data(), std::min<size_t> (16, keyText.size()));
    auto* context = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex (context, EVP_aes_128_cbc(), nullptr, key,
                        reinterpret_cast<const unsigned char*> (stored.data()));
    std::string plain (stored.size(), '\0');
    int length = 0, tail = 0;
    const bool ok =
        EVP_DecryptUpdate (context, reinterpret_cast<unsigned char*> (plain.data()), &length,
                           reinterpret_cast<const unsigned char*> (stored.data()) + 16, (int)stored.size() - 16)
            == 1
        && EVP_DecryptFinal_ex (context, reinterpret_cast<unsigned char*> (plain.data()) + length, &tail) == 1;
    EVP_CIPHER_CTX_free (context);
    if (! ok)
        return "<bad padding>";
    plain.resize ((size_t)(length + tail));
    return plain;
}

std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}
} // namespace

TEST_F (ManagerTest, NamesAreCleanedAndRefusedAndClashesToldInTheirOwnWords)
{
    const std::pair<const char*, const char*> names[] = {
        { " a/b:c.. ", "abc" }, { "Default", "" },      { ".", "" },           { "..", "" }, { "   ", "" },
        { "..rc", "rc" },       { "Lead 2", "Lead 2" }, { "x<>|?*\"y", "xy" },
    };
    for (const auto& [typed, clean] : names)
        EXPECT_EQ (ProgramManagerComponent::cleanName (typed), juce::String (clean)) << typed;

    const int amps = addBank ("Amps", { "Lead" });
    addBank ("Default", {});
    TestManager manager (processor, banks, root);
    const Tavrin::Program program ("Any", schema());
    struct Case
    {
        juce::Result result;
        const char* message;
    };
    const Case cases[] = {
        { manager.createBank ("default"),
          "A folder named 'default' already exists, please remove it and try again or choose another name." },
        { manager.createBank (" ./ "), "Folder name cannot be empty" },
        { manager.storeNewProgram (program, -1, "X", false, false), "No folder selected" },
        { manager.storeNewProgram (program, banks.findBankIndex ("Default"), "X", false, false), "No folder selected" },
        { manager.storeNewProgram (program, amps, "Default", false, false), "Preset name cannot be empty" },
        { manager.storeNewProgram (program, amps, "lead", false, false),
          "A Preset named 'lead' already exists in 'Amps'. Please remove it and try again or choose another name or "
          "folder." },
        { manager.renameBank (banks.findBankIndex ("Default"), "AMPS"),
          "A folder named 'AMPS' already exists.\nPlease remove it and try again or choose another name." },
        { manager.saveProgram (amps, -1), "Preset not found" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.result.getErrorMessage(), juce::String (c.message));
    // Nothing of the refused names reached the disk.
    EXPECT_EQ (root.getChildFile ("Amps").getNumberOfChildFiles (juce::File::findFiles), 1);
    EXPECT_FALSE (root.getChildFile ("default").exists());
}

TEST_F (ManagerTest, PlainItemFilesAreOneLineOfJsonEvenUnderACommaLocale)
{
    const int amps = addBank ("Amps", {});
    TestManager manager (processor, banks, root);
    // A locale with a decimal comma, where the system has one.
    const char* previous = std::setlocale (LC_NUMERIC, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    const bool comma = std::setlocale (LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    Tavrin::Program program ("Lead", schema());
    program.setParameterValue (0, 0.375f);
    ASSERT_TRUE (manager.storeNewProgram (program, amps, "Lead", false, false).wasOk());
    std::setlocale (LC_NUMERIC, saved.c_str());

    const auto text = bytesOf (root.getChildFile ("Amps/Lead.kvup"));
    EXPECT_EQ (text.find ('\n'), std::string::npos);
    EXPECT_NE (text.find ("0.375"), std::string::npos) << (comma ? "comma locale" : "no comma locale here");
    Tavrin::Variant json;
    ASSERT_TRUE (Tavrin::JSON::parseDocument (Tavrin::String (text), json).wasOk());
    EXPECT_EQ (Tavrin::Program (json).getName(), Tavrin::String ("Lead"));
    EXPECT_EQ (Tavrin::Program (json).getBank(), Tavrin::String ("Amps"));
}

// A new item stored in steps: the write on another thread, the item listed only after it; a
// write that fails leaves no file and lists nothing.
TEST_F (ManagerTest, ANewItemWrittenOnAWorkerIsListedOnlyAfterItsWrite)
{
    const int amps = addBank ("Amps", {});
    TestManager manager (processor, banks, root);
    const auto folder = root.getChildFile ("Amps");
    ASSERT_TRUE (folder.getChildFile ("Blocked.kvup/keep").create()); // no file can replace it
    const juce::String failed = "Error while saving the Preset.\nPlease check your user permissions for the folder:\n"
                                + folder.getFullPathName();
    for (const auto& [name, message] : { std::pair<const char*, juce::String> { "Lead", {} }, { "Blocked", failed } })
    {
        ProgramManagerComponent::NewItem item;
        ASSERT_TRUE (
            manager.beginNewProgram (Tavrin::Program ("Any", schema()), amps, name, false, false, item).wasOk());
        EXPECT_EQ (banks.getBank (amps).findProgramIndex (name), -1) << name;
        juce::Result written = juce::Result::ok();
        std::thread worker ([&] { written = item.write(); });
        worker.join();
        EXPECT_EQ (written.getErrorMessage(), message) << name;
        EXPECT_EQ (banks.getBank (amps).findProgramIndex (name), -1) << name;
        if (written.wasOk())
        {
            ASSERT_TRUE (manager.listNewProgram (item).wasOk());
        }
    }
    EXPECT_GE (banks.getBank (amps).findProgramIndex ("Lead"), 0);
    EXPECT_EQ (banks.getBank (amps).findProgramIndex ("Blocked"), -1);
    EXPECT_TRUE (folder.getChildFile ("Lead.kvup").existsAsFile());
    // Lead.kvup and the folder in Blocked's way, no temporary file beside them
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);
}

TEST_F (ManagerTest, ExportEncodingIsAVectorAndPaddedCiphertextUnderTheKey)
{
    TestManager manager (processor, banks, root, true, "zelvtrc");
    EXPECT_FALSE (manager.encryptProgramExportText ("x").has_value()); // no key yet
    manager.exportKey = "short key";
    for (const auto& [length, stored] :
         { std::pair<size_t, size_t> { 0, 32 }, { 15, 32 }, { 16, 48 }, { 17, 48 }, { 100, 128 } })
    {
        const std::string text (length, 'q');
        const auto bytes = manager.encryptProgramExportText (text);
        ASSERT_TRUE (bytes.has_value());
        EXPECT_EQ (bytes->size(), stored) << length;
        EXPECT_EQ (decryptIndependently (*bytes, "short key"), text) << length;
    }
    const auto first = *manager.encryptProgramExportText ("{\"Name\":\"T\"}");
    const auto second = *manager.encryptProgramExportText ("{\"Name\":\"T\"}");
    EXPECT_NE (first.substr (0, 16), second.substr (0, 16));
    EXPECT_NE (first.substr (16, 16), second.substr (16, 16));
}

TEST_F (ManagerTest, AnEncryptedFolderWithoutAKeyTouchesNoFile)
{
    const int mine = addBank ("Mine", {}, "zelvtrc");
    TestManager manager (processor, banks, root, true, "zelvtrc");
    const auto result = manager.storeNewProgram (Tavrin::Program ("T", schema()), mine, "T", false, false);
    EXPECT_TRUE (result.failed());
    EXPECT_EQ (root.getChildFile ("Mine").getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
    EXPECT_EQ (banks.getBank (mine).findProgramIndex ("T"), -1);
}

TEST_F (ManagerTest, WritesReplaceWholeAndFailuresLeaveTheOldFile)
{
    const auto file = root.getChildFile ("item.kvup");
    const std::string longer (1000, 'a'), shorter = "short";
    EXPECT_EQ (
        ProgramManagerComponent::writeProgramFile (
            file, Tavrin::HeapBlock<unsigned char> (reinterpret_cast<const unsigned char*> (longer.data()), 1000)),
        juce::String());
    EXPECT_EQ (ProgramManagerComponent::writeProgramFile (
                   file, Tavrin::HeapBlock<unsigned char> (reinterpret_cast<const unsigned char*> (shorter.data()), 5)),
               juce::String());
    EXPECT_EQ (bytesOf (file), shorter);
    // Only the item itself is left in the folder: no temporary stays behind.
    EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFiles, "*"), 1);

    const auto missing = root.getChildFile ("nowhere/item.kvup");
    const auto error = ProgramManagerComponent::writeProgramFile (
        missing, Tavrin::HeapBlock<unsigned char> (reinterpret_cast<const unsigned char*> (shorter.data()), 5));
    EXPECT_TRUE (error.isNotEmpty());
    EXPECT_FALSE (missing.getParentDirectory().exists());

    // A folder that refuses writing keeps the old file whole.
    ASSERT_TRUE (root.setReadOnly (true));
    EXPECT_TRUE (
        ProgramManagerComponent::writeProgramFile (
            file, Tavrin::HeapBlock<unsigned char> (reinterpret_cast<const unsigned char*> (longer.data()), 1000))
            .isNotEmpty()
        || ::geteuid() == 0);
    root.setReadOnly (false);
    if (::geteuid() != 0)
    {
        EXPECT_EQ (bytesOf (file), shorter);
    }
}

} // namespace ManagerTesting
