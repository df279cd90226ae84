#include "ui/pages/sharing/UserProfilesList.h"

#include "ui/look/EmbeddedFonts.h"
#include "ui/pages/sharing/SwapnelMainComponent.h"
#include "ui/pages/sharing/UserProfileEditor.h"

namespace Korvel
{

namespace
{
// The alert's custom component of that kind, when the modal component is such an alert.
template <typename Content>
Content* contentOf (juce::Component* modal)
{
    if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal))
        for (auto* child : alert->getChildren())
            if (auto* content = dynamic_cast<Content*> (child))
                return content;
    return nullptr;
}
} // namespace

UserProfileListItem::UserProfileListItem (SwapnelUserInfo info, SwapnelMainComponent& main, SwapnelManager& sharing)
    : UserProfileBase (std::move (info), main, sharing)
    , listener (*this)
{
    addAndMakeVisible (nameLabel);
    addChildComponent (followButton);
    followButton.setVisible (offersFollow());
    if (badge != nullptr)
        addAndMakeVisible (*badge);
    addMouseListener (&listener, true);
}

UserProfileListItem::~UserProfileListItem()
{
    releaseProfileImageDownload();
    removeMouseListener (&listener);
}

void UserProfileListItem::paint (juce::Graphics& g)
{
    const float s = (float)getWidth() / (float)designWidth;
    drawProfileImage (g, { 0.0f, 1.0f * s, 58.0f * s, 58.0f * s });
}

void UserProfileListItem::resized()
{
    const float s = (float)getWidth() / (float)designWidth;
    nameLabel.setBounds (enclosing (s, 77, 21, 195, 24));
    followButton.setBounds (enclosing (s, 274, 19, 100, 32));
    const auto font = EmbeddedFonts::font (EmbeddedFonts::getInterRegular(), 19.2f * s);
    nameLabel.setFont (font);
    if (badge != nullptr)
    {
        const auto box = enclosing (s, 88, 25, 27, 16).translated (nameWidthIn (font), 0);
        badge->setTransformToFit (box.toFloat(), juce::RectanglePlacement::centred);
    }
}

void UserProfileListItem::ThisMouseListener::mouseUp (const juce::MouseEvent& event)
{
    if (event.originalComponent == &row->followButton)
        return;
    const juce::String name = juce::String::fromUTF8 (row->userInfo.name.c_str());
    juce::Component::SafePointer<SwapnelMainComponent> page (&row->mainComponent);
    juce::MessageManager::callAsync (
        [page, name]
        {
            if (page != nullptr)
                page->showUserProfile (name);
        });
    // The pop-up deletes this row as it closes.
    UserProfilesList::closeListPopups (*row);
}

UserProfilesList::UserProfilesList (juce::String title, juce::Array<SwapnelUserInfo> users, SwapnelMainComponent& main,
                                    SwapnelManager& sharing)
    : titleLabel (title, title)
{
    closeButton = std::make_unique<CloseButtonX> ("Close User Profiles List");
    closeButton->setColour (juce::TextButton::buttonColourId, juce::Colour (0xffe3e3e3));
    closeButton->setColour (juce::TextButton::textColourOffId, juce::Colour (0xff030303));
    for (const auto& user : users)
    {
        items.push_back (std::make_unique<UserProfileListItem> (user, main, sharing));
        content.addAndMakeVisible (*items.back());
    }
    closeButton->onClick = [this]
    {
        if (auto* parent = getParentComponent())
            parent->exitModalState (0);
    };
    titleLabel.setJustificationType (juce::Justification::centred);
    viewport.setViewedComponent (&content, false);
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (*closeButton);
    addAndMakeVisible (viewport);
    setSize (designWidth, designHeight);
}

UserProfilesList::~UserProfilesList() { viewport.setViewedComponent (nullptr, false); }

void UserProfilesList::resized()
{
    const float s = (float)getWidth() / (float)designWidth;
    const int h = (int)(23.0f * s);
    auto area = getLocalBounds();
    auto strip = area.removeFromTop (juce::jmin (h, area.getHeight()));
    closeButton->setBounds (strip.removeFromRight (h));
    strip.removeFromLeft (h);
    titleLabel.setBounds (strip);
    area.removeFromTop (juce::jmin (h, area.getHeight()));
    area.removeFromBottom (juce::jmin ((int)(30.0f * s), area.getHeight()));
    viewport.setBounds (0, area.getY(), getWidth(), area.getHeight());

    const int rowHeight = (int)(60.0f * s);
    const int pitch = (int)(70.0f * s);
    const int n = (int)items.size();
    content.setSize (viewport.getWidth() - (int)(8.0f * s), n == 0 ? 0 : n * pitch - (int)(10.0f * s));
    for (int i = 0; i < n; ++i)
        items[(size_t)i]->setBounds (0, i * pitch, content.getWidth(), rowHeight);
    titleLabel.setFont (EmbeddedFonts::font (EmbeddedFonts::getInterBold(), 23.0f * s));
}

int UserProfilesList::closeListPopups (juce::Component& from)
{
    // The modal components of this window, most recent first; other windows' are not ours.
    auto* window = from.getTopLevelComponent();
    auto& modal = *juce::ModalComponentManager::getInstance();
    juce::Array<juce::Component::SafePointer<juce::Component>> ours;
    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        if (auto* c = modal.getModalComponent (i); c != nullptr && c->getTopLevelComponent() == window)
            ours.add (c);

    int closed = 0;
    for (auto& c : ours)
    {
        if (c == nullptr)
            continue;
        if (contentOf<UserProfilesList> (c.getComponent()) == nullptr)
        {
            // The own profile's pop-up beneath the lists goes too, unless it holds an edit.
            auto* editor = contentOf<UserProfileEditor> (c.getComponent());
            if (closed > 0 && editor != nullptr && ! editor->hasUnsavedChanges())
            {
                c->exitModalState (0);
                ++closed;
            }
            break;
        }
        c->exitModalState (0);
        ++closed;
    }
    return closed;
}

} // namespace Korvel
