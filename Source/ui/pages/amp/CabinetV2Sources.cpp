// The impulse-response sources of the traced cabinets: the source buttons, the internal
// cabinet boxes, the external IR boxes with their files and actions, and the pointer pictures.

#include "ui/pages/amp/CabinetV2View.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "framework/juce_ext/FileManagerName.h"
#include "framework/juce_ext/JuceConversions.h"
#include "library/KorvelResourceLoader.h"
#include "processor/KorvelProfilerAudioProcessor.h"
#include "ui/pages/amp/InternalCabinetNames.h"
#include "ui/look/AlertManager.h"
#include "ui/look/DesktopSeams.h"

namespace Korvel
{

namespace
{
constexpr int loadItem = 1, removeItem = 2, revealItem = 3, firstFileItem = 4;

const char* modeKey (int c) { return c == 0 ? "TracerAmpCabIRMode1" : "TracerAmpCabIRMode2"; }
const char* internalKey (int c) { return c == 0 ? "TracerAmpInternalCabIR1" : "TracerAmpInternalCabIR2"; }

void sortNaturally (juce::StringArray& names)
{
    std::sort (names.begin(), names.end(),
               [] (const juce::String& a, const juce::String& b) { return a.compareNatural (b, false) < 0; });
}
} // namespace

juce::String CabinetV2View::metadataText (const juce::String& key) const
{
    const auto value = processor.getMetadataValue (Tavrin::juce_ext::fromJuce (key));
    return value.isString() ? Tavrin::juce_ext::toJuce (value.getString()) : juce::String();
}

juce::String CabinetV2View::checkImpulseResponse (const juce::File& file)
{
    std::error_code error;
    const std::filesystem::path path (file.getFullPathName().toStdString());
    if (! std::filesystem::exists (path, error) || std::filesystem::is_directory (path, error))
        return "Error: selected external IR doesn't exist";
    if (! std::filesystem::is_regular_file (path, error))
        return "Error: the selected external IR is not a regular file";
    if (! file.getFileExtension().equalsIgnoreCase (".wav"))
        return "Error: the selected external IR is not a .wav file";
    const auto size = file.getSize();
    if (size <= 12)
        return "Error: the selected external IR is empty";
    if (size > maximumImpulseResponseBytes)
        return "Error: the selected external IR is too large";
    juce::FileInputStream in (file);
    char header[12] = {};
    if (! in.openedOk() || in.read (header, 12) != 12)
        return "Error: the selected external IR cannot be read";
    if (std::memcmp (header, "RIFF", 4) != 0 || std::memcmp (header + 8, "WAVE", 4) != 0)
        return "Error: the selected external IR is not a WAV file";
    return {};
}

bool CabinetV2View::writeMetadata (const juce::String& key, const juce::String& value)
{
    const auto result = processor.setMetadataValue (Tavrin::juce_ext::fromJuce (key),
                                                    Tavrin::Variant (Tavrin::juce_ext::fromJuce (value)));
    if (result.wasOk())
        return true;
    raiseError ("The cabinet could not take this setting: " + Tavrin::juce_ext::toJuce (result.getMessage()));
    return false;
}

void CabinetV2View::raiseError (const juce::String& message)
{
    auto* alert = AlertManager::createAlertWindow (juce::MessageBoxIconType::WarningIcon, "Error", message, this,
                                                   &PopupAlertsLookAndFeel::getInstance());
    alert->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey));
    AlertManager::showAlert (alert, nullptr, false, nullptr, 8);
}

void CabinetV2View::buttonClicked (juce::Button* button)
{
    for (int c = 0; c < 2; ++c)
    {
        auto cab = cabinet (c);
        if (button == cab.internalButton || button == cab.externalButton)
        {
            sourceClicked (c, button == cab.internalButton, button->getToggleState());
            return;
        }
    }
}

void CabinetV2View::sourceClicked (int c, bool internal, bool nowOn)
{
    const int status = parameterOf (c, 7);
    if (! nowOn)
    {
        writeParameterGesture (processor, status, 0.0f);
        return;
    }
    const juce::String mode = internal ? "TracerAmpCabIRModeInternal" : "TracerAmpCabIRModeExternal";
    if (metadataText (modeKey (c)) != mode && ! writeMetadata (modeKey (c), mode))
    {
        cabinet (c).externalButton->setToggleState (false, juce::dontSendNotification);
        cabinet (c).internalButton->setToggleState (false, juce::dontSendNotification);
        return;
    }
    if (parameterValue (processor, status) < 0.5f)
        writeParameterGesture (processor, status, 1.0f);
    auto cab = cabinet (c);
    (internal ? cab.externalButton : cab.internalButton)->setToggleState (false, juce::dontSendNotification);
}

void CabinetV2View::onVisibilityChanged()
{
    if (! isVisible())
        return;
    auto names = internalCabinetNames (processor.getCabinetManager());
    sortNaturally (names);
    for (int c = 0; c < 2; ++c)
    {
        auto& box = *cabinet (c).internalBox;
        box.clear (juce::dontSendNotification);
        for (int i = 0; i < names.size(); ++i)
            box.addItem (names[i], i + 1);
        box.setText (metadataText (internalKey (c)), juce::dontSendNotification);
    }
    updateExternalIRComboBox (externalBox1, metadataText ("TracerAmpExternalCabIR1"));
    updateExternalIRComboBox (externalBox2, metadataText ("TracerAmpExternalCabIR2"));
    getMicrophonePointerImage (0);
    getMicrophonePointerImage (1);
}

