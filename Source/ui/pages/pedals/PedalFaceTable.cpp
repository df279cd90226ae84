#include "ui/pages/pedals/PedalFaceTable.h"

#include <array>

namespace Korvel
{

namespace
{
constexpr const char* pedalKnob = "KnobPedalV2.png";
constexpr int pedalKnobFrames = 111;

// A knob with its label 35 units above it, the pattern of every pedal but the fader rows.
constexpr FaceControlRow knob (int parameter, int dx, int y, PedalValueText text, float scale = 0.36f,
                               const char* strip = pedalKnob, int frames = pedalKnobFrames)
{
    FaceControlRow c;
    c.kind = FaceControlKind::knob;
    c.parameter = parameter;
    c.strip = strip;
    c.frames = frames;
    c.scale = scale;
    c.centre = { dx, y };
    c.text = text;
    c.labelCentre = { dx, y - 35 };
    return c;
}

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

constexpr FaceControlRow shownWhen (FaceControlRow c, int parameter, bool on)
{
    c.shownWhen = parameter;
    c.shownWhenOn = on;
    return c;
}

constexpr FaceControlRow labelAt (FaceControlRow c, FacePoint at)
{
    c.labelCentre = at;
    return c;
}

constexpr auto tenths = PedalValueText::mapped (0, 1, "", 0.0f, 10.0f);
constexpr auto percent = PedalValueText::mapped (0, 0, "%", 0.0f, 100.0f);

constexpr FaceSwitchRow footswitch { "ButtonFootswitchV2.png", false, 0.35f, { 0, 245 } };
constexpr FaceSwitchRow led { "IndicatorRedLed.png", true, 0.35f, { 1, 32 } };
// The expression pedals' column right of the treadle, frames the other way round.
constexpr FaceSwitchRow treadleFootswitch { "ButtonFootswitchVolWahV2.png", true, 0.16f, { 73, 292 } };
constexpr FaceSwitchRow treadleLed { "IndicatorRedLedVolWah.png", false, 0.16f, { 73, 80 } };

// Rows in binding order (the order the controls are added, later ones on top).
constexpr FaceControlRow compressorControls[] = {
    knob (12, -37, 64, PedalValueText::mapped (0, 1, "dB", -24.0f, 6.0f)),
    knob (16, 38, 64, PedalValueText::mapped (0, 1, "dB", -18.0f, 18.0f)),
    knob (14, -37, 145, PedalValueText::mapped (0, 0, "ms", 1.0f, 20.0f)),
    knob (15, 38, 145, PedalValueText::mapped (0, 0, "ms", 50.0f, 500.0f)),
    knob (13, 2, 110, PedalValueText::mapped (0, 1, ": 1", 1.0f, 4.0f), 0.26f),
};

// The drives bind by the face, not by the numbers in the parameters' names.
constexpr FaceControlRow od1Controls[] = { knob (22, -38, 141, tenths), knob (23, 0, 82, tenths),
                                           knob (24, 38, 141, tenths) };
constexpr FaceControlRow od2Controls[] = { knob (26, -38, 75, tenths), knob (27, 38, 141, tenths),
                                           knob (28, 38, 75, tenths), knob (29, -38, 141, tenths) };
constexpr FaceControlRow od3Controls[] = { knob (18, 38, 75, tenths), knob (19, -38, 75, tenths),
                                           knob (20, 0, 141, tenths) };
constexpr FaceControlRow od4Controls[] = { knob (115, 0, 108, tenths) };
constexpr FaceControlRow od5Controls[] = {
    knob (124, 38, 141, tenths),
    knob (125, 38, 75, tenths),
    knob (126, -38, 141, PedalValueText::stepped (6, 1), 0.36f, "KnobPedal6StepsV2.png", 6),
    knob (127, -38, 75, tenths),
};
constexpr FaceControlRow od6Controls[] = { knob (129, 38, 142, tenths), knob (130, -38, 73, tenths),
                                           knob (131, 38, 73, tenths), knob (132, -38, 142, tenths) };

constexpr auto bandGain = PedalValueText::mapped (0, 1, "dB", -18.0f, 18.0f);
constexpr FaceControlRow graphicEqControls[] = {
    fader (117, -53, 124, 37, bandGain), fader (118, -33, 124, 37, bandGain), fader (119, -13, 124, 37, bandGain),
    fader (120, 12, 124, 37, bandGain),  fader (121, 32, 124, 37, bandGain),  fader (122, 53, 124, 37, bandGain),
};

// Two shift knobs on one spot and one parameter; the semitone switch shows one of them.
constexpr int octaverSemitoneMode = 153;
constexpr FaceControlRow octaverControls[] = {
    toggle (octaverSemitoneMode, "ButtonMetalToggleVertical.png", 0.42f, 46, 142),
    knob (154, -37, 71, percent),
    knob (155, 37, 71, percent),
    shownWhen (knob (152, 0, 140, PedalValueText::mapped (0, 1, "", -12.0f, 0.0f), 0.36f,
                     "KnobOctaverShiftContinuousV2.png", 111),
               octaverSemitoneMode, false),
    shownWhen (knob (152, 0, 140, PedalValueText::stepped (13, -12), 0.36f, "KnobOctaverShiftSteppedV2.png", 13),
               octaverSemitoneMode, true),
};

// The treadle's centre follows the design height; its label sits near the top edge.
constexpr FaceControlRow treadle (int parameter, const char* strip)
{
    FaceControlRow c = knob (parameter, 0, 0, percent, 0.285f, strip, 10);
    c.centre = { 0, -5, true };
    c.labelCentre = { 0, 42 };
    return c;
}
constexpr FaceControlRow volumeControls[] = { treadle (146, "KnobPedalVolume.png") };
constexpr FaceControlRow wahControls[] = { treadle (148, "KnobPedalWah.png"),
                                           toggle (149, "ButtonMetalToggleVolWahV2.png", 0.08f, 73, 241) };

// Slot 1's parameters; the other slots are neuralTracerSlotStride and twice that further.
// Gain on the right, volume on the left; the tone row carries Tone2, Tone3, Tone1.
constexpr FaceControlRow neuralTracerControls[] = {
    knob (163, 39, 64, tenths),        knob (164, -38, 64, tenths),        knob (166, -43, 150, tenths, 0.26f),
    knob (167, 0, 150, tenths, 0.26f), knob (165, 45, 150, tenths, 0.26f),
};

// The modulation faces. The flanger has no knob for its delay (104): presets and automation
// keep it.
constexpr FaceControlRow chorusControls[] = {
    knob (97, 0, 82, PedalValueText::mapped (1, 1, "Hz", 0.1f, 5.0f)),
    knob (98, -38, 141, percent),
    knob (99, 38, 141, percent),
};
constexpr FaceControlRow flangerControls[] = {
    knob (101, -38, 75, PedalValueText::mapped (1, 2, "Hz", 0.01f, 10.0f)),
    knob (102, 38, 75, percent),
    knob (103, -38, 141, percent),
    knob (105, 38, 141, percent),
};
constexpr FaceControlRow phaserControls[] = {
    knob (107, -37, 71, PedalValueText::mapped (1, 2, "Hz", 0.01f, 20.0f)),
    knob (108, 37, 71, percent),
    knob (109, 1, 138, percent),
};
constexpr FaceControlRow tremoloControls[] = {
    knob (111, 37, 107, PedalValueText::mapped (0, 2, "Hz", 1.0f, 10.0f)),
    knob (112, -37, 107, percent),
};
constexpr FaceControlRow doublerControls[] = {
    knob (159, -37, 64, percent), knob (160, -37, 145, percent),      knob (161, 38, 145, percent),
    knob (157, 38, 64, percent),  knob (158, 1, 111, percent, 0.26f),
};

// The wide effects: two rows of four knobs from c - 128 to c + 130.
constexpr auto milliseconds200 = PedalValueText::mapped (0, 0, "ms", 0.0f, 200.0f);
constexpr auto modRate = PedalValueText::mapped (0, 1, "Hz", 0.1f, 10.0f);
constexpr auto highPass = PedalValueText::mapped (0, 0, "Hz", 20.0f, 1000.0f);
constexpr auto lowPass = PedalValueText::mapped (0, 1, "KHz", 1.0f, 22.05f);
constexpr const char* metalToggle = "ButtonMetalToggleHorizontal.png";

constexpr FaceControlRow invertedToggle (int parameter, int dx, int y)
{
    FaceControlRow c = toggle (parameter, metalToggle, 0.35f, dx, y);
    c.inverted = true;
    return c;
}

// Sync shows the time or the tempo knob on one spot; their readouts are the face's own.
constexpr int delaySync = 78;
constexpr PedalValueText readout {};
constexpr FaceControlRow delayControls[] = {
    invertedToggle (delaySync, -62, 44),
    invertedToggle (85, 64, 44),
    knob (80, -65, 89, percent),
    shownWhen (knob (76, 1, 89, readout), delaySync, false),
    shownWhen (knob (77, 1, 89, readout), delaySync, true),
    knob (79, 65, 89, percent),
    labelAt (knob (84, -128, 180, percent), { -128, 144 }),
    labelAt (knob (83, -65, 180, modRate), { -65, 144 }),
    knob (81, 65, 179, highPass),
    knob (82, 130, 179, lowPass),
};

constexpr FaceControlRow reverbControls[] = {
    invertedToggle (95, 0, 69),         knob (87, -128, 62, percent), knob (88, -65, 62, percent),
    knob (89, 65, 62, milliseconds200), knob (90, 130, 62, percent),  knob (94, -128, 179, percent),
    knob (93, -65, 179, modRate),       knob (91, 65, 179, highPass), knob (92, 130, 179, lowPass),
};

// The shimmer row between the two rows, small; its mode knob has two steps and no label.
constexpr FaceControlRow spaceverbControls[] = {
    knob (144, 1, 115, readout, 0.26f, "KnobPedal2StepsV2.png", 2),
    knob (134, -128, 57, percent),
    knob (135, -65, 57, percent),
    knob (136, 65, 57, milliseconds200),
    knob (137, 130, 57, percent),
    knob (141, -128, 184, percent),
    knob (140, -65, 184, modRate),
    knob (138, 65, 184, highPass),
    knob (139, 130, 184, lowPass),
    knob (142, -65, 115, percent, 0.26f),
    knob (143, 65, 115, percent, 0.26f),
};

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

std::array<PedalFaceRow, 20> makeTable()
{
    const FaceSwitchRow ledAt33 { led.strip, true, 0.35f, { 1, 33 } };
    auto tracer = face ("PedalNeuralTracerComponent", "pedalNeuralTracer1View", "PedalTracer3Knobs.png", 162,
                        neuralTracerControls, footswitch, ledAt33);
    // Its size comes from the three-knob picture, the five-knob one is drawn.
    tracer.painted = "PedalTracer5Knobs.png";
    return {
        face ("PedalCompressorComponent", "PedalCompressorView", "PedalCompressor.png", 11, compressorControls),
        face ("PedalOd1Component", "PedalOd1Component", "PedalOD1.png", 21, od1Controls),
        face ("PedalOd2Component", "PedalOd2Component", "PedalOD2.png", 25, od2Controls),
        face ("PedalOd3Component", "PedalOd3Component", "PedalOD3.png", 17, od3Controls),
        face ("PedalOd4Component", "PedalOd4Component", "PedalOD4.png", 114, od4Controls),
        face ("PedalOd5Component", "PedalOd5Component", "PedalOD5.png", 123, od5Controls),
        face ("PedalOd6Component", "PedalOd6Component", "PedalOD6.png", 128, od6Controls),
        face ("PedalGraphicEqComponent", "PedalGraphicEqComponent", "PedalGraphicEQ.png", 116, graphicEqControls,
              footswitch, FaceSwitchRow { led.strip, true, 0.35f, { 0, 32 } }),
        face ("PedalOctaverComponent", "PedalOctaverComponent", "PedalOctaver.png", 151, octaverControls),
        face ("PedalVolumeComponent", "PedalVolumeComponent", "PedalVolume.png", 145, volumeControls, treadleFootswitch,
              treadleLed, 0.285f),
        face ("PedalWahComponent", "PedalWahComponent", "PedalWah.png", 147, wahControls, treadleFootswitch, treadleLed,
              0.285f),
        tracer,
        face ("PedalChorusComponent", "PedalChorusComponent", "PedalChorus.png", 96, chorusControls),
        face ("PedalFlangerComponent", "PedalFlangerComponent", "PedalFlanger.png", 100, flangerControls),
        face ("PedalPhaserComponent", "PedalPhaserComponent", "PedalPhaser.png", 106, phaserControls),
        face ("PedalTremoloComponent", "PedalTremoloComponent", "PedalTremolo.png", 110, tremoloControls),
        face ("PedalDoublerComponent", "PedalDoublerComponent", "PedalDoubler.png", 156, doublerControls, footswitch,
              ledAt33),
        face ("PedalDelayComponent", "PedalDelayComponent", "PedalDelay.png", 75, delayControls,
              FaceSwitchRow { footswitch.strip, false, 0.35f, { -97, 245 } },
              FaceSwitchRow { led.strip, true, 0.35f, { 0, 33 } }),
        face ("PedalReverbComponent", "PedalReverbComponent", "PedalReverb.png", 86, reverbControls, footswitch,
              FaceSwitchRow { led.strip, true, 0.35f, { 0, 33 } }),
        face ("PedalSpaceverbComponent", "PedalSpaceverbComponent", "PedalSpaceverb.png", 133, spaceverbControls,
              footswitch, FaceSwitchRow { led.strip, true, 0.35f, { 0, 33 } }),
    };
}
} // namespace

std::span<const PedalFaceRow> pedalFaceTable()
{
    static const auto table = makeTable();
    return table;
}

const PedalFaceRow& pedalFaceRow (PedalFaceKind kind) { return pedalFaceTable()[(size_t)kind]; }

} // namespace Korvel
