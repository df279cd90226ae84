/*
 * Describes the pedal faces as plain data that PedalFace turns into components. Small builder
 * functions make the control rows, constant arrays gather them per pedal, and face() joins an
 * array with its picture, status parameter, footswitch and LED. The finished table is built once,
 * on first use, and then handed out by reference, so rows stay valid for the faces that hold on to
 * them. A control's place in its array is the index PedalFace knows it by, and a face's place in
 * the table is the number of its kind, so the order matters in both.
 */
#include "ui/pages/pedals/PedalFaceTable.h"

#include <array>

namespace Korvel
{

namespace
{
namespace H = HostParameter;

// The frame count belongs to this picture. A row that passes another strip to knob() must pass
// that strip's count along with it.
constexpr const char* pedalKnob = "KnobPedalV2.png";
constexpr int pedalKnobFrames = 111;

// A knob with its label 35 units above it, the pattern of every pedal but the fader rows.
constexpr FaceControlRow knob (int parameter, int dx, int y, PedalValueText text, float scale = 0.36f,
                               const char* strip = pedalKnob, int frames = pedalKnobFrames)
{
    // Fields left alone here keep their defaults, so a plain knob is shown at any time and is not
    // inverted.
    FaceControlRow c;
    c.kind = FaceControlKind::knob;
    c.parameter = parameter;
    c.strip = strip;
    c.frames = frames;
    c.scale = scale;
    c.centre = { dx, y };
    c.text = text;
    // A knob at y 64 gets its label at y 29. The distance stays 35 for small knobs too, as it does
    // not depend on scale.
    c.labelCentre = { dx, y - 35 };
    return c;
}

// The label height is an argument of its own because a fader is tall: the equaliser's faders are
// centred at 124 with their labels at 37, 87 units higher.
constexpr FaceControlRow fader (int parameter, int dx, int y, int labelY, PedalValueText text)
{
    FaceControlRow c;
    c.kind = FaceControlKind::fader;
    c.parameter = parameter;
    c.strip = "FaderBoost.png";
    c.scale = 0.4f;
    c.centre = { dx, y };
    c.text = text;
    c.labelCentre = { dx, labelY };
    return c;
}

// The text keeps its default, and PedalFace makes labels for sliders alone, so a toggle row needs
// no label position.
constexpr FaceControlRow toggle (int parameter, const char* strip, float scale, int dx, int y)
{
    FaceControlRow c;
    c.kind = FaceControlKind::toggle;
    c.parameter = parameter;
    c.strip = strip;
    c.frames = 2;
    c.scale = scale;
    c.centre = { dx, y };
    return c;
}

// Takes the row by value and returns the changed copy, so it can wrap another builder inside a
// constant array. The parameter is given before the face's offset, like the row's own; PedalFace
// adds the offset to both.
constexpr FaceControlRow shownWhen (FaceControlRow c, int parameter, bool on)
{
    c.shownWhen = parameter;
    c.shownWhenOn = on;
    return c;
}

// Has to wrap the builder from outside, since knob() sets labelCentre itself and would overwrite
// an earlier value.
constexpr FaceControlRow labelAt (FaceControlRow c, FacePoint at)
{
    c.labelCentre = at;
    return c;
}

// Shared by the drive and tracer knobs, so that they read on one scale from 0 to 10.
constexpr auto tenths = PedalValueText::mapped (0, 1, "", 0.0f, 10.0f);
constexpr auto percent = PedalValueText::mapped (0, 0, "%", 0.0f, 100.0f);

// The pair that face() uses when an entry names no other. Entries that only shift a light or
// switch reuse the strip from here and give a new centre.
constexpr FaceSwitchRow footswitch { "ButtonFootswitchV2.png", false, 0.35f, { 0, 245 } };
constexpr FaceSwitchRow led { "IndicatorRedLed.png", true, 0.35f, { 1, 32 } };
// The expression pedals' column right of the treadle, frames the other way round.
constexpr FaceSwitchRow treadleFootswitch { "ButtonFootswitchVolWahV2.png", true, 0.16f, { 73, 292 } };
// Both inverted flags are the opposite of the standard pair's: here the footswitch is inverted and
// the light is not. The flag belongs to the picture, so strip and flag must change together.
constexpr FaceSwitchRow treadleLed { "IndicatorRedLedVolWah.png", false, 0.16f, { 73, 80 } };

// Rows in binding order (the order the controls are added, later ones on top).
constexpr FaceControlRow compressorControls[] = {
    knob (H::compThreshold, -37, 64, PedalValueText::mapped (0, 1, "dB", -24.0f, 6.0f)),
    knob (H::compMakeupGain, 38, 64, PedalValueText::mapped (0, 1, "dB", -18.0f, 18.0f)),
    knob (H::compAttack, -37, 145, PedalValueText::mapped (0, 0, "ms", 1.0f, 20.0f)),
    knob (H::compRelease, 38, 145, PedalValueText::mapped (0, 0, "ms", 50.0f, 500.0f)),
    knob (H::compRatio, 2, 110, PedalValueText::mapped (0, 1, ": 1", 1.0f, 4.0f), 0.26f),
};

// The drives bind by the face, not by the numbers in the parameters' names.
constexpr FaceControlRow od1Controls[] = { knob (H::od2Gain, -38, 141, tenths), knob (H::od2Tone, 0, 82, tenths),
                                           knob (H::od2Level, 38, 141, tenths) };
// The second drive face runs on the od3 parameters, and its entry in makeTable() takes od3Status
// to match. Changing one without the other would leave the footswitch switching a different effect
// from the one the knobs set.
constexpr FaceControlRow od2Controls[] = { knob (H::od3Gain, -38, 75, tenths), knob (H::od3Bass, 38, 141, tenths),
                                           knob (H::od3Treble, 38, 75, tenths), knob (H::od3Level, -38, 141, tenths) };
// Here the third face takes od1, which closes the circle: faces 1, 2 and 3 use od2, od3 and od1.
constexpr FaceControlRow od3Controls[] = { knob (H::od1Gain, 38, 75, tenths), knob (H::od1Tone, -38, 75, tenths),
                                           knob (H::od1Level, 0, 141, tenths) };
constexpr FaceControlRow od4Controls[] = { knob (H::boost1Level, 0, 108, tenths) };
// The attack knob's strip, its frame count and the step count of its text all stand for the same
// six positions and must change together.
constexpr FaceControlRow od5Controls[] = {
    knob (H::od4Gain, 38, 141, tenths),
    knob (H::od4Bright, 38, 75, tenths),
    knob (H::od4Attack, -38, 141, PedalValueText::stepped (6, 1), 0.36f, "KnobPedal6StepsV2.png", 6),
    knob (H::od4Level, -38, 75, tenths),
};
constexpr FaceControlRow od6Controls[] = { knob (H::dist1Gain, 38, 142, tenths), knob (H::dist1Low, -38, 73, tenths),
                                           knob (H::dist1High, 38, 73, tenths),
                                           knob (H::dist1Level, -38, 142, tenths) };

constexpr auto bandGain = PedalValueText::mapped (0, 1, "dB", -18.0f, 18.0f);
// Six faders share one height and one label line. The gaps between them are 20, 20, 25, 20 and 21
// units, so the positions are listed one by one and not computed.
constexpr FaceControlRow graphicEqControls[] = {
    fader (H::boost2Band1, -53, 124, 37, bandGain), fader (H::boost2Band2, -33, 124, 37, bandGain),
    fader (H::boost2Band3, -13, 124, 37, bandGain), fader (H::boost2Band4, 12, 124, 37, bandGain),
    fader (H::boost2Band5, 32, 124, 37, bandGain),  fader (H::boost2Band6, 53, 124, 37, bandGain),
};

// Two shift knobs on one spot and one parameter; the semitone switch shows one of them.
constexpr FaceControlRow octaverControls[] = {
    toggle (H::octaverSemitoneMode, "ButtonMetalToggleVertical.png", 0.42f, 46, 142),
    knob (H::octaverDryLevel, -37, 71, percent),
    knob (H::octaverWetLevel, 37, 71, percent),
    shownWhen (knob (H::octaverShift, 0, 140, PedalValueText::mapped (0, 1, "", -12.0f, 0.0f), 0.36f,
                     "KnobOctaverShiftContinuousV2.png", 111),
               H::octaverSemitoneMode, false),
    shownWhen (
        knob (H::octaverShift, 0, 140, PedalValueText::stepped (13, -12), 0.36f, "KnobOctaverShiftSteppedV2.png", 13),
        H::octaverSemitoneMode, true),
};

// The treadle's centre follows the design height; its label sits near the top edge.
constexpr FaceControlRow treadle (int parameter, const char* strip)
{
    // The position passed here does not last: both the centre and the label that knob() derives
    // from it are replaced below. The scale of 0.285 equals the design factor of the volume and
    // wah faces, so the treadle shrinks by the same share as the picture behind it.
    FaceControlRow c = knob (parameter, 0, 0, percent, 0.285f, strip, 10);
    // Counted from the middle, so on a design height of 300 the treadle is centred at 145, while
    // the label stays 42 from the top.
    c.centre = { 0, -5, true };
    c.labelCentre = { 0, 42 };
    return c;
}
constexpr FaceControlRow volumeControls[] = { treadle (H::volumePedalLevel, "KnobPedalVolume.png") };
// The toggle stands in the same column as the light and the footswitch, at dx 73: light at 80,
// toggle at 241, footswitch at 292.
constexpr FaceControlRow wahControls[] = { treadle (H::wahLevel, "KnobPedalWah.png"),
                                           toggle (H::wahAutoBypass, "ButtonMetalToggleVolWahV2.png", 0.08f, 73, 241) };

// Slot 1's parameters; the other slots are neuralTracerSlotStride and twice that further.
// Gain on the right, volume on the left; the tone row carries Tone2, Tone3, Tone1.
constexpr FaceControlRow neuralTracerControls[] = {
    knob (H::tracerStomp1Gain, 39, 64, tenths),           knob (H::tracerStomp1Volume, -38, 64, tenths),
    knob (H::tracerStomp1Tone2, -43, 150, tenths, 0.26f), knob (H::tracerStomp1Tone3, 0, 150, tenths, 0.26f),
    knob (H::tracerStomp1Tone1, 45, 150, tenths, 0.26f),
};

// The modulation faces. The flanger has no knob for its delay: presets and automation keep it.
constexpr FaceControlRow chorusControls[] = {
    knob (H::chorusRate, 0, 82, PedalValueText::mapped (1, 1, "Hz", 0.1f, 5.0f)),
    knob (H::chorusDepth, -38, 141, percent),
    knob (H::chorusLevel, 38, 141, percent),
};
constexpr FaceControlRow flangerControls[] = {
    knob (H::flangerRate, -38, 75, PedalValueText::mapped (1, 2, "Hz", 0.01f, 10.0f)),
    knob (H::flangerDepth, 38, 75, percent),
    knob (H::flangerFeedback, -38, 141, percent),
    knob (H::flangerLevel, 38, 141, percent),
};
constexpr FaceControlRow phaserControls[] = {
    knob (H::phaserRate, -37, 71, PedalValueText::mapped (1, 2, "Hz", 0.01f, 20.0f)),
    knob (H::phaserDepth, 37, 71, percent),
    knob (H::phaserLevel, 1, 138, percent),
};
constexpr FaceControlRow tremoloControls[] = {
    knob (H::tremoloRate, 37, 107, PedalValueText::mapped (0, 2, "Hz", 1.0f, 10.0f)),
    knob (H::tremoloDepth, -37, 107, percent),
};
// The doubler repeats the compressor's pattern of four corner knobs and a small one between them.
// The array runs down the left side first, so index 1 is the lower left knob and not the upper
// right.
constexpr FaceControlRow doublerControls[] = {
    knob (H::doublerBalance, -37, 64, percent),      knob (H::doublerFocus, -37, 145, percent),
    knob (H::doublerStability, 38, 145, percent),    knob (H::doublerTightness, 38, 64, percent),
    knob (H::doublerSpread, 1, 111, percent, 0.26f),
};

// The wide effects: two rows of four knobs from c - 128 to c + 130.
constexpr auto milliseconds200 = PedalValueText::mapped (0, 0, "ms", 0.0f, 200.0f);
constexpr auto modRate = PedalValueText::mapped (0, 1, "Hz", 0.1f, 10.0f);
// The high pass is labelled in Hz and the low pass in KHz, so the ends of the two ranges are in
// different units: 1000.0 here is 1.0 there.
constexpr auto highPass = PedalValueText::mapped (0, 0, "Hz", 20.0f, 1000.0f);
constexpr auto lowPass = PedalValueText::mapped (0, 1, "KHz", 1.0f, 22.05f);
constexpr const char* metalToggle = "ButtonMetalToggleHorizontal.png";

// toggle() has no argument for the inversion, so it is set on the row that comes back.
constexpr FaceControlRow invertedToggle (int parameter, int dx, int y)
{
    FaceControlRow c = toggle (parameter, metalToggle, 0.35f, dx, y);
    c.inverted = true;
    return c;
}

// Sync shows the time or the tempo knob on one spot; their readouts are the face's own.
constexpr PedalValueText readout {};
// PedalDelayComponent addresses the first five rows by fixed numbers, from syncToggle 0 to
// tempoKnob 4, so a row put in before them would shift its time and tempo handling onto other
// controls. With sync at 1 the tempo knob shows and the time knob hides; at 0 it is the other way
// round. The two modulation knobs sit at 180 and the filters at 179; labelAt puts the modulation
// labels on 144, level with the filters' labels.
constexpr FaceControlRow delayControls[] = {
    invertedToggle (H::delayBpmSync, -62, 44),
    invertedToggle (H::delayPosition, 64, 44),
    knob (H::delayMix, -65, 89, percent),
    shownWhen (knob (H::delayTime, 1, 89, readout), H::delayBpmSync, false),
    shownWhen (knob (H::delayTempo, 1, 89, readout), H::delayBpmSync, true),
    knob (H::delayFeedback, 65, 89, percent),
    labelAt (knob (H::delayModDepth, -128, 180, percent), { -128, 144 }),
    labelAt (knob (H::delayModRate, -65, 180, modRate), { -65, 144 }),
    knob (H::delayHighPass, 65, 179, highPass),
    knob (H::delayLowPass, 130, 179, lowPass),
};

// The knobs keep the standard label distance, which puts the labels of the upper row at 27 and
// those of the lower row at 144.
constexpr FaceControlRow reverbControls[] = {
    invertedToggle (H::reverbPosition, 0, 69),  knob (H::reverbWetLevel, -128, 62, percent),
    knob (H::reverbDryLevel, -65, 62, percent), knob (H::reverbPreDelay, 65, 62, milliseconds200),
    knob (H::reverbTime, 130, 62, percent),     knob (H::reverbModDepth, -128, 179, percent),
    knob (H::reverbModRate, -65, 179, modRate), knob (H::reverbHighPass, 65, 179, highPass),
    knob (H::reverbLowPass, 130, 179, lowPass),
};

// The shimmer row between the two rows, small; its mode knob has two steps and no label.
constexpr FaceControlRow spaceverbControls[] = {
    knob (H::spaceverbShimmerMode, 1, 115, readout, 0.26f, "KnobPedal2StepsV2.png", 2),
    knob (H::spaceverbWetLevel, -128, 57, percent),
    knob (H::spaceverbDryLevel, -65, 57, percent),
    knob (H::spaceverbPreDelay, 65, 57, milliseconds200),
    knob (H::spaceverbTime, 130, 57, percent),
    knob (H::spaceverbModDepth, -128, 184, percent),
    knob (H::spaceverbModRate, -65, 184, modRate),
    knob (H::spaceverbHighPass, 65, 184, highPass),
    knob (H::spaceverbLowPass, 130, 184, lowPass),
    knob (H::spaceverbShimmerLevel, -65, 115, percent, 0.26f),
    knob (H::spaceverbShimmerDelay, 65, 115, percent, 0.26f),
};

// The controls arrive as a span, which holds an address and a length but copies no rows, so the
// array behind it must live as long as the table. The arrays above have static storage and do. The
// switch rows are copied, so temporaries will do for them. painted stays null, which makes
// PedalFace draw the background itself.
PedalFaceRow face (const char* className, const char* componentName, const char* background, int status,
                   std::span<const FaceControlRow> controls, FaceSwitchRow fs = footswitch, FaceSwitchRow light = led,
                   float factor = 0.35f)
{
    PedalFaceRow s;
    s.className = className;
    s.componentName = componentName;
    s.background = background;
    s.designFactor = factor;
    s.statusParameter = status;
    s.footswitch = fs;
    s.led = light;
    s.controls = controls;
    return s;
}

// pedalFaceRow() uses the kind as an index into this list, so an entry added or moved here needs
// the same change in PedalFaceKind. The array size is fixed at 20: an extra entry will not
// compile, but a dropped one would, leaving an empty row with status -1 at the end.
std::array<PedalFaceRow, 20> makeTable()
{
    // The shared light moved down by one unit, from 32 to 33, for the tracer and the doubler.
    const FaceSwitchRow ledAt33 { led.strip, true, 0.35f, { 1, 33 } };
    // One row serves the tracer's slots: PedalFace adds its offset to the status parameter as well
    // as to the knobs, so the row itself is written for slot 1.
    auto tracer = face ("PedalNeuralTracerComponent", "pedalNeuralTracer1View", "PedalTracer3Knobs.png",
                        H::tracerStomp1Status, neuralTracerControls, footswitch, ledAt33);
    // Its size comes from the three-knob picture, the five-knob one is drawn.
    tracer.painted = "PedalTracer5Knobs.png";
    // The last argument of the volume and wah entries is the design factor. It sets the size of
    // the face: a picture 410 wide comes to 116 units at 0.285 and to 143 at the usual 0.35.
    return {
        face ("PedalCompressorComponent", "PedalCompressorView", "PedalCompressor.png", H::compStatus,
              compressorControls),
        face ("PedalOd1Component", "PedalOd1Component", "PedalOD1.png", H::od2Status, od1Controls),
        face ("PedalOd2Component", "PedalOd2Component", "PedalOD2.png", H::od3Status, od2Controls),
        face ("PedalOd3Component", "PedalOd3Component", "PedalOD3.png", H::od1Status, od3Controls),
        face ("PedalOd4Component", "PedalOd4Component", "PedalOD4.png", H::boost1Status, od4Controls),
        face ("PedalOd5Component", "PedalOd5Component", "PedalOD5.png", H::od4Status, od5Controls),
        face ("PedalOd6Component", "PedalOd6Component", "PedalOD6.png", H::dist1Status, od6Controls),
        face ("PedalGraphicEqComponent", "PedalGraphicEqComponent", "PedalGraphicEQ.png", H::boost2Status,
              graphicEqControls, footswitch, FaceSwitchRow { led.strip, true, 0.35f, { 0, 32 } }),
        face ("PedalOctaverComponent", "PedalOctaverComponent", "PedalOctaver.png", H::octaverStatus, octaverControls),
        face ("PedalVolumeComponent", "PedalVolumeComponent", "PedalVolume.png", H::volumePedalStatus, volumeControls,
              treadleFootswitch, treadleLed, 0.285f),
        face ("PedalWahComponent", "PedalWahComponent", "PedalWah.png", H::wahStatus, wahControls, treadleFootswitch,
              treadleLed, 0.285f),
        tracer,
        face ("PedalChorusComponent", "PedalChorusComponent", "PedalChorus.png", H::chorusStatus, chorusControls),
        face ("PedalFlangerComponent", "PedalFlangerComponent", "PedalFlanger.png", H::flangerStatus, flangerControls),
        face ("PedalPhaserComponent", "PedalPhaserComponent", "PedalPhaser.png", H::phaserStatus, phaserControls),
        face ("PedalTremoloComponent", "PedalTremoloComponent", "PedalTremolo.png", H::tremoloStatus, tremoloControls),
        face ("PedalDoublerComponent", "PedalDoublerComponent", "PedalDoubler.png", H::doublerStatus, doublerControls,
              footswitch, ledAt33),
        face ("PedalDelayComponent", "PedalDelayComponent", "PedalDelay.png", H::delayStatus, delayControls,
              FaceSwitchRow { footswitch.strip, false, 0.35f, { -97, 245 } },
              FaceSwitchRow { led.strip, true, 0.35f, { 0, 33 } }),
        face ("PedalReverbComponent", "PedalReverbComponent", "PedalReverb.png", H::reverbStatus, reverbControls,
              footswitch, FaceSwitchRow { led.strip, true, 0.35f, { 0, 33 } }),
        face ("PedalSpaceverbComponent", "PedalSpaceverbComponent", "PedalSpaceverb.png", H::spaceverbStatus,
              spaceverbControls, footswitch, FaceSwitchRow { led.strip, true, 0.35f, { 0, 33 } }),
    };
}
} // namespace

std::span<const PedalFaceRow> pedalFaceTable()
{
    // A local static is built on the first call, once even if threads meet here. It must stay
    // static, since the span and the references PedalFace keeps point into it.
    static const auto table = makeTable();
    return table;
}

// The cast is not checked against the table size, so the kind's value must lie from 0 to 19.
const PedalFaceRow& pedalFaceRow (PedalFaceKind kind) { return pedalFaceTable()[(size_t)kind]; }

} // namespace Korvel
