/*
 * Checks the installed picture archive through KorvelResourceLoader, from lookup by name to
 * decoded pixels. A global test environment first points the common application data folder at the
 * build tree, so the loads in the tests read that data. Two tables drive most tests: the pages'
 * names with their frame counts, and the widget strips, which must agree with the first table. A
 * frame count of 0 sends a name down the drawing path; any other count takes the picture path,
 * where the height is divided by it. Everything after the includes and the thread mark is compiled
 * only when KORVEL_TEST_INSTALLED_DATA_DIR is defined.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "core/io/File.h"
#include "library/KorvelResourceLoader.h"
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

// The archive that the build draws into the installed-data tree, opened the way the window
// opens it.
#ifdef KORVEL_TEST_INSTALLED_DATA_DIR

namespace
{
// The tests divide by the frame count, so a row with 0 has to leave for the drawing path before
// any division.
struct Named
{
    // Passed to the loader as it stands. Parts of it steer the tests too: a "Knob" prefix adds the
    // frame checks, and "DarkMode" calls for a light partner.
    const char* name;
    int frames; // 0: a drawing; 1: a single picture; more: a vertical film strip
};

// Every name the pages ask for, with the frame count the page passes.
const Named pageEntries[] = {
    { "Amp&CabViewDarkMode.png", 1 },
    { "Amp&CabViewDarkModeNeuralTracer.png", 1 },
    { "Amp&CabViewDarkModeNeuralTracer2.png", 1 },
    { "Amp&CabViewLightMode.png", 1 },
    { "Amp&CabViewLightModeNeuralTracer.png", 1 },
    { "Amp&CabViewLightModeNeuralTracer2.png", 1 },
    { "AnimationLoading.png", 24 },
    { "Artist Pack Icon.svg", 0 },
    { "BackgroundDarkMode.jpg", 1 },
    { "BackgroundLightMode.png", 1 },
    { "ButtonAmpCabViewSelectorDarkMode.png", 2 },
    { "ButtonAmpCabViewSelectorLightMode.png", 2 },
    { "ButtonEqV2.png", 2 },
    { "ButtonEqViewSelectorDarkMode.png", 2 },
    { "ButtonEqViewSelectorLightMode.png", 2 },
    { "ButtonFootswitchV2.png", 2 },
    { "ButtonFootswitchVolWahV2.png", 2 },
    { "ButtonFxViewSelectorDarkMode.png", 2 },
    { "ButtonFxViewSelectorLightMode.png", 2 },
    { "ButtonMetalToggleHorizontal.png", 2 },
    { "ButtonMetalToggleVertical.png", 2 },
    { "ButtonMetalToggleVolWahV2.png", 2 },
    { "ButtonMidiDarkMode.png", 2 },
    { "ButtonMidiLightMode.png", 2 },
    { "ButtonStompsViewSelectorDarkMode.png", 2 },
    { "ButtonStompsViewSelectorLightMode.png", 2 },
    { "ButtonThreeWayToggleDarkMode.png", 3 },
    { "ButtonThreeWayToggleLightMode.png", 3 },
    { "ButtonTunerDarkMode.png", 2 },
    { "ButtonTunerLightMode.png", 2 },
    { "CabSpeakerFull.png", 1 },
    { "DefaultPack.jpg", 1 },
    { "FaderBoost.png", 1 },
    { "IconAccount.svg", 0 },
    { "IconAddFile.svg", 0 },
    { "IconAddFolder.svg", 0 },
    { "IconArrowLeft.svg", 0 },
    { "IconArrowRight.svg", 0 },
    { "IconArtist.svg", 0 },
    { "IconBrowserFilter.svg", 0 },
    { "IconClose.svg", 0 },
    { "IconDice.svg", 0 },
    { "IconDropDown.svg", 0 },
    { "IconFavouriteOff.svg", 0 },
    { "IconFavouriteOn.svg", 0 },
    { "IconFile.svg", 0 },
    { "IconFolder.svg", 0 },
    { "IconFolderOpen.svg", 0 },
    { "IconFolderStack.svg", 0 },
    { "IconGear.svg", 0 },
    { "IconInfo.svg", 0 },
    { "IconInputLevelListener.svg", 0 },
    { "IconLocalLibrary.svg", 0 },
    { "IconLock2Closed.svg", 0 },
    { "IconLock2Open.svg", 0 },
    { "IconNeuralTracer.svg", 0 },
    { "IconNull.svg", 0 },
    { "IconPower.svg", 0 },
    { "IconPowerButton.svg", 0 },
    { "IconReset.svg", 0 },
    { "IconResetArrow.svg", 0 },
    { "IconResize.svg", 0 },
    { "IconSave.svg", 0 },
    { "IconSearch.svg", 0 },
    { "IconSpeaker.svg", 0 },
    { "IconStar.svg", 0 },
    { "IconSwapnel.svg", 0 },
    { "IconTraceModeAdvanced.svg", 0 },
    { "IconTraceModeDefault.svg", 0 },
    { "IconTraceTypeAmp.svg", 0 },
    { "IconTraceTypeAmpCab.svg", 0 },
    { "IconTraceTypeStomp.svg", 0 },
    { "IconTraceTypeStompAmp.svg", 0 },
    { "IconTraceTypeStompAmpCab.svg", 0 },
    { "IconTunerMuteOff.svg", 0 },
    { "IconTunerMuteOn.svg", 0 },
    { "IconUpdate.svg", 0 },
    { "IconWarning.svg", 0 },
    { "IndicatorRedLed.png", 2 },
    { "IndicatorRedLedVolWah.png", 2 },
    { "KnobAmpBassV2.png", 129 },
    { "KnobAmpBiasV2.png", 129 },
    { "KnobAmpGainV2.png", 129 },
    { "KnobAmpLevelV2.png", 129 },
    { "KnobAmpMasterV2.png", 129 },
    { "KnobAmpMidsV2.png", 129 },
    { "KnobAmpPresenceV2.png", 129 },
    { "KnobAmpResonanceV2.png", 129 },
    { "KnobAmpSagV2.png", 129 },
    { "KnobAmpTrebleV2.png", 129 },
    { "KnobCabV2.png", 111 },
    { "KnobEqV2.png", 111 },
    { "KnobFooterDarkMode.png", 111 },
    { "KnobFooterLightMode.png", 111 },
    { "KnobMicrophone.png", 16 },
    { "KnobMicrophonePointer.png", 45 },
    { "KnobMicrophonePointerD112.png", 45 },
    { "KnobMicrophonePointerKM184Tilted.png", 45 },
    { "KnobMicrophonePointerMD421Tilted.png", 45 },
    { "KnobMicrophonePointerR121.png", 45 },
    { "KnobMicrophonePointerSM57Tilted.png", 45 },
    { "KnobMicrophonePointerU87.png", 45 },
    { "KnobOctaverShiftContinuousV2.png", 111 },
    { "KnobOctaverShiftSteppedV2.png", 13 },
    { "KnobPedal2StepsV2.png", 2 },
    { "KnobPedal6StepsV2.png", 6 },
    { "KnobPedalV2.png", 111 },
    { "KnobPedalVolume.png", 10 },
    { "KnobPedalWah.png", 10 },
    { "KnobTuner.png", 129 },
    { "PedalChorus.png", 1 },
    { "PedalCompressor.png", 1 },
    { "PedalDelay.png", 1 },
    { "PedalDoubler.png", 1 },
    { "PedalFlanger.png", 1 },
    { "PedalGraphicEQ.png", 1 },
    { "PedalOD1.png", 1 },
    { "PedalOD2.png", 1 },
    { "PedalOD3.png", 1 },
    { "PedalOD4.png", 1 },
    { "PedalOD5.png", 1 },
    { "PedalOD6.png", 1 },
    { "PedalOctaver.png", 1 },
    { "PedalPhaser.png", 1 },
    { "PedalReverb.png", 1 },
    { "PedalSpaceverb.png", 1 },
    { "PedalTracer3Knobs.png", 1 },
    { "PedalTracer4Knobs.png", 1 },
    { "PedalTracer5Knobs.png", 1 },
    { "PedalTremolo.png", 1 },
    { "PedalVolume.png", 1 },
    { "PedalWah.png", 1 },
    { "PellLogoDarkMode.png", 1 },
    { "PellLogoLightMode.png", 1 },
    { "PostEqViewOff.png", 1 },
    { "PostEqViewOn.png", 1 },
    { "TracerAmpImage.png", 1 },
    { "TracerCabSettingsBackground.png", 1 },
    { "TracerHardwareSetupAmp.png", 1 },
    { "TracerHardwareSetupAmpCab.png", 1 },
    { "TracerHardwareSetupStomp.png", 1 },
    { "TracerHardwareSetupStompAmp.png", 1 },
    { "TracerHardwareSetupStompAmpCab.png", 1 },
    { "TunerView.png", 1 },
    { "checked.svg", 0 },
    { "down-arrow.svg", 0 },
    { "trash-can.svg", 0 },
    // The like button's two hearts, named by the sharing pages.
    { "IconHeart.svg", 0 },
    { "IconHeartFilled.svg", 0 },
};

// The widget kit's strips as the pages build them: frame count and whether the strip is read
// from its last frame. Every one is a page entry with the same count.
struct KitStrip
{
    // Has to match a name in pageEntries exactly, as the kit test looks it up there.
    const char* name;
    // Same meaning as in Named, 0 being a drawing. A count that differs from the page entry's
    // fails the kit test.
    int frames;
    // For an LED this picks the frame that counts as lit: frame 0 when true, frame 1 when false.
    bool reversed;
};

const KitStrip kitStrips[] = {
    { "KnobAmpGainV2.png", 129, false },
    { "KnobAmpBassV2.png", 129, false },
    { "KnobTuner.png", 129, false },
    { "KnobCabV2.png", 111, false },
    { "KnobEqV2.png", 111, false },
    { "KnobPedalV2.png", 111, false },
    { "KnobFooterDarkMode.png", 111, false },
    { "KnobFooterLightMode.png", 111, false },
    { "KnobPedal6StepsV2.png", 6, false },
    { "KnobPedal2StepsV2.png", 2, false },
    { "KnobPedalVolume.png", 10, false },
    { "KnobOctaverShiftSteppedV2.png", 13, false },
    { "KnobMicrophone.png", 16, true },
    { "KnobMicrophonePointer.png", 45, false },
    { "ButtonThreeWayToggleDarkMode.png", 3, false },
    { "ButtonThreeWayToggleLightMode.png", 3, false },
    { "ButtonFootswitchV2.png", 2, false },
    { "ButtonMetalToggleVertical.png", 2, false },
    { "IndicatorRedLed.png", 2, true },
    { "ButtonEqV2.png", 2, false },
    { "AnimationLoading.png", 24, true },
    { "FaderBoost.png", 1, false },
    { "IconStar.svg", 0, false },
};

// The installed-data location points at the build tree before anything asks for the archive.
class BuiltArchive : public ::testing::Environment
{
public:
    // GoogleTest calls this before the first test, so the override is in place by the time a test
    // body reaches the loader.
    void SetUp() override
    {
        Tavrin::File::setSpecialLocationOverride (Tavrin::File::commonApplicationDataDirectory,
                                                  Tavrin::File (KORVEL_TEST_INSTALLED_DATA_DIR));
    }
    // Runs after the last test; the override therefore holds for the whole run and no test needs
    // to set it again.
    void TearDown() override { Tavrin::File::clearSpecialLocationOverrides(); }
};

// The variable exists for its initialiser: the registration has to happen before RUN_ALL_TESTS,
// and static initialisation does it without a main of its own. GoogleTest takes ownership of the
// object, so nothing here may delete it.
const auto* environment = ::testing::AddGlobalTestEnvironment (new BuiltArchive());

juce::Image image (const char* name) { return Korvel::KorvelResourceLoader::getImage (name); }

// The size a picture takes on a page: its pixels times the scale, with the fraction cut off. 701
// pixels at 0.35 are 245.35, hence 245. An invalid picture gives 0 x 0, which passes an upper
// bound, so a lower bound is needed to catch it.
juce::Point<int> designSize (const char* name, float factor)
{
    const juce::Image picture = image (name);
    return { int (float (picture.getWidth()) * factor), int (float (picture.getHeight()) * factor) };
}
} // namespace

TEST (ResourceArchive, EveryPageEntryDecodesWithWholeFrames)
{
    // Declared first so that it is destroyed last, after the images and drawings made below. The
    // variable does not hide the namespace of the same name: a name before :: is looked up among
    // namespaces and types only.
    juce::ScopedJuceInitialiser_GUI juce;
    // Pins the table's length: a row added or dropped has to change this number as well.
    EXPECT_EQ (std::size (pageEntries), size_t (149));
    for (const auto& entry : pageEntries)
    {
        // Adds the entry's name to each failure message in this pass of the loop, which would
        // otherwise give only a line of the test.
        SCOPED_TRACE (entry.name);
        // Decoded pictures stay in JUCE's cache until released; keep one at a time.
        juce::ImageCache::releaseUnusedImages();
        if (entry.frames == 0)
        {
            // A drawing's name asked for as a picture has to give an invalid image, not a
            // rendering of the drawing.
            EXPECT_FALSE (image (entry.name).isValid());
            const auto drawing = Korvel::KorvelResourceLoader::getDrawable (entry.name);
            // An ASSERT returns from the whole test, so the entries after a missing one go
            // unchecked in that run.
            ASSERT_NE (drawing, nullptr);
            // Catches a drawing that parses but has nothing to show.
            EXPECT_FALSE (drawing->getDrawableBounds().isEmpty());
            continue;
        }
        const juce::Image picture = image (entry.name);
        ASSERT_TRUE (picture.isValid());
        // A remainder would shift each later frame against the artwork: 129 frames of 100 rows
        // need 12,900 rows, and 12,901 would fail.
        EXPECT_EQ (picture.getHeight() % entry.frames, 0);
        const int frameHeight = picture.getHeight() / entry.frames;
        EXPECT_GE (frameHeight, 16);
        // Knob strips are square frames; consecutive frames of a knob differ.
        if (entry.frames > 3 && juce::String (entry.name).startsWith ("Knob")
            && ! juce::String (entry.name).startsWith ("KnobPedalVolume")
            && entry.name != juce::String ("KnobPedalWah.png"))
        {
            // Reached by knobs with more than 3 frames. KnobPedal2StepsV2 stays out by its count,
            // the volume and wah strips by name although they have 10 frames.
            EXPECT_EQ (picture.getWidth(), frameHeight);
            // The clipped images refer to areas of the strip's own pixels, so taking two frames
            // copies none.
            const auto first = picture.getClippedImage ({ 0, 0, picture.getWidth(), frameHeight });
            const auto last =
                picture.getClippedImage ({ 0, frameHeight * (entry.frames - 1), picture.getWidth(), frameHeight });
            // Compares the first frame with the last on every second column of every second row,
            // about a quarter of the pixels, and both loops stop at the first difference.
            bool differ = false;
            for (int y = 0; y < frameHeight && ! differ; y += 2)
                for (int x = 0; x < picture.getWidth() && ! differ; x += 2)
                    differ = first.getPixelAt (x, y) != last.getPixelAt (x, y);
            EXPECT_TRUE (differ);
        }
    }
}

// The tool draws one picture for names that show the same art; the loader then holds it once.
TEST (ResourceArchive, NamesOfOneArtShareOneBlock)
{
    // Has to come before findArchive, which is expected to return the archive loaded here. This
    // test compares entries and decodes no picture, so it starts no JUCE GUI.
    Korvel::KorvelResourceLoader::loadArchive ("Korvel");
    const auto* archive = Korvel::KorvelResourceLoader::findArchive ("Korvel");
    ASSERT_NE (archive, nullptr);
    const auto* gain = archive->findEntry ("KnobAmpGainV2.png");
    ASSERT_NE (gain, nullptr);
    // The comparison is of pointers: the names must lead to the very same entry, and two entries
    // with equal contents would fail.
    for (const char* name : { "KnobAmpBassV2.png", "KnobAmpMidsV2.png", "KnobAmpTrebleV2.png", "KnobAmpMasterV2.png",
                              "KnobAmpResonanceV2.png", "KnobAmpPresenceV2.png", "KnobAmpLevelV2.png" })
        EXPECT_EQ (archive->findEntry (name), gain) << name;
    EXPECT_EQ (archive->findEntry ("KnobAmpSagV2.png"), archive->findEntry ("KnobAmpBiasV2.png"));
    // The counter-check: a lookup that returned one entry for every name would pass the equalities
    // above but not this.
    EXPECT_NE (archive->findEntry ("KnobAmpSagV2.png"), gain);
    EXPECT_EQ (archive->findEntry ("PedalTracer5Knobs.png"), archive->findEntry ("PedalTracer3Knobs.png"));
    // Strictly fewer blocks than entries, so at least one block serves more than one name.
    EXPECT_LT (archive->getNumBlocks(), archive->getNumEntries());
}

TEST (ResourceArchive, TwoFrameStripsShowTwoStates)
{
    juce::ScopedJuceInitialiser_GUI juce;
    for (const auto& entry : pageEntries)
    {
        if (entry.frames != 2)
            continue;
        SCOPED_TRACE (entry.name);
        juce::ImageCache::releaseUnusedImages();
        const juce::Image strip = image (entry.name);
        // Frame 1 starts at row h, so the pixel at (x, y) in frame 0 has its partner at (x, y +
        // h).
        const int h = strip.getHeight() / 2;
        int changed = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < strip.getWidth(); ++x)
                changed += strip.getPixelAt (x, y) != strip.getPixelAt (x, y + h) ? 1 : 0;
        // More than one percent of a frame's pixels must change: a 100 x 50 frame has 5,000, so 51
        // are needed. An invalid strip counts 0 against a limit of 0 and fails too, because the
        // comparison is strict.
        EXPECT_GT (changed, strip.getWidth() * h / 100);
    }
}

TEST (ResourceArchive, ThemeVariantsShareTheirSize)
{
    juce::ScopedJuceInitialiser_GUI juce;
    for (const auto& entry : pageEntries)
    {
        const juce::String name (entry.name);
        if (! name.contains ("DarkMode"))
            continue;
        // The extension is replaced as well because one pair differs in format:
        // BackgroundDarkMode.jpg has BackgroundLightMode.png as its partner.
        const juce::String light = name.replace ("DarkMode", "LightMode").replace (".jpg", ".png");
        SCOPED_TRACE (light);
        juce::ImageCache::releaseUnusedImages();
        const juce::Image a = Korvel::KorvelResourceLoader::getImage (name),
                          b = Korvel::KorvelResourceLoader::getImage (light);
        // Only the light picture needs this check. If the dark one were invalid, its empty bounds
        // would differ from these and fail the next line.
        ASSERT_TRUE (b.isValid());
        EXPECT_EQ (a.getBounds(), b.getBounds());
    }
}

// The window recolours its icons by replacing one colour: black, or the sharing pages' grey.
TEST (ResourceArchive, DrawingsCarryTheColourTheWindowReplaces)
{
    juce::ScopedJuceInitialiser_GUI juce;
    for (const auto& entry : pageEntries)
    {
        if (entry.frames != 0)
            continue;
        SCOPED_TRACE (entry.name);
        const juce::String name (entry.name);
        // These two drawings are drawn in the grey 0xffdbdbdb, the others in black.
        const bool grey = name == "IconLocalLibrary.svg" || name == "Artist Pack Icon.svg";
        // Not const, because replaceColour changes the drawing itself.
        auto drawing = Korvel::KorvelResourceLoader::getDrawable (name);
        ASSERT_NE (drawing, nullptr);
        // replaceColour returns true only if it found the colour, and it matches exactly: a
        // drawing in a nearly black shade would fail. Red merely has to differ from both colours
        // sought.
        EXPECT_TRUE (
            drawing->replaceColour (grey ? juce::Colour (0xffdbdbdb) : juce::Colours::black, juce::Colours::red));
    }
}

TEST (ResourceArchive, DesignSizesFitThePageLayouts)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // Stomp faces within the stomps grid's 244 x 308 pitch, tall enough for the footswitch at 245.
    for (const char* pedal :
         { "PedalChorus.png", "PedalCompressor.png", "PedalDoubler.png", "PedalFlanger.png", "PedalGraphicEQ.png",
           "PedalOctaver.png", "PedalPhaser.png", "PedalTracer3Knobs.png", "PedalTremolo.png", "PedalOD1.png",
           "PedalOD2.png", "PedalOD3.png", "PedalOD4.png", "PedalOD5.png", "PedalOD6.png" })
    {
        SCOPED_TRACE (pedal);
        // The limits below leave a height of 273 to 308 units: a picture 800 pixels high becomes
        // 280 and fits.
        const auto size = designSize (pedal, 0.35f);
        EXPECT_LE (size.x, 244);
        EXPECT_LE (size.y, 308);
        EXPECT_GE (size.y, 245 + 28);
    }
    // Wide faces hold controls from c - 128 to c + 130 with room for a 0.36 knob.
    for (const char* pedal : { "PedalDelay.png", "PedalReverb.png", "PedalSpaceverb.png" })
        EXPECT_GE (designSize (pedal, 0.35f).x, 2 * (130 + 25));
    // PedalTracer5Knobs is not in the list above; having the same size as PedalTracer3Knobs brings
    // it under the same limits.
    EXPECT_EQ (image ("PedalTracer3Knobs.png").getBounds(), image ("PedalTracer5Knobs.png").getBounds());
    // The volume and wah faces keep their footswitch column at (c + 73, 292) inside.
    EXPECT_EQ (image ("PedalWah.png").getBounds(), image ("PedalVolume.png").getBounds());
    // The wah face has just been shown to have the same bounds, so measuring the volume face
    // covers both.
    const auto volume = designSize ("PedalVolume.png", 0.285f);
    EXPECT_GE (volume.y, 292 + 16);
    EXPECT_GE (volume.x / 2 + 73 + 16, 0);
    // With c as half the width, the column ends at c + 89. A width of 177 just fits, as 88 + 89 =
    // 177; at 176 the sum is again 177 and the check fails.
    EXPECT_LE (volume.x / 2 + 73 + 16, volume.x);
    // Amp knobs at 0.46 stay narrower than the row's 81-unit pitch.
    EXPECT_LT (int (float (image ("KnobAmpGainV2.png").getWidth()) * 0.46f), 81);
    // The full-page pictures keep the 980 x 637 proportion of the pages they fill.
    for (const char* page : { "Amp&CabViewDarkMode.png", "TunerView.png", "PostEqViewOn.png" })
        EXPECT_EQ (image (page).getWidth() * 637, image (page).getHeight() * 980) << page;
}

// The kit's strips are page entries with the frame counts the widgets are given, drawn in whole
// frames, and an LED is read the way round that lights it when on.
TEST (ResourceArchive, KitStripsHoldTheirWidgetsFrames)
{
    juce::ScopedJuceInitialiser_GUI juce;
    for (const auto& strip : kitStrips)
    {
        SCOPED_TRACE (strip.name);
        // The names are compared through juce::String because == between two char pointers would
        // compare addresses, not text.
        const auto listed = std::find_if (std::begin (pageEntries), std::end (pageEntries),
                                          [&] (const Named& e) { return juce::String (e.name) == strip.name; });
        // Has to stop the test here, since the next line dereferences the iterator.
        ASSERT_NE (listed, std::end (pageEntries));
        EXPECT_EQ (listed->frames, strip.frames);
        juce::ImageCache::releaseUnusedImages();
        if (strip.frames == 0)
        {
            EXPECT_NE (Korvel::KorvelResourceLoader::getDrawable (strip.name), nullptr);
            continue;
        }
        const juce::Image picture = image (strip.name);
        ASSERT_TRUE (picture.isValid());
        EXPECT_EQ (picture.getHeight() % strip.frames, 0);
        // An LED lights in the frame its widget shows when on: frame 0 when read reversed.
        if (juce::String (strip.name).startsWith ("Indicator"))
        {
            // Two frames are taken for granted: the one Indicator strip in the table has 2.
            const int h = picture.getHeight() / 2;
            // Adds up a frame's red, each pixel weighted by its alpha: red 200 counts 51,000 when
            // opaque and nothing when fully transparent, whatever colour is stored there.
            const auto redLight = [&] (int frame)
            {
                // An opaque full-red pixel adds 65,025, so a 32-bit sum would overflow after some
                // 33,000 of them, fewer than a 182 x 182 frame holds.
                juce::int64 sum = 0;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < picture.getWidth(); ++x)
                    {
                        const auto pixel = picture.getPixelAt (x, frame * h + y);
                        sum += pixel.getRed() * pixel.getAlpha();
                    }
                return sum;
            };
            // IndicatorRedLed.png is marked reversed, so frame 0 is the lit one and must hold more
            // red than frame 1.
            const int on = strip.reversed ? 0 : 1;
            EXPECT_GT (redLight (on), redLight (1 - on));
        }
    }
}

#endif
