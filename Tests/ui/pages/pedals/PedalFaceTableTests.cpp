// The faces as data: what each binds, that everything a face names is in the archive, the
// value texts of each kind and where the layout puts things.

#include "PedalsTestSupport.h"

#include <map>

#include "library/KorvelResourceLoader.h"
#include "ui/pages/pedals/EffectsComponent.h"
#include "support/ui/Snapshot.h"
#include "processor/HostParameterTable.h"
#include "ui/editor/widgets/FilmStripKnob.h"

namespace
{
using namespace PedalsTesting;

// Builds a fresh face on the heap from its class name, so the tables below can name faces as plain
// text. The slot reaches the tracer alone; for other names it is ignored.
std::unique_ptr<PedalFace> makeFace (KorvelProfilerAudioProcessor& p, const juce::String& className, int slot = 0)
{
    if (className == "PedalCompressorComponent")
        return std::make_unique<PedalCompressorComponent> (p);
    if (className == "PedalOd1Component")
        return std::make_unique<PedalOd1Component> (p);
    if (className == "PedalOd2Component")
        return std::make_unique<PedalOd2Component> (p);
    if (className == "PedalOd3Component")
        return std::make_unique<PedalOd3Component> (p);
    if (className == "PedalOd4Component")
        return std::make_unique<PedalOd4Component> (p);
    if (className == "PedalOd5Component")
        return std::make_unique<PedalOd5Component> (p);
    if (className == "PedalOd6Component")
        return std::make_unique<PedalOd6Component> (p);
    if (className == "PedalGraphicEqComponent")
        return std::make_unique<PedalGraphicEqComponent> (p);
    if (className == "PedalOctaverComponent")
        return std::make_unique<PedalOctaverComponent> (p);
    if (className == "PedalVolumeComponent")
        return std::make_unique<PedalVolumeComponent> (p);
    if (className == "PedalWahComponent")
        return std::make_unique<PedalWahComponent> (p);
    if (className == "PedalChorusComponent")
        return std::make_unique<PedalChorusComponent> (p);
    if (className == "PedalFlangerComponent")
        return std::make_unique<PedalFlangerComponent> (p);
    if (className == "PedalPhaserComponent")
        return std::make_unique<PedalPhaserComponent> (p);
    if (className == "PedalTremoloComponent")
        return std::make_unique<PedalTremoloComponent> (p);
    if (className == "PedalDoublerComponent")
        return std::make_unique<PedalDoublerComponent> (p);
    if (className == "PedalDelayComponent")
        return std::make_unique<PedalDelayComponent> (p);
    if (className == "PedalReverbComponent")
        return std::make_unique<PedalReverbComponent> (p);
    if (className == "PedalSpaceverbComponent")
        return std::make_unique<PedalSpaceverbComponent> (p);
    // The one face that exists in several slots: the same class binds a different block of
    // parameters for slot 0, 1 or 2, as the three tracer rows of faceBindings spell out.
    if (className == "PedalNeuralTracerComponent")
        return std::make_unique<PedalNeuralTracerComponent> (p, slot, "pedalNeuralTracerView");
    // An unknown name yields null. The binding test asserts on that, while the size and text tests
    // use the result straight away, so a name added to their tables needs a branch here first.
    return nullptr;
}

// One expected face: what to build, the host index and host name of its status parameter, and the
// host index behind each control. A position in controls is the control number that getControl,
// getSlider and getValueLabel take.
struct FaceBinding
{
    const char* className;
    int slot;
    int status;
    const char* statusName;
    std::vector<int> controls; // in binding order
};

// Written out by hand, so a face or host table that shifts an index fails. The order follows the
// face and not the host: compressor control 1 is parameter 16. The octaver lists 152 twice because
// its controls 3 and 4 share one parameter. The tracer slots lie six apart: status 162, 168, 174
// and first control 163, 169, 175.
const FaceBinding faceBindings[] = {
    { "PedalCompressorComponent", 0, 11, "Comp Status", { 12, 16, 14, 15, 13 } },
    { "PedalOd1Component", 0, 21, "Od2 Status", { 22, 23, 24 } },
    { "PedalOd2Component", 0, 25, "Od3 Status", { 26, 27, 28, 29 } },
    { "PedalOd3Component", 0, 17, "Od1 Status", { 18, 19, 20 } },
    { "PedalOd4Component", 0, 114, "Boost1 Status", { 115 } },
    { "PedalOd5Component", 0, 123, "Od4 Status", { 124, 125, 126, 127 } },
    { "PedalOd6Component", 0, 128, "Dist1 Status", { 129, 130, 131, 132 } },
    { "PedalGraphicEqComponent", 0, 116, "Boost2 Status", { 117, 118, 119, 120, 121, 122 } },
    { "PedalOctaverComponent", 0, 151, "Octaver Status", { 153, 154, 155, 152, 152 } },
    { "PedalVolumeComponent", 0, 145, "Volume Pedal Status", { 146 } },
    { "PedalWahComponent", 0, 147, "Wha1 Status", { 148, 149 } },
    { "PedalNeuralTracerComponent", 0, 162, "Tracer Stomp 1 Status", { 163, 164, 166, 167, 165 } },
    { "PedalNeuralTracerComponent", 1, 168, "Tracer Stomp 2 Status", { 169, 170, 172, 173, 171 } },
    { "PedalNeuralTracerComponent", 2, 174, "Tracer Stomp 3 Status", { 175, 176, 178, 179, 177 } },
    { "PedalChorusComponent", 0, 96, "Chorus Status", { 97, 98, 99 } },
    { "PedalFlangerComponent", 0, 100, "Flanger Status", { 101, 102, 103, 105 } },
    { "PedalPhaserComponent", 0, 106, "Phaser Status", { 107, 108, 109 } },
    { "PedalTremoloComponent", 0, 110, "Tremolo Status", { 111, 112 } },
    { "PedalDoublerComponent", 0, 156, "Doubler Status", { 159, 160, 161, 157, 158 } },
    { "PedalDelayComponent", 0, 75, "Delay Status", { 78, 85, 80, 76, 77, 79, 84, 83, 81, 82 } },
    { "PedalReverbComponent", 0, 86, "Reverb Status", { 95, 87, 88, 89, 90, 94, 93, 91, 92 } },
    { "PedalSpaceverbComponent",
      0,
      133,
      "Spaceverb Status",
      { 144, 134, 135, 136, 137, 141, 140, 138, 139, 142, 143 } },
};

class PedalFaceTable : public PedalsTest
{
};

// Each face switches its own status parameter, shows it on from exactly one half, and gives
// its footswitch and controls their parameters for binding and MIDI learn.
TEST_F (PedalFaceTable, EveryFaceBindsItsStatusAndControls)
{
    // Looked up by the status index, so number and name are pinned together; a parameter inserted
    // earlier in the host table shows up as a wrong name.
    const auto& table = hostParameterTable();
    for (const auto& binding : faceBindings)
    {
        SCOPED_TRACE (juce::String (binding.className) + " slot " + juce::String (binding.slot));
        auto face = makeFace (processor, binding.className, binding.slot);
        ASSERT_NE (face, nullptr);
        EXPECT_EQ (face->getStatusParameter(), binding.status);
        EXPECT_STREQ (table[(size_t)binding.status].name, binding.statusName);
        // The title is compared with the processor's own parameter name, cut at 72 characters, and
        // not with the literal in the row.
        EXPECT_EQ (face->getFootswitch().getTitle(), parameter (binding.status).getName (72));
        EXPECT_EQ (face->getFootswitch().getMidiLearnTarget().target, binding.status);
        // A target of -1 stands for no parameter, so the LED offers nothing to learn, and being
        // disabled it takes no part in switching.
        EXPECT_EQ (face->getLed().getMidiLearnTarget().target, -1);
        EXPECT_FALSE (face->getLed().isEnabled());

        // Has to stop the test on a mismatch: the loop runs to the face's count but indexes the
        // row's list, and an extra control would read past its end.
        ASSERT_EQ (face->getNumControls(), (int)binding.controls.size());
        for (int i = 0; i < face->getNumControls(); ++i)
        {
            const int index = binding.controls[(size_t)i];
            EXPECT_EQ (face->getParameterOf (i), index) << i;
            // The control comes back as a general component, and the learn target belongs to a
            // separate interface, hence the cast and the assertion before it is used.
            auto* learnable = dynamic_cast<MidiConfigurableControl*> (&face->getControl (i));
            ASSERT_NE (learnable, nullptr);
            EXPECT_EQ (learnable->getMidiLearnTarget().target, index);
            // Learning spans the full normalised range, whatever units the value label shows.
            EXPECT_EQ (learnable->getMidiLearnTarget().min, 0.0f);
            EXPECT_EQ (learnable->getMidiLearnTarget().max, 1.0f);
            // A control without a slider gives null here and has no double-click value to compare.
            if (auto* slider = face->getSlider (i))
            {
                EXPECT_DOUBLE_EQ (slider->getDoubleClickReturnValue(), parameter (index).getDefaultValue());
            }
        }

        // 0.5 and 0.49 sit on either side of the threshold. The sequence on, off, on makes the
        // later steps reverse the one before, so a face stuck in one state fails somewhere.
        for (const auto& [status, on] : { std::pair (0.5f, true), std::pair (0.49f, false), std::pair (1.0f, true) })
        {
            // Writing the parameter does not move the picture by itself; the tick is what copies
            // the state to the footswitch and the LED, so it has to come before the checks.
            automate (binding.status, status);
            face->onSlowTimerTick();
            EXPECT_EQ (face->getFootswitch().getToggleState(), on) << status;
            EXPECT_EQ (face->getLed().getToggleState(), on) << status;
        }
    }
}

// Everything a face names is in the archive, each strip holds whole frames, and a face is its
// background's size times its factor.
TEST_F (PedalFaceTable, EveryPictureResolvesAndEveryStripDividesIntoItsFrames)
{
    // The failed assertion leaves just this lambda, so the remaining pictures are still checked
    // and reported. The frame count must not be zero, since both checks divide by it. A strip 100
    // high with 3 frames would leave a remainder of 1 and fail.
    auto check = [] (const char* name, int frames)
    {
        SCOPED_TRACE (name);
        const auto image = KorvelResourceLoader::getImage (name);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getHeight() % frames, 0);
        EXPECT_GT (image.getHeight() / frames, 0);
    };
    // Walks the design rows themselves, so no face has to be built and a row is covered as soon as
    // it is in the table.
    for (const auto& design : pedalFaceTable())
    {
        SCOPED_TRACE (design.className);
        check (design.background, 1);
        // The painted picture is optional, with null for none. Where there is one it must match
        // the background's bounds exactly.
        if (design.painted != nullptr)
        {
            check (design.painted, 1);
            EXPECT_EQ (KorvelResourceLoader::getImage (design.painted).getBounds(),
                       KorvelResourceLoader::getImage (design.background).getBounds());
        }
        // Two frames, one per state. Which of them means on differs between faces, as
        // VolumeAndWahShowTheirOwnFrames checks.
        check (design.footswitch.strip, 2);
        check (design.led.strip, 2);
        // The frame count depends on the kind: a knob states its own, a toggle has two, and any
        // other kind is checked as a single picture.
        for (const auto& control : design.controls)
            check (control.strip, control.kind == FaceControlKind::knob     ? control.frames
                                  : control.kind == FaceControlKind::toggle ? 2
                                                                            : 1);
    }

