#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Korvel
{

struct SwapnelClientConfig;
class AccountSession;

// All the sharing code needs of the plug-in, behind one interface; the plug-in's programs stay
// on its side of it, each wrapped in a ProgramInterface.
class SwapnelPluginInterface
{
public:
    // One program the sharing code handles: it reads and writes who published it.
    class ProgramInterface
    {
    public:
        virtual ~ProgramInterface() = default;
        virtual std::string getUserId() = 0;
        virtual void setUserId (std::string userId) = 0;
        virtual std::string getUserName() = 0;
        virtual void setUserName (std::string userName) = 0;
        // The item's details from the service ("entity_metadata") for those its file leaves
        // out or empty: a downloaded trace keeps what its card showed.
        virtual void addItemMetadata (const juce::var& entityMetadata) = 0;
    };

    virtual ~SwapnelPluginInterface() = default;

    virtual const SwapnelClientConfig& getClientConfig() = 0;
    virtual AccountSession& getAccountSession() = 0;
    // Empty when the program has no known type.
    virtual std::string getEntityType (ProgramInterface& program) = 0;
    virtual std::string getProgramName (ProgramInterface& program) = 0;
    // A new object with no reference yet: the caller wraps it in a juce::var.
    virtual juce::DynamicObject* getEntityMetadata (ProgramInterface& program) = 0;
    // The bytes of the item's file, or none when they cannot be made.
    virtual std::optional<juce::MemoryBlock> serialiseProgram (ProgramInterface& program) = 0;
    // A text forbids the upload and is shown to the user.
    virtual juce::String getUploadError (ProgramInterface& program) = 0;
    // A text makes the upload ask the user first.
    virtual std::optional<std::string> getUploadWarning (ProgramInterface& program) = 0;
    // The program to send; null forbids the upload.
    virtual std::shared_ptr<ProgramInterface> prepareProgramForUpload (std::shared_ptr<ProgramInterface> program) = 0;
    // Null on any failure.
    virtual std::shared_ptr<ProgramInterface> createProgramFromDownload (const juce::MemoryBlock& data,
                                                                         const std::string& entityType) = 0;
    virtual juce::Result saveDownloadedProgram (ProgramInterface& program, const std::string& folder,
                                                const std::string& name, const std::string& entityType) = 0;
    virtual juce::Result validateDownloadTarget (const std::string& folder, const std::string& name,
                                                 const std::string& entityType) = 0;
    virtual juce::StringArray getFolderNames (const std::string& entityType) = 0;
    // The text of an item card from the item's metadata.
    virtual std::string getEntityDescription (const juce::var& metadata) = 0;
    // (entity type, label) pairs for the type menus.
    virtual std::vector<std::pair<std::string, std::string>> getEntityTypeChoices() = 0;
};

// True exactly for "entity_type_0" to "entity_type_4", compared as they stand.
bool isKnownEntityType (const std::string& entityType);

} // namespace Korvel
