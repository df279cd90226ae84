// The followers and followees pop-ups of a profile view.
#include "sharing/SwapnelManager.h"
#include "ui/look/AlertManager.h"
#include "ui/look/BackgroundJobs.h"
#include "ui/pages/sharing/UserProfileBase.h"
#include "ui/pages/sharing/UserProfilesList.h"

namespace Korvel
{

void UserProfileBase::launchUserList (bool followers)
{
    juce::Component::SafePointer<UserProfileBase> self (this);
    manager.ensureUserIsLogged (
        *this,
        [self, followers]
        {
            if (self == nullptr)
                return;
            auto client = std::make_shared<const SwapnelClient> (self->manager.getClient());
            const juce::String name = juce::String::fromUTF8 (self->userInfo.name.c_str());
            auto* parent = self->getParentComponent() != nullptr ? self->getParentComponent() : self.getComponent();
            // The list's row of the signed-in user offers no follow button.
            const bool askWhoIAm = getOwnUserName().isEmpty();
            auto* job = new MyThreadWithProgressWindowSelfDestruct (
                "Loading",
                [self, client, name, followers, askWhoIAm]
                {
                    auto outcome = std::make_shared<SwapnelClient::UserListResponse>();
                    juce::String ownName;
                    juce::String error = SwapnelManager::unexpectedText;
                    const auto& config = client->getConfig();
                    if (const auto url =
                            SwapnelClient::childUrl (followers ? config.followersUrl : config.followeesUrl, name))
                    {
                        juce::var reply;
                        error = client->performRequest (*url, SwapnelClient::requestOptions ("GET"), &reply)
                                    .getErrorMessage();
                        if (error.isEmpty())
                            error = SwapnelClient::parseUserInfoList (reply, *outcome).getErrorMessage();
                    }
                    if (error.isEmpty() && askWhoIAm)
                        ownName = fetchOwnUserName (*client);
                    juce::MessageManager::callAsync (
                        [self, error, outcome, followers, ownName]
                        {
                            if (self == nullptr)
                                return;
                            noteOwnUserName (ownName);
                            auto* window = self->getTopLevelComponent();
                            if (error.isNotEmpty())
                            {
                                showFailure (window, juce::MessageBoxIconType::NoIcon, listFailedTitle, error, "OK");
                                return;
                            }
                            auto* alert =
                                AlertManager::createAlertWindow (juce::MessageBoxIconType::NoIcon, {}, {}, window,
                                                                 &PopupAlertsLookAndFeel::getInstance());
                            auto* list = new UserProfilesList (followers ? "Followers" : "Following", outcome->users,
                                                               self->mainComponent, self->manager);
                            alert->addCustomComponent (list);
                            AlertManager::showAlert (alert, nullptr, false, list, 0);
                        });
                },
                parent, jobRegistryOf (*self));
            job->launch();
        },
        false);
}

} // namespace Korvel