    // Literal sizes and not ones computed from the pictures, so an exchanged background or a
    // changed factor is noticed here.
    const std::pair<const char*, juce::Point<int>> sizes[] = {
        { "PedalCompressorComponent", { 224, 294 } },   { "PedalGraphicEqComponent", { 224, 294 } },
        { "PedalVolumeComponent", { 182, 313 } },       { "PedalWahComponent", { 182, 313 } },
        { "PedalNeuralTracerComponent", { 224, 294 } }, { "PedalChorusComponent", { 224, 294 } },
        { "PedalDoublerComponent", { 224, 294 } },      { "PedalDelayComponent", { 329, 294 } },
        { "PedalReverbComponent", { 329, 294 } },       { "PedalSpaceverbComponent", { 329, 294 } },
    };
    for (const auto& [className, size] : sizes)
    {
        // No slot is given, so the tracer is built for slot 0.
        auto face = makeFace (processor, className);
        EXPECT_EQ (face->getWidth(), size.x) << className;
        EXPECT_EQ (face->getHeight(), size.y) << className;
        // The static calculation, fed with the face's own background and factor, must agree with
        // the size the constructor gave it.
        EXPECT_EQ (PedalFace::designSizeOf (face->getBackground(), face->getDesign().designFactor), size);
    }
    // An invalid image gives a zero size whatever the factor; the empty face in the next test
    // rests on this.
    EXPECT_EQ (PedalFace::designSizeOf (juce::Image(), 0.35f), juce::Point<int>());
}