void CabinetV2View::internalBoxChanged (int c)
{
    auto& box = *cabinet (c).internalBox;
    if (! writeMetadata (internalKey (c), box.getText()))
        box.setText (metadataText (internalKey (c)), juce::dontSendNotification);
    getMicrophonePointerImage (c);
}

void CabinetV2View::getMicrophonePointerImage (int c)
{
    auto& pointer = *cabinet (c).pointer;
    pointer.setFilmStrip (
        KorvelResourceLoader::getImage (CabinetPad::microphonePointerStrip (metadataText (internalKey (c)))), 45);
    // The new strip's frame is the pointer's design size from now on.
    if (auto* helper = getResizeHelper())
        helper->setDesignBounds (pointer, 0, pointer.getWidth(), pointer.getHeight());
    pointer.repaint();
    // The new frame size needs placing again.
    press[c].x = -1.0f;
    resized();
    if (isVisible())
        onSlowTimerTick();
}

int CabinetV2View::cabinetOfExternalBox (const juce::ComboBox& box) const
{
    return &box == &externalBox1 ? 0 : &box == &externalBox2 ? 1 : -1;
}

juce::File CabinetV2View::fileOfItem (const juce::ComboBox& box, int itemId) const
{
    const int c = cabinetOfExternalBox (box);
    if (c < 0)
        return {};
    const auto found = externalFiles[c].find (itemId);
    return found != externalFiles[c].end() ? found->second : juce::File();
}

void CabinetV2View::updateExternalIRComboBox (juce::ComboBox& box, const juce::String& path)
{
    const int c = cabinetOfExternalBox (box);
    box.clear (juce::dontSendNotification);
    box.addItem ("Load...", loadItem);
    if (c >= 0)
        externalFiles[c].clear();

    const juce::File current = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    const auto problem = path.isEmpty()            ? juce::String ("No external IR selected")
                         : current == juce::File() ? juce::String ("Error: selected external IR doesn't exist")
                                                   : checkImpulseResponse (current);
    if (problem.isNotEmpty())
        box.setTextWhenNothingSelected (problem);
    else
    {
        // Every regular ".wav" file beside it, whatever the letter case of the extension.
        juce::Array<juce::File> files;
        for (const auto& entry :
             juce::RangedDirectoryIterator (current.getParentDirectory(), false, "*", juce::File::findFiles))
            if (entry.getFile().getFileExtension().equalsIgnoreCase (".wav"))
                files.add (entry.getFile());
        std::sort (files.begin(), files.end(),
                   [] (const juce::File& a, const juce::File& b)
                   {
                       const int byName =
                           a.getFileNameWithoutExtension().compareNatural (b.getFileNameWithoutExtension(), false);
                       return byName != 0 ? byName < 0 : a.getFileName() < b.getFileName();
                   });
        box.addSeparator();
        int selected = 0;
        for (int i = 0; i < files.size(); ++i)
        {
            box.addItem (files[i].getFileNameWithoutExtension(), firstFileItem + i);
            if (c >= 0)
                externalFiles[c][firstFileItem + i] = files[i];
            if (files[i] == current)
                selected = firstFileItem + i;
        }
        box.addSeparator();
        box.addItem ("Remove", removeItem);
        box.addItem (Tavrin::juce_ext::revealInFileManagerText(), revealItem);
        if (selected != 0)
            box.setSelectedId (selected, juce::dontSendNotification);
        else
            box.setText (current.getFileNameWithoutExtension(), juce::dontSendNotification);
    }
    if (c >= 0)
        cabinet (c).externalCycle->setItemRange (1, box.getNumItems() - 3);
}

void CabinetV2View::reveal (const juce::File& file) { desktopSeams().showInFileManager (file, this); }

void CabinetV2View::externalIRComboBoxChanged (juce::ComboBox& box, const juce::String& key)
{
    const int c = cabinetOfExternalBox (box);
    if (c < 0)
        return;
    const int id = box.getSelectedId();
    const auto rebuild = [this, &box, key] { updateExternalIRComboBox (box, metadataText (key)); };
    if (id == loadItem)
    {
        juce::Component::SafePointer<CabinetV2View> view (this);
        FileChooserRequest request;
        request.title = "Select an Impulse Response .wav file to load...";
        request.patterns = "*.wav;*.WAV";
        desktopSeams().chooseFiles (request,
                                    [view, c, key] (const juce::Array<juce::File>& chosen)
                                    {
                                        if (view == nullptr)
                                            return;
                                        auto& target = *view->cabinet (c).externalBox;
                                        if (! chosen.isEmpty())
                                        {
                                            const auto problem = checkImpulseResponse (chosen[0]);
                                            if (problem.isNotEmpty())
                                                view->raiseError (problem + "\n" + chosen[0].getFullPathName());
                                            else
                                                (void)view->writeMetadata (key, chosen[0].getFullPathName());
                                        }
                                        view->updateExternalIRComboBox (target, view->metadataText (key));
                                    });
    }
    else if (id == removeItem)
    {
        (void)writeMetadata (key, {});
        rebuild();
    }
    else if (id == revealItem)
    {
        const juce::File current (metadataText (key));
        if (checkImpulseResponse (current).isEmpty())
            reveal (current);
        rebuild();
    }
    else if (const auto file = fileOfItem (box, id); file != juce::File())
    {
        const auto problem = checkImpulseResponse (file);
        if (problem.isNotEmpty())
        {
            raiseError (problem);
            rebuild();
        }
        else if (! writeMetadata (key, file.getFullPathName()))
            rebuild();
    }
}

} // namespace Korvel
