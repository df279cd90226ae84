/*
 * Holds the host parameters as one constant table and turns that table into a program schema.
 * makeHostParameterSchema walks the rows in index order and sends each one of two ways: a plain
 * row is registered with only a range, while any other row gets a description with its text form,
 * steps or unit. The text functions belong to KorvelProfilerAudioProcessor and reach the framework
 * through adapt. The metadata entries follow once the slots are filled. A row's position is its
 * only link to the HostParameter names and to the program's slots, so inserting or removing a row
 * in the middle would shift every later parameter.
 */
#include "processor/HostParameterTable.h"

#include "framework/programs/Program.h"
#include "processor/KorvelProfilerAudioProcessor.h"

namespace Korvel
{

namespace
{
// clang-format off
const std::array<HostParameterRow, numHostParameters> table { {
    { "UNUSED", "UNUSED 01", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 1 },
    { "Tuner Status", "UNUSED 02", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 1 },
    { "Noise Gate Threshold", "Gate Threshold", false, -90.0f, 0.0f, HostTextForm::Decibel, 2, "", 0.0f, false, 1 },
    { "Stomps Status", "", false, 0.0f, 1.0f, HostTextForm::OffOn, 2, "", 1.0f, false, 1 },
    { "PreEq Status", "UNUSED 03", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 1.0f, false, 1 },
    { "Preamp Status", "UNUSED 04", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 1.0f, false, 1 },
    { "Tonestack Status", "UNUSED 05", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 1.0f, false, 1 },
    { "Poweramp Status", "UNUSED 06", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 1.0f, false, 1 },
    { "Cab Status", "UNUSED 07", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 1.0f, false, 1 },
    { "PostEq Status", "EQ Status", false, 0.0f, 1.0f, HostTextForm::OffOn, 2, "", 1.0f, false, 1 },
    { "Effects Status", "", false, 0.0f, 1.0f, HostTextForm::OffOn, 2, "", 1.0f, false, 1 },
    { "Comp Status", "Compressor Status", false, 0.0f, 1.0f, HostTextForm::OffOn, 2, "", 0.0f, true, 1 },
    { "Comp Threshold", "Compressor Threshold", false, -24.0f, 6.0f, HostTextForm::Number, 1, "dB", 0.5f, false, 1 },
    { "Comp Ratio", "Compressor Ratio", false, 1.0f, 4.0f, HostTextForm::Number, 1, ": 1", 0.5f, false, 1 },
    { "Comp Attack", "Compressor Attack", false, 1.0f, 20.0f, HostTextForm::Number, 0, "ms", 0.5f, false, 1 },
    { "Comp Release", "Compressor Release", false, 50.0f, 500.0f, HostTextForm::Number, 0, "ms", 0.5f, false, 1 },
    { "Comp MakeupGain", "Compressor Makeup Gain", false, -18.0f, 18.0f, HostTextForm::Number, 1, "dB", 0.5f, false, 1 },
    { "Od1 Status", "UNUSED 42", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.0f, true, 1 },
    { "Od1 Gain", "UNUSED 43", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.0f, false, 1 },
    { "Od1 Tone", "UNUSED 44", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 1 },
    { "Od1 Level", "UNUSED 45", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 1 },
    { "Od2 Status", "Overdrive 1 Status", false, 0.0f, 1.0f, HostTextForm::OffOn, 2, "", 0.0f, true, 1 },
    { "Od2 Gain", "Overdrive 1 Drive", false, 0.0f, 10.0f, HostTextForm::Number, 1, "", 0.0f, false, 1 },
    { "Od2 Tone", "Overdrive 1 Tone", false, 0.0f, 10.0f, HostTextForm::Number, 1, "", 0.5f, false, 1 },
    { "Od2 Level", "Overdrive 1 Balance", false, 0.0f, 10.0f, HostTextForm::Number, 1, "", 0.5f, false, 1 },
    { "Od3 Status", "Overdrive 2 Status", false, 0.0f, 1.0f, HostTextForm::OffOn, 2, "", 0.0f, true, 1 },
    { "Od3 Gain", "Overdrive 2 Gain", false, 0.0f, 10.0f, HostTextForm::Number, 1, "", 0.0f, false, 1 },
    { "Od3 Bass", "Overdrive 2 Bass", false, 0.0f, 10.0f, HostTextForm::Number, 1, "", 0.5f, false, 1 },
    { "Od3 Treble", "Overdrive 2 Treble", false, 0.0f, 10.0f, HostTextForm::Number, 1, "", 0.5f, false, 1 },
    { "Od3 Level", "Overdrive 2 Volume", false, 0.0f, 10.0f, HostTextForm::Number, 1, "", 0.5f, false, 1 },
    { "Preamp Gain", "Amp Gain", false, 0.0f, 10.0f, HostTextForm::Number, 1, "", 0.5f, false, 1 },
    { "Preamp Bass", "Amp Bass", false, 0.0f, 10.0f, HostTextForm::Number, 1, "", 0.5f, false, 1 },
    { "Preamp Mids", "Amp Middle", false, 0.0f, 10.0f, HostTextForm::Number, 1, "", 0.5f, false, 1 },
    { "Preamp Treble", "Amp Treble", false, 0.0f, 10.0f, HostTextForm::Number, 1, "", 0.5f, false, 1 },
    { "Preamp Volume", "Amp Master", false, 0.0f, 10.0f, HostTextForm::Number, 1, "", 0.5f, false, 1 },
    { "Poweramp Resonance", "Amp Resonance", false, 0.0f, 10.0f, HostTextForm::Number, 1, "", 0.5f, false, 1 },
    { "Poweramp Presence", "Amp Presence", false, 0.0f, 10.0f, HostTextForm::Number, 1, "", 0.5f, false, 1 },
    { "Poweramp Bias", "Amp Bias", false, 0.0f, 100.0f, HostTextForm::Number, 1, "%", 0.5f, false, 1 },
    { "Poweramp Sag", "Amp Sag", false, 0.0f, 100.0f, HostTextForm::Number, 1, "%", 0.0f, false, 1 },
    { "Poweramp Level", "Amp Level", false, 0.0f, 10.0f, HostTextForm::Number, 1, "", 0.5f, false, 1 },
    { "AmpStatus", "UNUSED 41", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 1.0f, false, 4 },
    { "Cab Mic X Position", "Cab1 Mic X Position", false, 0.0f, 100.0f, HostTextForm::Number, 0, "%", 0.5f, false, 1 },
    { "Cab Mic Y Position", "Cab1 Mic Y Position", false, 0.0f, 100.0f, HostTextForm::Number, 0, "%", 0.5f, false, 1 },
    { "Cab Mic Z Position", "Cab1 Mic Distance", false, 0.0f, 100.0f, HostTextForm::Number, 0, "%", 0.0f, false, 1 },
    { "Cab Mic Angle", "Cab1 Mic Angle", false, 0.0f, 45.0f, HostTextForm::Number, 0, "\u00b0", 0.0f, false, 1 },
    { "Cab Resonance", "Cab1 Resonance", false, 0.0f, 100.0f, HostTextForm::Number, 0, "%", 0.0f, false, 1 },
    { "Cab HPF Freq", "Cab1 Hipass", false, 10.0f, 400.0f, HostTextForm::Number, 0, "Hz", 0.0f, false, 1 },
    { "Cab LPF Freq", "Cab1 Lopass", false, 6.0f, 22.05f, HostTextForm::Number, 1, "KHz", 1.0f, false, 1 },
    { "CabLevel", "UNUSED 27", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 4 },
    { "CabPhase", "UNUSED 28", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.0f, false, 4 },
    { "CabStatus", "UNUSED 29", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 1.0f, false, 4 },
    { "Cab2MicXPosition", "UNUSED 30", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 4 },
    { "Cab2MicYPosition", "UNUSED 31", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 4 },
    { "Cab2MicZPosition", "UNUSED 32", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.0f, false, 4 },
    { "Cab2MicAngle", "UNUSED 33", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.0f, false, 4 },
    { "Cab2Resonance", "UNUSED 34", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.0f, false, 4 },
    { "Cab2HPFFrequency", "UNUSED 35", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.0f, false, 4 },
    { "Cab2LPFFrequency", "UNUSED 36", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 1.0f, false, 4 },
    { "Cab2Level", "UNUSED 37", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 4 },
    { "Cab2Phase", "UNUSED 38", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.0f, false, 4 },
    { "Cab2Status", "UNUSED 39", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 1.0f, false, 4 },
    { "CabsBalance", "UNUSED 40", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 4 },
    { "Post Eq Hp Freq", "EQ HP Freq", false, 10.0f, 400.0f, HostTextForm::Number, 0, "Hz", 0.0f, false, 1 },
    { "Post Eq Ls Freq", "EQ LS Freq", false, 40.0f, 1000.0f, HostTextForm::Number, 0, "Hz", 0.5f, false, 1 },
    { "Post Eq Ls Gain", "EQ LS Gain", false, -18.0f, 18.0f, HostTextForm::Number, 1, "dB", 0.5f, false, 1 },
    { "Post Eq P1 Freq", "EQ P1 Freq", false, 40.0f, 4000.0f, HostTextForm::Number, 0, "Hz", 0.5f, false, 1 },
    { "Post Eq P1 Gain", "EQ P1 Gain", false, -18.0f, 18.0f, HostTextForm::Number, 1, "dB", 0.5f, false, 1 },
    { "Post Eq P1 Q", "EQ P1 Q", false, 0.1f, 5.0f, HostTextForm::Number, 1, "", 0.5f, false, 1 },
    { "Post Eq P2 Freq", "EQ P2 Freq", false, 1.0f, 22.0f, HostTextForm::Number, 1, "KHz", 0.5f, false, 1 },
    { "Post Eq P2 Gain", "EQ P2 Gain", false, -18.0f, 18.0f, HostTextForm::Number, 1, "dB", 0.5f, false, 1 },
    { "Post Eq P2 Q", "EQ P2 Q", false, 0.1f, 5.0f, HostTextForm::Number, 1, "", 0.5f, false, 1 },
    { "Post Eq Hs Freq", "EQ HS Freq", false, 0.8f, 22.0f, HostTextForm::Number, 1, "KHz", 0.5f, false, 1 },
    { "Post Eq Hs Gain", "EQ HS Gain", false, -18.0f, 18.0f, HostTextForm::Number, 1, "dB", 0.5f, false, 1 },
    { "Post Eq Lp Freq", "EQ LP Freq", false, 2.0f, 22.0f, HostTextForm::Number, 1, "KHz", 1.0f, false, 1 },
    { "Post Eq Level", "EQ Gain", false, -18.0f, 18.0f, HostTextForm::Number, 1, "dB", 0.5f, false, 1 },
    { "Delay Status", "Delay Status", false, 0.0f, 1.0f, HostTextForm::OffOn, 2, "", 0.0f, true, 1 },
    { "Delay Delay Time", "Delay Time (MS)", false, 1.0f, 2000.0f, HostTextForm::Number, 0, "ms", 0.5f, false, 1 },
    { "Delay Delay Tempo", "Delay Time (Tempo Division)", false, 0.0f, 20.0f, HostTextForm::TempoDivision, 2, "", 0.5f, false, 1 },
    { "Delay BPM Sync", "", false, 0.0f, 1.0f, HostTextForm::OffOn, 2, "", 1.0f, false, 1 },
    { "Delay Feedback", "", false, 0.0f, 100.0f, HostTextForm::Number, 0, "%", 0.5f, false, 1 },
    { "Delay Mix", "", false, 0.0f, 100.0f, HostTextForm::Number, 0, "%", 0.5f, false, 1 },
    { "Delay HPF", "Delay Hipass", false, 20.0f, 1000.0f, HostTextForm::Number, 0, "Hz", 0.0f, false, 1 },
    { "Delay LPF", "Delay Lopass", false, 1.0f, 22.05f, HostTextForm::Number, 1, "KHz", 1.0f, false, 1 },
    { "Delay Mod Rate", "", false, 0.1f, 10.0f, HostTextForm::Number, 1, "Hz", 0.5f, false, 1 },
    { "Delay Mod Depth", "", false, 0.0f, 100.0f, HostTextForm::Number, 0, "%", 0.0f, false, 1 },
    { "Delay Position", "", false, 0.0f, 1.0f, HostTextForm::PrePost, 2, "", 1.0f, false, 1 },
    { "Reverb Status", "Reverb Status", false, 0.0f, 1.0f, HostTextForm::OffOn, 2, "", 0.0f, true, 1 },
    { "Reverb Wet Level", "", false, 0.0f, 100.0f, HostTextForm::Number, 0, "%", 0.5f, false, 1 },
    { "Reverb Dry Level", "", false, 0.0f, 100.0f, HostTextForm::Number, 0, "%", 1.0f, false, 1 },
    { "Reverb Pre Delay", "Reverb Delay", false, 0.0f, 200.0f, HostTextForm::Number, 0, "ms", 0.0f, false, 1 },
    { "Reverb Time", "Reverb Length", false, 0.0f, 100.0f, HostTextForm::Number, 0, "%", 0.5f, false, 1 },
    { "Reverb HPF", "Reverb HP", false, 20.0f, 1000.0f, HostTextForm::Number, 0, "Hz", 0.0f, false, 1 },
    { "Reverb LPF", "Reverb LP", false, 1.0f, 22.05f, HostTextForm::Number, 1, "KHz", 1.0f, false, 1 },
    { "Reverb Mod Rate", "", false, 0.1f, 10.0f, HostTextForm::Number, 1, "Hz", 0.5f, false, 1 },
    { "Reverb Mod Depth", "", false, 0.0f, 100.0f, HostTextForm::Number, 0, "%", 0.0f, false, 1 },
    { "Reverb Position", "", false, 0.0f, 1.0f, HostTextForm::PrePost, 2, "", 1.0f, false, 1 },
    { "Chorus Status", "UNUSED 75", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.0f, true, 1 },
    { "Chorus Rate", "UNUSED 76", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 1 },
    { "Chorus Depth", "UNUSED 77", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.0f, false, 1 },
    { "Chorus Level", "UNUSED 78", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 1 },
    { "Flanger Status", "UNUSED 79", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.0f, true, 1 },
    { "Flanger Rate", "UNUSED 80", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 1 },
    { "Flanger Depth", "UNUSED 81", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.0f, false, 1 },
    { "Flanger Feedback", "UNUSED 82", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.0f, false, 1 },
    { "Flanger Delay", "UNUSED 83", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 1 },
    { "Flanger Level", "UNUSED 84", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 1 },
    { "Phaser Status", "UNUSED 85", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.0f, true, 1 },
    { "Phaser Rate", "UNUSED 86", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 1 },
    { "Phaser Depth", "UNUSED 87", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.0f, false, 1 },
    { "Phaser Level", "UNUSED 88", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 1 },
    { "Tremolo Status", "Tremolo Status", false, 0.0f, 1.0f, HostTextForm::OffOn, 2, "", 0.0f, true, 1 },
    { "Tremolo Rate", "", false, 1.0f, 10.0f, HostTextForm::Number, 2, "Hz", 0.5f, false, 1 },
    { "Tremolo Depth", "", false, 0.0f, 100.0f, HostTextForm::Number, 0, "%", 0.0f, false, 1 },
    { "Output Level", "", false, -24.0f, 24.0f, HostTextForm::Number, 1, "dB", 0.5f, false, 1 },
    { "Boost1 Status", "UNUSED 46", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.0f, true, 1 },
    { "Boost1 Level", "UNUSED 47", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 1 },
    { "Boost2 Status", "UNUSED 58", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.0f, true, 1 },
    { "Boost2 Band1 Level", "UNUSED 59", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 1 },
    { "Boost2 Band2 Level", "UNUSED 60", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 1 },
    { "Boost2 Band3 Level", "UNUSED 61", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 1 },
    { "Boost2 Band4 Level", "UNUSED 62", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 1 },
    { "Boost2 Band5 Level", "UNUSED 63", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 1 },
    { "Boost2 Band6 Level", "UNUSED 64", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 1 },
    { "Od4 Status", "UNUSED 48", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.0f, true, 1 },
    { "Od4 Gain", "UNUSED 49", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.0f, false, 1 },
    { "Od4 Bright", "UNUSED 50", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 1 },
    { "Od4 Attack", "UNUSED 51", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.0f, false, 1 },
    { "Od4 Level", "UNUSED 52", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 1 },
    { "Dist1 Status", "UNUSED 53", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.0f, true, 1 },
    { "Dist1 Gain", "UNUSED 54", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 1 },
    { "Dist1 Low", "UNUSED 55", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 1 },
    { "Dist1 High", "UNUSED 56", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 1 },
    { "Dist1 Level", "UNUSED 57", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 1 },
    { "Spaceverb Status", "UNUSED 89", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.0f, true, 1 },
    { "Spaceverb Wet Level", "UNUSED 90", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 1 },
    { "Spaceverb Dry Level", "UNUSED 91", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 1.0f, false, 1 },
    { "Spaceverb Pre Delay", "UNUSED 92", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.0f, false, 1 },
    { "Spaceverb Time", "UNUSED 93", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 1.0f, false, 1 },
    { "Spaceverb HPF", "UNUSED 94", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.0f, false, 1 },
    { "Spaceverb LPF", "UNUSED 95", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 1.0f, false, 1 },
    { "Spaceverb Mod Rate", "UNUSED 96", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 1 },
    { "Spaceverb Mod Depth", "UNUSED 97", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.0f, false, 1 },
    { "Spaceverb Shimmer Level", "UNUSED 98", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 1 },
    { "Spaceverb Shimmer Delay", "UNUSED 99", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 1 },
    { "Spaceverb Shimmer Mode", "UNUSED 100", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.0f, false, 1 },
    { "Volume Pedal Status", "UNUSED 70", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.0f, true, 1 },
    { "Volume Pedal Level", "UNUSED 71", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 1.0f, false, 1 },
    { "Wha1 Status", "UNUSED 72", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.0f, true, 1 },
    { "Wha1 Level", "UNUSED 73", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 1 },
    { "Wha1 AutoBypass", "UNUSED 74", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.0f, false, 1 },
    { "Effects Tail Spillover", "", false, 0.0f, 1.0f, HostTextForm::OffOn, 2, "", 0.0f, false, 1 },
    { "Octaver Status", "UNUSED 65", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.0f, true, 1 },
    { "Octaver Shift", "UNUSED 66", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 1.0f, false, 1 },
    { "Octaver Semitone Mode", "UNUSED 67", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 1.0f, false, 1 },
    { "Octaver Dry Level", "UNUSED 68", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.0f, false, 1 },
    { "Octaver Wet Level", "UNUSED 69", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 1.0f, false, 1 },
    { "Doubler Status", "UNUSED 101", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.0f, true, 1 },
    { "Doubler Tightness", "UNUSED 102", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 1 },
    { "Doubler Spread", "UNUSED 103", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 1 },
    { "Doubler Balance", "UNUSED 104", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 1 },
    { "Doubler Focus", "UNUSED 105", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 1 },
    { "Doubler Stability", "UNUSED 106", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 1 },
    { "Tracer Stomp 1 Status", "UNUSED 09", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.0f, true, 2 },
    { "Tracer Stomp 1 Gain", "UNUSED 10", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 2 },
    { "Tracer Stomp 1 Volume", "UNUSED 11", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 2 },
    { "NeuralTracerStomp1Tone1", "UNUSED 12", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 3 },
    { "NeuralTracerStomp1Tone2", "UNUSED 13", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 3 },
    { "NeuralTracerStomp1Tone3", "UNUSED 14", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 3 },
    { "Tracer Stomp 2 Status", "UNUSED 15", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.0f, true, 2 },
    { "Tracer Stomp 2 Gain", "UNUSED 16", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 2 },
    { "Tracer Stomp 2 Volume", "UNUSED 17", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 2 },
    { "NeuralTracerStomp2Tone1", "UNUSED 18", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 3 },
    { "NeuralTracerStomp2Tone2", "UNUSED 19", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 3 },
    { "NeuralTracerStomp2Tone3", "UNUSED 20", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 3 },
    { "Tracer Stomp 3 Status", "UNUSED 21", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.0f, true, 1 },
    { "Tracer Stomp 3 Gain", "UNUSED 22", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 2 },
    { "Tracer Stomp 3 Volume", "UNUSED 23", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 2 },
    { "NeuralTracerStomp3Tone1", "UNUSED 24", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 3 },
    { "NeuralTracerStomp3Tone2", "UNUSED 25", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 3 },
    { "NeuralTracerStomp3Tone3", "UNUSED 26", true, 0.0f, 1.0f, HostTextForm::Number, 2, "", 0.5f, false, 3 },
} };
// clang-format on

using Tavrin::ParametricComponent;
using Tavrin::String;

// Bridges two string types: the processor's text functions return juce::String, while the
// framework's ValueToText callback has to yield a Tavrin::String. The parameter is an ordinary
// function pointer, so only static member functions or free functions with this exact signature
// can be passed; a function that needs a processor instance would not compile here.
ParametricComponent::ParameterInfo::ValueToText adapt (juce::String (*text) (float, int))
{
    // The lambda captures the function pointer by value, so the callback stays valid after adapt
    // returns and after the schema's locals are gone. The text crosses over as a std::string,
    // which toStdString fills with UTF-8. The maximum length is handed on untouched, so keeping to
    // it is left to the text function.
    return [text] (float value, int maximumLength) { return String (text (value, maximumLength).toStdString()); };
}
} // namespace

// Hands out the table itself by reference, without a copy; it has static storage, so the reference
// never dangles. The initialisers are all constants, so the rows are in place before any dynamic
// initialiser runs. The compiler rejects more rows than numHostParameters but accepts fewer,
// filling the rest with zeros and null names, so a new row and the count have to change together.
const std::array<HostParameterRow, numHostParameters>& hostParameterTable() { return table; }

// Builds a new program on each call from the constant table, so callers share no state through it.
// Slots come first, one per row, then the metadata. Defaults are passed in normalised form, not in
// real units: Noise Gate Threshold has the default 0.0, the bottom of its -90 to 0 range, which
// its text form shows as "OFF".
Tavrin::Program makeHostParameterSchema()
{
    // The slot count given here is the same constant that sizes the table and bounds the loop, so
    // slots 0 to 179 each get exactly one registration.
    Tavrin::Program program ("Default", numHostParameters, "");

    // Switches and choices tell the host how many values they take, so hosts draw them as such.
    ParametricComponent::ParameterInfo offOn (adapt (&KorvelProfilerAudioProcessor::makeOffOnText), 0.0f, 1.0f);
    // Two steps over the range 0 to 1 leave just the two end values, matching the text form, which
    // changes from "Off" to "On" at 0.5.
    offOn.numSteps = 2;
    // This flag is what sets an on/off switch apart from a Pre/Post choice: both have two steps
    // and the same range, but only this description is marked as a switch.
    offOn.isSwitch = true;
    // Like offOn, this is built once before the loop and copied into each row that asks for it.
    // The range is fixed here, so the minimum, maximum, decimals and unit of OffOn and PrePost
    // rows are not read; those rows all state 0 to 1, and a different range written there would
    // not take effect.
    ParametricComponent::ParameterInfo prePost (adapt (&KorvelProfilerAudioProcessor::makePrePostText), 0.0f, 1.0f);
    // Delay Position and Reverb Position are the two rows with this form. Both default to 1.0, the
    // "Post" end.
    prePost.numSteps = 2;

    // The counter serves as table row, host slot and HostParameter value at once. Row 2, for
    // example, is Noise Gate Threshold, is registered in slot 2 and is known elsewhere as
    // HostParameter::noiseGateThreshold = 2.
    for (int i = 0; i < numHostParameters; ++i)
    {
        // The cast is there because std::array takes an unsigned index while slots are plain ints;
        // i is never negative here. Binding by reference avoids copying the row.
        const auto& row = table[(size_t)i];
        // Plain rows take the short way: their form, decimals and unit are ignored, which is why
        // they can all carry Number, 2 and no unit. In the present table these are the rows whose
        // host name starts with "UNUSED". The number in that host name is not the slot: row 17,
        // Od1 Status, is shown as "UNUSED 42". They still need registering, because leaving one
        // out would leave its slot unfilled.
        if (row.plain)
        {
            // The row's name is the program key and hostName is the label for the host, so the two
            // are passed separately and the label can differ from the key under which values are
            // stored. With a range of 0 to 1, the normalised default and the real default of a
            // plain row are the same number.
            program.addParameter (i, row.name, Tavrin::ParameterRange (row.minimum, row.maximum), row.hostName,
                                  row.meta, row.defaultValue, row.versionHint);
            // Without this the row would fall through to the description path and be registered a
            // second time in the same slot.
            continue;
        }

        // Declared inside the loop so that each row starts from a default description; a step
        // count, switch flag or unit set for one row can't carry over to the next.
        ParametricComponent::ParameterInfo info;
        // Each HostTextForm has its case and there is no default label, so compilers that check
        // enum switches can point out a form added without one. Such a form would otherwise be
        // registered with an untouched default description.
        switch (row.form)
        {
            // Copies the whole shared description, text function and range included. Nothing below
            // the switch changes info, so the copy is registered as it is and offOn stays intact
            // for the next row.
            case HostTextForm::OffOn: info = offOn; break;
            case HostTextForm::PrePost: info = prePost; break;
            // Noise Gate Threshold is the one row with this form. Its range comes from the row,
            // but its decimals and unit do not: the row says 2 decimals, while the form writes one
            // decimal and adds " dB" itself, or "OFF" at the floor. To change the wording or the
            // precision, change the text function, not the row.
            case HostTextForm::Decibel:
                info = ParametricComponent::ParameterInfo (adapt (&KorvelProfilerAudioProcessor::makeDecibelText),
                                                           row.minimum, row.maximum);
                break;
            // Used by Delay Delay Tempo alone. The real value is an index into the list of note
            // values, not a time, so the range 0 to 20 has to match the number of divisions the
            // text function knows.
            case HostTextForm::TempoDivision:
                info = ParametricComponent::ParameterInfo (adapt (&KorvelProfilerAudioProcessor::makeTempoDivisionText),
                                                           row.minimum, row.maximum);
                // Both ends of the range are divisions, hence the extra one: the row's 0 to 20
                // gives (20 - 0) + 1 = 21 steps. The cast drops any fraction, so the row's limits
                // need to be whole numbers for the steps to fall on the divisions.
                info.numSteps = (int32_t)(row.maximum - row.minimum) + 1; // one per division
                break;
            // No text function is set on this path; the framework writes the number from the
            // decimals and unit below. The two range branches share the row's limits and differ
            // only in the curve between them, so the choice affects which real value a mid-way
            // normalised position stands for. The two curved rows default to 0.0 and 1.0, the ends
            // of their ranges.
            case HostTextForm::Number:
                // The delay's filters move on the curve the delays use, so the host shows what plays.
                info.range = i == HostParameter::delayHighPass || i == HostParameter::delayLowPass
                                 ? Tavrin::ParameterRange (row.minimum, row.maximum, Tavrin::TaperType::Convex, 9.0f)
                                 : Tavrin::ParameterRange (row.minimum, row.maximum);
                // Sets the precision of the shown text. Comp Ratio has 1 decimal and the unit ":
                // 1", so its maximum of 4 reads "4.0 : 1".
                info.decimals = row.decimals;
                // The range is stated in this same unit, with no scaling in between. Cab LPF Freq
                // runs from 6 to 22.05 because its unit is KHz, while Cab HPF Freq runs from 10 to
                // 400 in Hz. Changing a unit therefore means converting the row's minimum and
                // maximum too.
                info.unit = row.unit;
                break;
        }
        // The counterpart of addParameter above for rows with a description; the remaining
        // arguments are the same and in the same order. The range travels inside info here. The
        // version hint passes through as the row states it and does not follow slot order: row 40,
        // AmpStatus, has 4 while row 41 has 1.
        program.insertParameter (i, row.name, info, row.hostName, row.meta, row.defaultValue, row.versionHint);
    }

    using Tavrin::Variant;
    // From here on the entries are found by key text instead of by slot index, so the spelling of
    // a key matters as much as a row's position does above. Each default also settles the type its
    // entry starts with.
    program.addMetadata ("ReverbAlgorithm", Variant ("LongPlate"));
    program.addMetadata ("Routing", Variant ("Mono"));
    // Registers the key with a default-constructed Variant, so the entry exists from the start
    // although no bindings are given; the other entries here all get a string or a number.
    program.addMetadata ("MIDI Bindings", Variant());
    // Written as 120.0 and not 120 so that the Variant is built from a double. A tempo can then be
    // held with a fraction.
    program.addMetadata ("TempoBpm", Variant (120.0));
    program.addMetadata ("AmpType", Variant ("KorvelAmp"));
    // The amp and the three stomps start alike, so their keys share one loop. The numbers 1 to 3
    // in the stomp keys run parallel to the three groups of tracerStomp rows, which are
    // tracerStompStride slots apart; a further stomp would need a key here as well as its rows.
    for (const char* key : { "TracerAmpTrace", "TracerStomp1Trace", "TracerStomp2Trace", "TracerStomp3Trace" })
        program.addMetadata (key, Variant (""));
    // The cabinet entries come in pairs, one for each of the two cabinets, and the defaults have
    // to agree: the mode names the internal kind, and the internal entries below are the ones
    // given a cabinet name.
    program.addMetadata ("TracerAmpCabIRMode1", Variant ("TracerAmpCabIRModeInternal"));
    program.addMetadata ("TracerAmpCabIRMode2", Variant ("TracerAmpCabIRModeInternal"));
    // Both cabinets start with the same internal response. The text is a name to be looked up and
    // not a label alone, so it has to match the name of an available response exactly.
    program.addMetadata ("TracerAmpInternalCabIR1", Variant ("4x12 Cali V30 - Dyn 57"));
    program.addMetadata ("TracerAmpInternalCabIR2", Variant ("4x12 Cali V30 - Dyn 57"));
    // The external entries are registered even though the default mode is internal, so a program
    // has these keys whichever mode it later uses.
    program.addMetadata ("TracerAmpExternalCabIR1", Variant (""));
    program.addMetadata ("TracerAmpExternalCabIR2", Variant (""));
    // Returned by value, so the caller owns the finished program. The shared descriptions above
    // end with this scope, which is harmless because each slot was registered from a copy and the
    // callbacks hold only pointers to static functions.
    return program;
}

} // namespace Korvel
