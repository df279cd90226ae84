#pragma once

// Every pedal face as data: its picture, its status parameter, its controls with their
// parameters, strips, scales, places and value texts. Parameter indices are rows of
// Korvel::hostParameterTable(); the faces of the effects page join this table.
//
// A face that is all data is a row here and an alias of TablePedalFace below. A face with
// behaviour of its own (a button, a menu, a text of another parameter) derives from PedalFace
// with its row, and adds its parts over the base's tick and layout, as the neural trace stomp
// (PedalNeuralTracerComponent) does.

#include <span>

#include "processor/HostParameterIndices.h"
#include "ui/pages/pedals/PedalFace.h"

namespace Korvel
{

enum class PedalFaceKind : uint8_t
{
    compressor,
    od1,
    od2,
    od3,
    od4,
    od5,
    od6,
    graphicEq,
    octaver,
    volume,
    wah,
    neuralTracer,
    chorus,
    flanger,
    phaser,
    tremolo,
    doubler,
    delay,
    reverb,
    spaceverb
};

// Indexed by PedalFaceKind.
std::span<const PedalFaceRow> pedalFaceTable();
const PedalFaceRow& pedalFaceRow (PedalFaceKind kind);

// Host parameters between two neural trace stomp slots.
inline constexpr int neuralTracerSlotStride = HostParameter::tracerStompStride;

// A face that is all data: its class is its row.
template <PedalFaceKind Kind>
class TablePedalFace final : public PedalFace
{
public:
    explicit TablePedalFace (KorvelProfilerAudioProcessor& processor,
                             const juce::String& name = pedalFaceRow (Kind).componentName)
        : PedalFace (processor, name, pedalFaceRow (Kind))
    {
    }
};

using PedalCompressorComponent = TablePedalFace<PedalFaceKind::compressor>;
using PedalOd1Component = TablePedalFace<PedalFaceKind::od1>;
using PedalOd2Component = TablePedalFace<PedalFaceKind::od2>;
using PedalOd3Component = TablePedalFace<PedalFaceKind::od3>;
using PedalOd4Component = TablePedalFace<PedalFaceKind::od4>;
using PedalOd5Component = TablePedalFace<PedalFaceKind::od5>;
using PedalOd6Component = TablePedalFace<PedalFaceKind::od6>;
using PedalGraphicEqComponent = TablePedalFace<PedalFaceKind::graphicEq>;
using PedalOctaverComponent = TablePedalFace<PedalFaceKind::octaver>;
using PedalVolumeComponent = TablePedalFace<PedalFaceKind::volume>;
using PedalWahComponent = TablePedalFace<PedalFaceKind::wah>;
using PedalChorusComponent = TablePedalFace<PedalFaceKind::chorus>;
using PedalFlangerComponent = TablePedalFace<PedalFaceKind::flanger>;
using PedalPhaserComponent = TablePedalFace<PedalFaceKind::phaser>;
using PedalTremoloComponent = TablePedalFace<PedalFaceKind::tremolo>;
using PedalDoublerComponent = TablePedalFace<PedalFaceKind::doubler>;
using PedalSpaceverbComponent = TablePedalFace<PedalFaceKind::spaceverb>;

} // namespace Korvel
