#pragma once

#include <cstdint>
#include <vector>

#include "core/text/String.h"
#include "dsp/diodes/DiodeCurrentModels.h"
#include "dsp/oversampling/PolyphaseIIRDesign.h"

namespace Tavrin
{

// The fixed texts and tables that the chain, its neural players and the processor share.
// Plain character tables, so they exist before any static String and never change.
namespace ChainTables
{

// Metadata keys of the neural players.
inline constexpr const char* namModelDataKey = "NamModelData";
inline constexpr const char* traceTypeKey = "TraceType";
inline constexpr const char* tonestackModelKey = "TonestackModel";
inline constexpr const char* compensationSpectrumKey = "CompensationSpectrum";
inline constexpr const char* inputLevelScalingFactorKey = "InputLevelScalingFactor";
inline constexpr const char* processedTracerAudioFileSpectrumKey = "ProcessedTracerAudioFileSpectrum";
inline constexpr const char* previewRawTraceKey = "PreviewRawTrace";
inline constexpr const char* cabMatchingAudioFileStartTimeKey = "CabMatchingAudioFileStartTime";
inline constexpr const char* cabMatchingAudioFileEndTimeKey = "CabMatchingAudioFileEndTime";

inline constexpr int numTraceTypes = 5;
inline constexpr const char* traceTypes[numTraceTypes] = { "Amp", "AmpCab", "Stomp", "StompAmp", "StompAmpCab" };

// The identifiers the players compare a "TonestackModel" with.
inline constexpr int numPlayerTonestackModels = 30;
extern const char* const playerTonestackModels[numPlayerTonestackModels];

// The identifiers of the trace programs, all beginning with "NeuralTracerTonestackModel".
inline constexpr int numNeuralTracerTonestackModels = 30;
extern const char* const neuralTracerTonestackModels[numNeuralTracerTonestackModels];

// Values the chain's properties accept.
inline constexpr int numPreampModels = 11;
extern const char* const preampModels[numPreampModels];
inline constexpr int numTonestackModels = 9;
extern const char* const tonestackModels[numTonestackModels];
inline constexpr const char* powerampModel = "Default";
inline constexpr int numTubes = 5;
inline constexpr const char* tubes[numTubes] = { "EL34", "6L6", "KT88", "KT77", "EL84" };
inline constexpr int numOutputModes = 3;
inline constexpr const char* outputModes[numOutputModes] = { "Stream", "LoopDirect", "LoopReference" };
inline constexpr const char* ampTypeKorvelTracer = "PlayerAmpTypeKorvelTracer";
inline constexpr const char* ampTypeNeuralTracer = "PlayerAmpTypeNeuralTracer";
inline constexpr const char* cabIRModeInternal = "NeuralTracerAmpCabIRModeInternal";
inline constexpr const char* cabIRModeExternal = "NeuralTracerAmpCabIRModeExternal";

// The octaver's algorithm key and the value the chain sets on its octavers.
inline constexpr const char* octaverAlgorithmKey = "Algorithm";
inline constexpr const char* octaverAlgorithms[3] = { "DaridOziz LQ / LL", "DaridOziz MQ / ML", "DaridOziz HQ / HL" };

// Index of text in a table, -1 when absent; comparison is exact.
int indexOf (const char* const* table, int size, const String& text);

// Whether the modelled amp's stack for a "TonestackModel" value has a pot under the knob
// (0 Bass, 1 Middle, 2 Treble). The "VoxAC30" stack is the top boost: bass and treble only,
// a fixed 10 kOhm to ground where the others have their middle pot.
bool modelledTonestackHasKnob (const String& model, int knob);

} // namespace ChainTables

// The player identifier of a trace program's tone-stack identifier; anything unknown
// (and the AC30's own identifier) gives "VoxAC30".
String tonestackModelForNeuralTracerModel (const String& identifier);

// The design of the chain oversampler's three 2x stages, the first at the host rate.
const std::vector<OversamplingStage>& oversamplingStageTable();

// The factor at which the modelled amp cores run: the smallest power of two (at most 8)
// that brings the host rate to at least 176.4 kHz. A factor that is not a power of two has
// no cascade of 2x stages, so 32 kHz runs at 8 and 64 kHz at 4.
int oversamplingFactorFor (double hostRate) noexcept;

// The diode models the "HM2" stomp of the modelled amp points to.
const ShockleyDiodeCurrentModel& hm2Diode();
const ShockleyAntiparallelDiodesCurrentModel& hm2AntiparallelDiodes();

} // namespace Tavrin