// A face whose background is missing is an empty component: no layout, no division by zero.
TEST_F (PedalFaceTable, AMissingBackgroundGivesAnEmptyFace)
{
    // A copy of the row, so the changed names stay within this test. The footswitch, LED and
    // control strips are kept, which leaves the background and painted picture as the missing
    // parts.
    PedalFaceRow design = pedalFaceRow (PedalFaceKind::od1);
    design.background = "NoSuchPedal.png";
    design.painted = "NoSuchPedal.png";
    PedalFace face (processor, "Missing", design);
    EXPECT_EQ (face.getBounds(), juce::Rectangle<int>());
    // Giving the empty face a real size sets off its layout. The scale is current width over
    // design width, here 300 over 0, so the layout has to give up before it divides.
    face.setSize (300, 300);
    face.onSlowTimerTick();
    // Still at the origin, which shows that nothing was placed.
    EXPECT_EQ (face.getFootswitch().getPosition(), juce::Point<int>());
    // Painting has to cope without a background as well. The snapshot can be valid because the
    // face is 300 by 300 by now.
    const auto image = Korvel::Testing::renderSnapshot (face, 1.0f);
    EXPECT_TRUE (image.isValid());
}

// One expected text. The control is a position in the face's binding order, and the value is the
// normalised 0 to 1 parameter value, not the number on the label.
struct TextCase
{
    const char* className;
    int control;
    float value;
    const char* text;
};

