// The card's download into the trace library and the deletion of the user's own items.

#include "ui/pages/sharing/SwapnelItem.h"

#include "sharing/KorvelSwapnelImpl.h"
#include "sharing/SwapnelManager.h"
#include "ui/look/AlertManager.h"
#include "ui/pages/sharing/SwapnelMainComponent.h"

namespace Korvel
{

namespace
{
juce::String fromUtf8 (const std::string& s) { return juce::String::fromUTF8 (s.data(), (int)s.size()); }
std::string toUtf8 (const juce::String& s) { return s.toStdString(); }
} // namespace

// What the worker brings back: the request's failure, or the file's bytes (none when the
// file could not be fetched).
struct SwapnelItem::Download
{
    juce::String error;
    std::optional<juce::MemoryBlock> bytes;
    juce::String folderName;
    juce::String traceName;
};

juce::String SwapnelItem::cleanFolderName (const juce::String& typed)
{
    juce::String name = juce::File::createLegalFileName (typed.trim());
    while (name.startsWithChar ('.'))
        name = name.substring (1);
    return name;
}

void SwapnelItem::initiateSave()
{
    juce::Component& parent = alertParent();
    saveModal.reset (AlertManager::createAlertWindow (juce::MessageBoxIconType::NoIcon, "Download Trace", {}, &parent,
                                                      &PopupAlertsLookAndFeel::getInstance()));
    juce::StringArray choices ("Create new");
    choices.addArray (manager.getPluginInterface().getFolderNames (entity.entityType));
    saveModal->addComboBox ("BankNameChoice", choices, "Save in folder: ");
    saveModal->addTextEditor ("BankName", {}, {});
    auto* box = saveModal->getComboBoxComponent ("BankNameChoice");
    auto* editor = saveModal->getTextEditor ("BankName");
    // The field has no label of its own: while empty it says what it is for.
    editor->setTextToShowWhenEmpty (newFolderHint,
                                    editor->findColour (juce::TextEditor::textColourId).withAlpha (0.45f));
    box->setSelectedId (1, juce::sendNotificationAsync);
    box->onChange = [box, editor]
    {
        const bool createNew = box->getSelectedId() == 1;
        editor->setText (createNew ? juce::String() : box->getText(), true);
        editor->setEnabled (createNew);
    };
    saveModal->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    saveModal->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    showSaveModal();
}

void SwapnelItem::showSaveModal()
{
    if (saveModal == nullptr)
        return;
    if (auto* parent = saveModal->getParentComponent())
        saveModal->setCentrePosition (parent->getLocalBounds().getCentre());
    saveModal->setVisible (true);
    saveModal->enterModalState (true,
                                juce::ModalCallbackFunction::create (
                                    [card = juce::Component::SafePointer<SwapnelItem> (this)] (int result)
                                    {
                                        if (card != nullptr)
                                            card->saveDialogFinished (result);
                                    }),
                                false);
    if (auto* editor = saveModal->getTextEditor ("BankName"); editor != nullptr && editor->isShowing())
        editor->grabKeyboardFocus();
}

void SwapnelItem::saveDialogFinished (int result)
{
    if (saveModal == nullptr || saveModal->getParentComponent() == nullptr)
        return;
    if (result != 1)
    {
        saveModal.reset();
        return;
    }
    const juce::String folder = cleanFolderName (saveModal->getTextEditorContents ("BankName"));
    // The service's name reaches the library only as cleaned as a typed one.
    juce::String trace = cleanFolderName (fromUtf8 (KorvelSwapnelImpl::cleanName (entity.name)));
    if (trace.isEmpty())
        trace = "Trace " + cleanFolderName (fromUtf8 (KorvelSwapnelImpl::cleanName (entity.id)));
    if (folder.isEmpty())
    {
        saveModal->setVisible (false);
        showNotice ("Error", enterFolderText, true);
        return;
    }
    const juce::Result valid =
        manager.getPluginInterface().validateDownloadTarget (toUtf8 (folder), toUtf8 (trace), entity.entityType);
    if (valid.failed())
    {
        saveModal->setVisible (false);
        showNotice ("Error", valid.getErrorMessage(), true);
        return;
    }
    manager.ensureUserIsLogged (
        *this,
        [card = juce::Component::SafePointer<SwapnelItem> (this), folder, trace]
        {
            if (card != nullptr)
                card->startDownload (folder, trace);
        },
        false);
    saveModal.reset();
}

void SwapnelItem::startDownload (const juce::String& folderName, const juce::String& traceName)
{
    const std::optional<juce::URL> url =
        SwapnelClient::childUrl (manager.getClient().getConfig().downloadUrl, fromUtf8 (entity.id));
    if (! url)
    {
        showNotice ("Error", SwapnelClient::invalidResponseText, false);
        return;
    }
    const SwapnelClient* client = &manager.getClient();
    std::function<Download()> work = [client, url = *url, folderName, traceName]
    {
        Download d { {}, std::nullopt, folderName, traceName };
        juce::var reply;
        if (const juce::Result r = client->performRequest (url, SwapnelClient::requestOptions ("POST"), &reply);
            r.failed())
        {
            d.error = r.getErrorMessage();
            return d;
        }
        // JUCE counts an array as an object too.
        if (! reply.isObject() || reply.isArray())
        {
            d.error = SwapnelClient::invalidResponseText;
            return d;
        }
        // The storage rules decide which addresses may be fetched; a non-2xx is no file.
        const juce::String address = reply.getProperty ("url", {}).toString();
        juce::MemoryBlock bytes;
        if (address.isNotEmpty() && client->getFromStorage (address, bytes).wasOk())
            d.bytes = std::move (bytes);
        return d;
    };
    // The page outlives its cards: the trace is saved even when the card went meanwhile.
    manager.runJob<Download> (
        mainComponent, "Downloading", std::move (work),
        [card = juce::Component::SafePointer<SwapnelItem> (this),
         main = juce::Component::SafePointer<SwapnelMainComponent> (&mainComponent), entity = entity] (Download&& d)
        {
            if (main == nullptr)
                return;
            const juce::String error = saveDownload (main->manager.getPluginInterface(), entity, d);
            if (card == nullptr)
            {
                if (error.isNotEmpty())
                    showNoticeOver (*main->getTopLevelComponent(), "Error", error, nullptr);
                return;
            }
            if (error.isNotEmpty())
            {
                card->showNotice ("Error", error, false);
                return;
            }
            // Counted and marked once the trace is in the library.
            ++card->entity.downloadCount;
            card->entity.downloaded = true;
            card->downloadsLabel.setText (juce::String (card->entity.downloadCount), juce::dontSendNotification);
            card->updateDownloadImage();
        });
}

juce::String SwapnelItem::saveDownload (SwapnelPluginInterface& binding, const SwapnelEntity& entity, const Download& d)
{
    if (d.error.isNotEmpty())
        return d.error;
    if (! d.bytes)
        return downloadFailedText;
    const auto program = binding.createProgramFromDownload (*d.bytes, entity.entityType);
    if (program == nullptr)
        return parseFailedText;
    program->setUserName (entity.userName);
    program->addItemMetadata (entity.entityMetadata);
    const juce::Result saved =
        binding.saveDownloadedProgram (*program, toUtf8 (d.folderName), toUtf8 (d.traceName), entity.entityType);
    return saved.wasOk() ? juce::String() : saved.getErrorMessage();
}

void SwapnelItem::initiateDelete()
{
    auto* alert = AlertManager::createAlertWindow (juce::MessageBoxIconType::NoIcon, "Warning", deleteQuestion,
                                                   &alertParent(), &PopupAlertsLookAndFeel::getInstance());
    alert->addButton ("Yes", 1, juce::KeyPress (juce::KeyPress::returnKey));
    alert->addButton ("No", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    AlertManager::showAlert (
        alert,
        juce::ModalCallbackFunction::create (
            [card = juce::Component::SafePointer<SwapnelItem> (this)] (int result)
            {
                if (card == nullptr || result != 1)
                    return;
                card->manager.ensureUserIsLogged (
                    *card,
                    [card]
                    {
                        if (card == nullptr)
                            return;
                        const std::optional<juce::URL> url = SwapnelClient::childUrl (
                            card->manager.getClient().getConfig().presetsUrl, fromUtf8 (card->entity.id));
                        if (! url)
                            return;
                        const SwapnelClient* client = &card->manager.getClient();
                        std::function<juce::String()> work = [client, url = *url]
                        {
                            const juce::Result r =
                                client->performRequest (url, SwapnelClient::requestOptions ("DELETE"));
                            return r.wasOk() ? juce::String() : r.getErrorMessage();
                        };
                        SwapnelManager& manager = card->manager;
                        manager.runJob<juce::String> (*card, "Loading", std::move (work),
                                                      [card, &manager] (juce::String&& error)
                                                      {
                                                          if (card == nullptr)
                                                              return;
                                                          if (error.isNotEmpty())
                                                              card->showNotice (deleteFailedTitle, error, false);
                                                          else
                                                              manager.sendActionMessage (
                                                                  SwapnelManager::listChangedMessage);
                                                      });
                    },
                    false);
            }),
        false, nullptr, 8);
}

} // namespace Korvel
