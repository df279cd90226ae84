/*
 * Stands in for the account, the alerts, the registration panel and the trace pages, so that the
 * sharing code can run without a user. A manager built on TestBinding gets its service address and
 * account from the test, while program handling is forwarded to the real binding. What the code
 * under test does is left in public fields, which a test reads once pumpUntil has let the pending
 * work finish. Several doubles keep references to objects they don't own, so those objects must be
 * destroyed after them.
 */
#pragma once

#include "support/MessagePump.h"
#include "sharing/AccountSession.h"
#include "sharing/KorvelSwapnelImpl.h"
#include "sharing/SwapnelAlerts.h"
#include "sharing/SwapnelClient.h"
#include "sharing/SwapnelRegistrationPanel.h"

#include "framework/programs/ProgramBank.h"
#include "neural_tracer/training/NeuralTraceManager.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace KorvelTest
{

// An account or none, a refresh that succeeds or fails with a text, and a token.
class FakeAccountSession final : public Korvel::AccountSession
{
public:
    // An empty refreshFailure makes the refresh succeed. It sits next to the token and has the
    // same type, so swapped arguments would still compile.
    FakeAccountSession (bool account, juce::String refreshFailure, juce::String token)
        : account (account)
        , refreshFailure (std::move (refreshFailure))
        , token (std::move (token))
    {
    }
    bool hasAccount() const override { return account; }
    juce::Result refreshCredentials() override
    {
        // Counted before the outcome is chosen, so failed refreshes are included.
        ++refreshes;
        return refreshFailure.isEmpty() ? juce::Result::ok() : juce::Result::fail (refreshFailure);
    }
    juce::String getAccessToken() const override { return token; }

    const bool account;
    const juce::String refreshFailure;
    const juce::String token;
    // The only member that changes after construction; being atomic, it can be raised on one
    // thread and read on another.
    std::atomic<int> refreshes { 0 };
};

// Records every alert; a question is answered with `answer`.
class RecordingAlerts final : public Korvel::SwapnelAlerts
{
public:
    struct Shown
    {
        std::string kind; // "progress", "error", "success", "question"
        std::string title;
        std::string message;
        // Not owned, and left dangling once the component is deleted, so compare it with a
        // component known to be alive before following it.
        juce::Component* parent;
    };

    // Its lifetime is the alert's: two held at once make openProgress 2, and it is back at 0 when
    // both are destroyed. The count lives in the RecordingAlerts, which must therefore outlive
    // each Progress it hands out.
    class Progress final : public Korvel::SwapnelAlerts::Progress
    {
    public:
        // Inside the body `open` is the parameter, but it refers to the same counter as the
        // member.
        explicit Progress (int& open) : open (open) { ++open; }
        ~Progress() override { --open; }
        int& open;
    };

    std::unique_ptr<Korvel::SwapnelAlerts::Progress> showProgress (juce::Component& parent,
                                                                   const juce::String& title) override
    {
        // The entry stays after the alert closes; openProgress tells whether one is still up.
        shown.push_back ({ "progress", title.toStdString(), {}, &parent });
        return std::make_unique<Progress> (openProgress);
    }
    void showError (juce::Component& parent, const juce::String& message) override
    {
        shown.push_back ({ "error", "Error", message.toStdString(), &parent });
    }
    void showSuccess (juce::Component& parent, const juce::String& message) override
    {
        shown.push_back ({ "success", "Success", message.toStdString(), &parent });
    }
    void askQuestion (juce::Component& parent, const juce::String& title, const juce::String& message,
                      std::function<void (bool)> reply) override
    {
        shown.push_back ({ "question", title.toStdString(), message.toStdString(), &parent });
        // The reply runs before askQuestion returns, so `answer` must be set beforehand. As the
        // question is already recorded, alerts raised by the reply come after it.
        reply (answer);
    }

    // The alerts other than progress, as "kind: message".
    std::vector<std::string> messages() const
    {
        // Titles are dropped and order is kept: an error with the message "Name taken." becomes
        // "error: Name taken.". Questions are included.
        std::vector<std::string> out;
        for (const auto& s : shown)
            if (s.kind != "progress")
                out.push_back (s.kind + ": " + s.message);
        return out;
    }

    std::vector<Shown> shown;
    int openProgress = 0;
    bool answer = true;
};

// A registration panel with only its name field: Return sends the name, Escape gives up.
class FakeRegistrationPanel final : public Korvel::SwapnelRegistrationPanel
{
public:
    explicit FakeRegistrationPanel (juce::Component& page)
    {
        panel.setSize (200, 60);
        name.setBounds (0, 0, 200, 30);
        name.onReturnKey = [this] { panel.exitModalState (1); };
        name.onEscapeKey = [this] { panel.exitModalState (0); };
        panel.addAndMakeVisible (name);
        // Added without being made visible; putting it on show is left to whoever makes it modal.
        // The page doesn't take ownership, and JUCE removes the panel from it when the panel is
        // destroyed.
        page.addChildComponent (panel);
    }
    static std::unique_ptr<Korvel::SwapnelRegistrationPanel> make (juce::Component& page)
    {
        return std::make_unique<FakeRegistrationPanel> (page);
    }

    juce::Component& getComponent() noexcept override { return panel; }
    // Returned untrimmed, so spaces around a name reach the code under test.
    juce::String getUsername() const override { return name.getText(); }
    void focusName() override {}

    juce::Component panel;
    juce::TextEditor name;
};

// The window's trace pages over the trace manager's folders, in memory.
class FakeTracePages final : public Korvel::SwapnelTracesPage, public Korvel::SwapnelTraceBrowserPage
{
public:
    explicit FakeTracePages (Tavrin::NeuralTraceManager& manager) : traces (manager) {}

    bool isExportEncryptionOn() const override { return encrypt; }
    juce::Result addBank (const Tavrin::String& name) override
    {
        if (name.isEmpty())
            return juce::Result::fail ("Folder name cannot be empty");
        // Case is ignored, so "lead" is refused when "Lead" exists.
        for (int i = 0; i < traces.traceBanks.getNumBanks(); ++i)
            if (traces.traceBanks.getBank (i).getName().equalsIgnoreCase (name))
                return juce::Result::fail ("A folder of that name exists.");
        traces.traceBanks.addProgramBank (Tavrin::ProgramBank (name, traces.getSchemaProgram(), nullptr), false);
        // Folder and program names share this list, in the order written. Refused additions never
        // reach it, and removeBank takes nothing out.
        writtenNames.push_back (name.toStdString());
        return juce::Result::ok();
    }
    void removeBank (const Tavrin::String& name) override
    {
        // Removes by keeping copies of the other banks, emptying the list and adding them back in
        // their order. The match is exact in case, unlike addBank's, and an unknown name leaves
        // the same banks in place.
        std::vector<Tavrin::ProgramBank> kept;
        for (int i = 0; i < traces.traceBanks.getNumBanks(); ++i)
            if (traces.traceBanks.getBank (i).getName() != name)
                kept.push_back (traces.traceBanks.getBank (i));
        traces.traceBanks.removeAllProgramBanks();
        for (const auto& bank : kept)
            traces.traceBanks.addProgramBank (bank, false);
    }
    juce::Result addProgram (const Tavrin::Program& program, int folderIndex, const Tavrin::String& name) override
    {
        // Checked before addFailure, so a bad index gives its own message even when a failure is
        // set. With no folders, every index is refused.
        if (folderIndex < 0 || folderIndex >= traces.traceBanks.getNumBanks())
            return juce::Result::fail ("No folder selected");
        if (! addFailure.empty())
            return juce::Result::fail (addFailure);
        // The program passed in is const and keeps its name; only the copy put into the folder is
        // renamed.
        Tavrin::Program copy (program);
        copy.setName (name);
        traces.traceBanks.getBank (folderIndex).addProgram (copy, false);
        writtenNames.push_back (name.toStdString());
        return juce::Result::ok();
    }
    void rebuildTableData() override { ++rebuilds; }

    Tavrin::NeuralTraceManager& traces;
    bool encrypt = false;
    std::string addFailure;
    std::vector<std::string> writtenNames;
    int rebuilds = 0;
};

// The plug-in's binding with another configuration and account: the routes reach the given
// service.
class TestBinding : public Korvel::SwapnelPluginInterface
{
public:
    TestBinding (Korvel::KorvelSwapnelImpl& binding, const juce::String& serviceUrl, Korvel::AccountSession& account)
        : inner (binding)
        , config ("korvel", serviceUrl, "Zelv Korvel Pell", "2.0.1")
        , account (account)
    {
    }
    const Korvel::SwapnelClientConfig& getClientConfig() override { return config; }
    Korvel::AccountSession& getAccountSession() override { return account; }
    std::string getEntityType (ProgramInterface& p) override { return inner.getEntityType (p); }
    std::string getProgramName (ProgramInterface& p) override { return inner.getProgramName (p); }
    juce::DynamicObject* getEntityMetadata (ProgramInterface& p) override { return inner.getEntityMetadata (p); }
    std::optional<juce::MemoryBlock> serialiseProgram (ProgramInterface& p) override
    {
        return inner.serialiseProgram (p);
    }
    juce::String getUploadError (ProgramInterface& p) override
    {
        // A text set by the test wins without the real binding being asked; while it is empty, the
        // real binding decides.
        return uploadError.isNotEmpty() ? uploadError : inner.getUploadError (p);
    }
    std::optional<std::string> getUploadWarning (ProgramInterface& p) override
    {
        // Here it is the optional that decides, so even an empty string, once set, replaces the
        // real binding's warning.
        return uploadWarning ? uploadWarning : inner.getUploadWarning (p);
    }
    std::shared_ptr<ProgramInterface> prepareProgramForUpload (std::shared_ptr<ProgramInterface> p) override
    {
        return inner.prepareProgramForUpload (std::move (p));
    }
    std::shared_ptr<ProgramInterface> createProgramFromDownload (const juce::MemoryBlock& data,
                                                                 const std::string& type) override
    {
        return inner.createProgramFromDownload (data, type);
    }
    juce::Result saveDownloadedProgram (ProgramInterface& p, const std::string& folder, const std::string& name,
                                        const std::string& type) override
    {
        return inner.saveDownloadedProgram (p, folder, name, type);
    }
    juce::Result validateDownloadTarget (const std::string& folder, const std::string& name,
                                         const std::string& type) override
    {
        return inner.validateDownloadTarget (folder, name, type);
    }
    juce::StringArray getFolderNames (const std::string& type) override { return inner.getFolderNames (type); }
    std::string getEntityDescription (const juce::var& metadata) override
    {
        return inner.getEntityDescription (metadata);
    }
    std::vector<std::pair<std::string, std::string>> getEntityTypeChoices() override
    {
        return inner.getEntityTypeChoices();
    }

    // This and `account` are borrowed: the fixture declares both owners before its manager, so the
    // manager and this binding are destroyed first.
    Korvel::KorvelSwapnelImpl& inner;
    Korvel::SwapnelClientConfig config;
    Korvel::AccountSession& account;
    juce::String uploadError;
    std::optional<std::string> uploadWarning;
};

// Runs the message loop until done holds or the time is up; true when it held.
inline bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 15000)
{
    // The timeout is an upper bound, since the wait ends once `done` holds. A condition that never
    // holds turns it into a plain wait, which the fixture's TearDown uses for 20 ms.
    return Korvel::Testing::pumpMessagesUntil (done, timeoutMs);
}

} // namespace KorvelTest