// The value texts, one kind after the other: mapped ranges with units, the drives' tenths, the
// stepped attack and semitone labels.
TEST_F (PedalFaceTable, ValueLabelsShowTheirControlsValues)
{
    // Mapped ranges are linear where three points are given: the equaliser's 0, 0.5 and 1 read
    // -18, 0 and 18 dB. Stepped labels cut 0 to 1 into equal parts and hold the top end in the
    // last one. Attack has six: 0.5 × 6 = 3, the fourth step, "4"; 1.0 would be a seventh and
    // stays "6". Semitones have thirteen from -12: 0.9 × 13 = 11.7, step 11, "-1".
    const TextCase cases[] = {
        { "PedalCompressorComponent", 0, 0.5f, "-9.0 dB" },
        { "PedalCompressorComponent", 4, 0.5f, "2.5 : 1" },
        { "PedalCompressorComponent", 3, 0.5f, "275 ms" },
        { "PedalCompressorComponent", 1, 0.5f, "0.0 dB" },
        { "PedalCompressorComponent", 2, 0.0f, "1 ms" },
        { "PedalOd1Component", 0, 0.25f, "2.5" },
        { "PedalOd1Component", 0, 1.0f, "10.0" },
        { "PedalOd5Component", 0, 0.5f, "5.0" },
        { "PedalOd5Component", 2, 0.0f, "1" },
        { "PedalOd5Component", 2, 0.2f, "2" },
        { "PedalOd5Component", 2, 0.5f, "4" },
        { "PedalOd5Component", 2, 0.9f, "6" },
        { "PedalOd5Component", 2, 0.99f, "6" },
        { "PedalOd5Component", 2, 1.0f, "6" },
        { "PedalOctaverComponent", 4, 0.0f, "-12" },
        { "PedalOctaverComponent", 4, 0.5f, "-6" },
        { "PedalOctaverComponent", 4, 0.9f, "-1" },
        { "PedalOctaverComponent", 4, 0.95f, "0" },
        { "PedalOctaverComponent", 4, 1.0f, "0" },
        { "PedalOctaverComponent", 3, 0.0f, "-12.0" },
        { "PedalOctaverComponent", 3, 0.5f, "-6.0" },
        { "PedalOctaverComponent", 1, 0.5f, "50 %" },
        { "PedalGraphicEqComponent", 2, 0.5f, "0.0 dB" },
        { "PedalGraphicEqComponent", 0, 0.0f, "-18.0 dB" },
        { "PedalGraphicEqComponent", 5, 1.0f, "18.0 dB" },
        { "PedalVolumeComponent", 0, 0.5f, "50 %" },
        { "PedalNeuralTracerComponent", 2, 0.25f, "2.5" },
    };
    // One face per class, shared by its rows. Looking up a new name inserts a null pointer, which
    // is the cue to build the face.
    std::map<std::string, std::unique_ptr<PedalFace>> faces;
    for (const auto& c : cases)
    {
        auto& face = faces[c.className];
        if (face == nullptr)
            face = makeFace (processor, c.className);
        SCOPED_TRACE (juce::String (c.className) + " " + juce::String (c.control) + " at " + juce::String (c.value));
        auto* label = face->getValueLabel (c.control);
        ASSERT_NE (label, nullptr);
        // First the pure conversion, which needs no knob position; after it the same text has to
        // come out by way of the slider.
        EXPECT_EQ (label->textFor (c.value), c.text);
        // Shown through the knob as a drag shows it.
        face->getSlider (c.control)->setValue (c.value, juce::dontSendNotification);
        // The slider was set without notifying its listeners, so the label has to be told to read
        // it again.
        label->refresh();
        EXPECT_EQ (label->getText(), c.text);
    }
    // The octaver's toggle has no label.
    EXPECT_EQ (faces["PedalOctaverComponent"]->getValueLabel (0), nullptr);
}

