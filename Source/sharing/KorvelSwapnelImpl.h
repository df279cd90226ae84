#pragma once

#include "framework/programs/Program.h"
#include "sharing/SwapnelPluginInterface.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Tavrin
{
class File;
class NeuralTraceManager;
} // namespace Tavrin

namespace Korvel
{

// The window's trace folder manager, as the binding needs it; the editor's page implements
// it. Message thread (a download's save runs under the message thread's lock).
class SwapnelTracesPage
{
public:
    virtual ~SwapnelTracesPage() = default;
    // Whether exported and shared traces are encrypted (under the sharing key).
    virtual bool isExportEncryptionOn() const = 0;
    // Each shows nothing: a failure's text goes back to the caller, which shows it once.
    virtual juce::Result addBank (const Tavrin::String& name) = 0;
    virtual void removeBank (const Tavrin::String& name) = 0;
    // Adds a copy named name to the folder at folderIndex and writes its file.
    virtual juce::Result addProgram (const Tavrin::Program& program, int folderIndex, const Tavrin::String& name) = 0;
};

// The window's trace browser: lists the traces of the folders anew.
class SwapnelTraceBrowserPage
{
public:
    virtual ~SwapnelTraceBrowserPage() = default;
    virtual void rebuildTableData() = 0;
};

// One copy of a trace program as the sharing code handles it.
class KorvelSwapnelProgram final : public SwapnelPluginInterface::ProgramInterface
{
public:
    explicit KorvelSwapnelProgram (const Tavrin::Program& p) : program (p) {}

    std::string getUserId() override;
    void setUserId (std::string userId) override;
    std::string getUserName() override;
    void setUserName (std::string userName) override;
    void addItemMetadata (const juce::var& entityMetadata) override;

    Tavrin::Program program;
};

// This plug-in's side of the sharing service: its configuration and account, traces as
// service items, and downloaded items as traces in the user's folders.
class KorvelSwapnelImpl final : public SwapnelPluginInterface
{
public:
    // The manager may still be under construction: it is only kept here.
    explicit KorvelSwapnelImpl (Tavrin::NeuralTraceManager& manager) noexcept : traceManager (manager) {}

    // Built once per process: the product, this release and the format that loaded us.
    const SwapnelClientConfig& getClientConfig() override;
    AccountSession& getAccountSession() override;

    std::string getEntityType (ProgramInterface& program) override;
    std::string getProgramName (ProgramInterface& program) override;
    juce::DynamicObject* getEntityMetadata (ProgramInterface& program) override;
    std::optional<juce::MemoryBlock> serialiseProgram (ProgramInterface& program) override;
    juce::String getUploadError (ProgramInterface&) override { return {}; }
    std::optional<std::string> getUploadWarning (ProgramInterface&) override { return std::nullopt; }
    // A copy without the local paths a trace records (the recording, the model's audio files).
    std::shared_ptr<ProgramInterface> prepareProgramForUpload (std::shared_ptr<ProgramInterface> program) override;
    std::shared_ptr<ProgramInterface> createProgramFromDownload (const juce::MemoryBlock& data,
                                                                 const std::string& entityType) override;
    juce::Result saveDownloadedProgram (ProgramInterface& program, const std::string& folder, const std::string& name,
                                        const std::string& entityType) override;
    juce::Result validateDownloadTarget (const std::string& folder, const std::string& name,
                                         const std::string& entityType) override;
    juce::StringArray getFolderNames (const std::string& entityType) override;
    std::string getEntityDescription (const juce::var& metadata) override;
    std::vector<std::pair<std::string, std::string>> getEntityTypeChoices() override;

    // The key that shared traces are encrypted under, both ways: "SwapnelSharingKey" of the
    // settings, else ours. Every install holds it, so it only obscures.
    const juce::String& getSharingKey();
    void setSharingKey (const juce::String& key) { sharingKey = key; }
    static juce::String readSharingKey (const Tavrin::File& settingsFile);
    static constexpr const char* defaultSharingKey = "KorvelPellShares";

    // A folder or trace name from the service as a file may carry it: no separators, "..",
    // control or reserved characters, nor blanks and dots at its ends.
    static std::string cleanName (const std::string& name);

    Tavrin::NeuralTraceManager& getTraceManager() const noexcept { return traceManager; }

    // Set by the editor once it has built these pages; null while no window exists.
    juce::Component* sidebar = nullptr;
    SwapnelTraceBrowserPage* traceBrowser = nullptr;
    SwapnelTracesPage* tracesManager = nullptr;

private:
    // The program's one-line JSON text after offset free bytes.
    static juce::MemoryBlock programFileText (const Tavrin::Program& program, size_t offset);
    int findFolder (const std::string& name) const;

    Tavrin::NeuralTraceManager& traceManager;
    std::optional<juce::String> sharingKey;
};

} // namespace Korvel
