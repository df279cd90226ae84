#pragma once

// The header of another user's page (600 x 200 design units): the round picture, the name,
// the badge, the read-only description and the follow, followers and following buttons.
// Message thread.

#include "ui/pages/sharing/UserProfileBase.h"

namespace Korvel
{

class UserProfileComponent final : public UserProfileBase
{
public:
    static constexpr int designWidth = 600;
    static constexpr int designHeight = 200;

    UserProfileComponent (SwapnelUserInfo userInfo, SwapnelMainComponent& mainComponent, SwapnelManager& manager);
    ~UserProfileComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::TextEditor bioEditor { "User Bio" };
};

} // namespace Korvel