// Typed text reads back through the label's own text: what a label shows, typed, gives that
// again; text that is no value of the label's range changes nothing.
TEST_F (PedalFaceTable, TypedValuesReadBackThroughTheLabelsText)
{
    // The three faces own the labels that the cases point to, so they have to outlive the table.
    PedalOd5Component drive (processor);
    PedalOctaverComponent octaver (processor);
    PedalCompressorComponent compressor (processor);
    // One typed entry. The value counts for accepted text alone; refused rows carry 0 as a filler.
    struct Typed
    {
        PedalValueLabel* label;
        const char* typed;
        bool accepted;
        float value;
    };
    // Continuous labels take a comma as well as a point, and a unit after the number. Out of range
    // is refused, not clamped: "11" on a 0 to 10 label. Stepped labels answer with the middle of
    // the step: "4" is the fourth of six, 3.5 / 6, and "-6" is step 6 of thirteen counted from 0,
    // 6.5 / 13. The middle keeps rounding from tipping the value into a neighbouring step.
    const Typed cases[] = {
        { drive.getValueLabel (0), "7.5", true, 0.75f },
        { drive.getValueLabel (0), "7,5", true, 0.75f },
        { drive.getValueLabel (0), "10", true, 1.0f },
        { drive.getValueLabel (0), "11", false, 0.0f },
        { drive.getValueLabel (0), "-1", false, 0.0f },
        { drive.getValueLabel (0), "abc", false, 0.0f },
        { drive.getValueLabel (0), "", false, 0.0f },
        { drive.getValueLabel (2), "4", true, 3.5f / 6.0f },
        { drive.getValueLabel (2), "1", true, 0.5f / 6.0f },
        { drive.getValueLabel (2), "6", true, 5.5f / 6.0f },
        { drive.getValueLabel (2), "7", false, 0.0f },
        { drive.getValueLabel (2), "0", false, 0.0f },
        { drive.getValueLabel (2), "four", false, 0.0f },
        { octaver.getValueLabel (4), "-6", true, 6.5f / 13.0f },
        { octaver.getValueLabel (4), "0", true, 12.5f / 13.0f },
        { octaver.getValueLabel (4), "-12", true, 0.5f / 13.0f },
        { octaver.getValueLabel (4), "1", false, 0.0f },
        { octaver.getValueLabel (4), "-13", false, 0.0f },
        { compressor.getValueLabel (0), "-9 dB", true, 0.5f },
        { compressor.getValueLabel (0), "-30", false, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // Starts outside the valid range, so text that is accepted without a value being written
        // fails the comparison below.
        float v = -1.0f;
        EXPECT_EQ (c.label->valueForText (c.typed, v), c.accepted);
        if (! c.accepted)
            continue;
        EXPECT_NEAR (v, c.value, 1.0e-6f);
        // Just the stepped labels repeat the typed text exactly. A continuous one rewrites it in
        // its own format: "7,5" comes back as "7.5" and "10" as "10.0".
        if (c.label->getValueText().kind == PedalValueText::Kind::steps)
        {
            EXPECT_EQ (c.label->textFor (v), c.typed);
        }
    }
}

// Centres in design units from c (half the design width, truncated) and the middle.
TEST_F (PedalFaceTable, DesignPointsFollowTheFacesSize)
{
    const auto& eq = pedalFaceRow (PedalFaceKind::graphicEq);
    // An odd width on purpose: half of 201 truncates to 100. The size is a plain argument, so it
    // need not be the one the equaliser really has.
    const juce::Point<int> w201 (201, 294);
    EXPECT_EQ (PedalFace::designPointFor (eq.footswitch.centre, w201), juce::Point<int> (100, 245));
    EXPECT_EQ (PedalFace::designPointFor (eq.led.centre, w201), juce::Point<int> (100, 32));
    // Measured from the centre at 100 these are -53, -33, -13, 12, 32 and 53, so the faders are
    // not quite symmetrical and mirrored values would be wrong.
    const int faders[] = { 47, 67, 87, 112, 132, 153 };
    // Asserted because the loop indexes this array by the row's control count.
    ASSERT_EQ (eq.controls.size(), std::size (faders));
    for (size_t i = 0; i < eq.controls.size(); ++i)
    {
        // The faders share one height, and each label stands straight above its fader with the
        // same x.
        EXPECT_EQ (PedalFace::designPointFor (eq.controls[i].centre, w201), juce::Point<int> (faders[i], 124));
        EXPECT_EQ (PedalFace::designPointFor (eq.controls[i].labelCentre, w201), juce::Point<int> (faders[i], 37));
    }
    // An odd height truncates: the treadle of a 301-unit face sits at 145.
    const auto& volume = pedalFaceRow (PedalFaceKind::volume);
    // Half of 301 truncates to 150, which puts the treadle five units above the middle; half of
    // 182 gives x = 91.
    EXPECT_EQ (PedalFace::designPointFor (volume.controls[0].centre, { 182, 301 }), juce::Point<int> (91, 145));
    EXPECT_EQ (PedalFace::designPointFor (volume.controls[0].labelCentre, { 182, 301 }), juce::Point<int> (91, 42));
}

// At 1.25 times the design width a control's visible centre is its design point times 1.25,
// and a value label keeps its 48 × 20.
TEST_F (PedalFaceTable, ControlsLandOnTheirPointsAtAnyWidth)
{
    for (const auto kind : { PedalFaceKind::compressor, PedalFaceKind::graphicEq, PedalFaceKind::wah })
    {
        auto face = std::make_unique<PedalFace> (processor, "Face", pedalFaceRow (kind));
        // Read before the first resize, so w and h are the design size that the ratios refer to.
        const int w = face->getWidth(), h = face->getHeight();
        // The same face is resized three times, so 0.75 directly after 1.25 shows that the layout
        // starts from the design and does not build on the previous size.
        for (const double r : { 1.0, 1.25, 0.75 })
        {
            SCOPED_TRACE (juce::String (pedalFaceRow (kind).className) + " at " + juce::String (r));
            face->setSize ((int)std::nearbyint (w * r), (int)std::nearbyint (h * r));
            // Taken from the width the face really got, since whole units shift it: 182 × 1.25 =
            // 227.5 becomes 228, a ratio of about 1.253. The same ratio applies to heights.
            const double ratio = (double)face->getWidth() / w;
            // Checks one part against its design point and its strip. The controls are scaled by a
            // transform, so their plain bounds do not tell where they appear until it is applied.
            auto expectAt = [&] (juce::Component& c, FacePoint at, float scale, const char* strip)
            {
                const auto p = face->designPoint (at);
                // Where the centre shows (the bounds in the parent are rounded outwards).
                const auto seen = c.getBounds().toFloat().getCentre().transformedBy (c.getTransform());
                // The margin is half a unit plus a little float slack, because a part with
                // whole-number bounds and an odd size has its centre between two units.
                EXPECT_NEAR (seen.x, std::nearbyint (p.x * ratio), 0.51f);
                EXPECT_NEAR (seen.y, std::nearbyint (p.y * ratio), 0.51f);
                // One frame of its strip at its scale and the face's ratio.
                EXPECT_NEAR ((float)c.getBoundsInParent().getWidth(),
                             (float)KorvelResourceLoader::getImage (strip).getWidth() * scale * (float)ratio, 1.01f);
            };
            const auto& design = face->getDesign();
            expectAt (face->getFootswitch(), design.footswitch.centre, design.footswitch.scale,
                      design.footswitch.strip);
            expectAt (face->getLed(), design.led.centre, design.led.scale, design.led.strip);
            for (int i = 0; i < face->getNumControls(); ++i)
            {
                const auto& row = design.controls[(size_t)i];
                expectAt (face->getControl (i), row.centre, row.scale, row.strip);
                if (auto* label = face->getValueLabel (i))
                {
                    const auto p = face->designPoint (design.controls[(size_t)i].labelCentre);
                    // Compared exactly and without a transform: labels move with the face but are
                    // not scaled, and the even 48 × 20 lets the centre fall on a whole unit.
                    EXPECT_EQ (label->getBounds().getCentre(),
                               juce::Point<int> ((int)std::nearbyint (p.x * ratio), (int)std::nearbyint (p.y * ratio)));
                    EXPECT_EQ (label->getWidth(), 48);
                    EXPECT_EQ (label->getHeight(), 20);
                }
            }
        }
    }
    // The compressor's threshold knob at 1.25: (round ((c - 37) × 1.25), 80).
    PedalCompressorComponent compressor (processor);
    // 224 × 1.25 is 280; the height, 367.5, is rounded to a whole unit.
    compressor.setSize (280, (int)std::nearbyint (294 * 1.25));
    auto& threshold = compressor.getControl (0);
    const auto seen = threshold.getBounds().toFloat().getCentre().transformedBy (threshold.getTransform());
    // Half the design width is 112, so the knob's design x is 75, and 75 × 1.25 = 93.75 rounds to
    // 94. The y of 80 is 64 design units × 1.25.
    EXPECT_NEAR (seen.x, std::nearbyint ((112 - 37) * 1.25), 0.51f);
    EXPECT_NEAR (seen.y, 80.0f, 0.51f);
}

// The expression pedals' frames run the other way round, and their treadles show a tenth a frame.
TEST_F (PedalFaceTable, VolumeAndWahShowTheirOwnFrames)
{
    PedalVolumeComponent volume (processor);
    PedalWahComponent wah (processor);
    // The casts give both pointers one common type, which the braced list needs.
    for (PedalFace* face : { (PedalFace*)&volume, (PedalFace*)&wah })
    {
        SCOPED_TRACE (face->getName());
        automate (face->getStatusParameter(), 1.0f);
        face->onSlowTimerTick();
        EXPECT_EQ (face->getFootswitch().getFrameIndex(), 0);
        EXPECT_EQ (face->getLed().getFrameIndex(), 1);
        automate (face->getStatusParameter(), 0.0f);
        face->onSlowTimerTick();
        EXPECT_EQ (face->getFootswitch().getFrameIndex(), 1);
        EXPECT_EQ (face->getLed().getFrameIndex(), 0);

        // The frame number belongs to the film strip knob and not to the general slider, so the
        // cast has to succeed first.
        auto* treadle = dynamic_cast<FilmStripKnob*> (face->getSlider (0));
        ASSERT_NE (treadle, nullptr);
        // Ten frames: 0.5 lands on frame 5, while 1.0 would be a tenth step beyond the last frame
        // and is held at 9. Ending on 0 makes the treadle travel back as well.
        for (const auto& [level, frame] : { std::pair (0.5f, 5), std::pair (1.0f, 9), std::pair (0.0f, 0) })
        {
            automate (face->getParameterOf (0), level);
            face->onSlowTimerTick();
            EXPECT_EQ (treadle->getFrameIndex(), frame) << level;
        }
    }
    // The wah's auto-bypass switch reads on from one half.
    automate (149, 0.5f);
    // Parameter 149 is the wah's control 1 in faceBindings, the same number getToggle takes below.
    wah.onSlowTimerTick();
    EXPECT_TRUE (wah.getToggle (1)->getToggleState());
    // The other faces: the footswitch shows its second frame while on, the LED its first.
    PedalOd1Component drive (processor);
    // Parameter 21 is this drive's status; the frames expected below are the reverse of those of
    // the two pedals above.
    automate (21, 1.0f);
    drive.onSlowTimerTick();
    EXPECT_EQ (drive.getFootswitch().getFrameIndex(), 1);
    EXPECT_EQ (drive.getLed().getFrameIndex(), 0);
}

// The semitone switch shows one of the two shift knobs, and the stepped label follows within
// the same tick.
TEST_F (PedalFaceTable, TheOctaverSwapsItsShiftKnobs)
{
    PedalOctaverComponent octaver (processor);
    // Controls 3 and 4 are two knobs on one parameter, 152. Parameter 153, control 0, decides
    // which of them is visible.
    auto& continuous = octaver.getControl (3);
    auto& stepped = octaver.getControl (4);
    for (const auto& [mode, semitones] : { std::pair (0.5f, true), std::pair (0.49f, false), std::pair (1.0f, true) })
    {
        SCOPED_TRACE (mode);
        automate (153, mode);
        // The value changes together with the mode, so the label has to be renewed in that same
        // tick: 0.5 × 13 = 6.5 is step 6, "-6", and 0.9 × 13 = 11.7 is step 11, "-1".
        automate (152, semitones ? 0.5f : 0.9f);
        octaver.onSlowTimerTick();
        EXPECT_EQ (octaver.getToggle (0)->getToggleState(), semitones);
        EXPECT_EQ (stepped.isVisible(), semitones);
        EXPECT_EQ (continuous.isVisible(), ! semitones);
        // Checked in both modes: the stepped label keeps following while its knob is hidden, so it
        // is already right when the knob comes back.
        EXPECT_EQ (octaver.getValueLabel (4)->getText(), semitones ? "-6" : "-1");
        // The hidden knob is kept up to date too, so swapping the two does not make the shown
        // value jump.
        EXPECT_DOUBLE_EQ (octaver.getSlider (3)->getValue(), octaver.getSlider (4)->getValue());
    }
    // While its entry is open the tick leaves the typed text alone.
    auto& label = *octaver.getValueLabel (4);
    // Declared after the octaver, so it is destroyed before the face it was given.
    HeadlessWindow window (octaver);
    label.setVisible (true);
    label.showEditor();
    ASSERT_NE (label.getCurrentTextEditor(), nullptr);
    // The false keeps the editor from announcing the change, so the text is merely pending, as if
    // half typed.
    label.getCurrentTextEditor()->setText ("-3", false);
    // Without the guard for an open entry this value would put "-12" in place of the pending "-3".
    automate (152, 0.0f);
    octaver.onSlowTimerTick();
    ASSERT_TRUE (label.isBeingEdited());
    EXPECT_EQ (label.getCurrentTextEditor()->getText(), "-3");
    // True discards the typed text, so -3 does not reach the parameter. It is still 0, and the
    // next tick shows that as "-12".
    label.hideEditor (true);
    octaver.onSlowTimerTick();
    EXPECT_EQ (label.getText(), "-12");
}

} // namespace
