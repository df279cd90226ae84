/*
 * Defines the text tables that the chain's settings are matched against, translates a trace
 * program's tone-stack identifier to a player's, and picks the oversampling factor from the host
 * rate. A text becomes a table position through indexOf. The same amplifier can be spelled
 * differently from table to table ("JCM800" and "MarshallJCM800"), so a text has to be looked up
 * in the table of its own setting.
 */
#include "chain/ChainTables.h"

#include <cstring>

namespace Tavrin
{

namespace ChainTables
{

const char* const playerTonestackModels[numPlayerTonestackModels] = {
    "MarshallJCM800",
    "EVH5150III",
    "Peavey5150",
    "DiezelVH4",
    "BognerUberschall",
    "MesaBoogieTripleCrown",
    "VoxAC30",
    "FenderBassman",
    "AmpegSVT",
    "DiezelHerbertCh2",
    "DriftwoodPurpleNightmareClean",
    "DriftwoodPurpleNightmareLead",
    "OrangeRockerverbClean",
    "OrangeRockerverbDirty",
    "SoldanoSLO100",
    "BossHM2",
    "HorizonDevicesPrecisionDrive",
    "MaxonOD808",
    "XoticBBPreamp",
    "TonestackModelFenderHotRodDeville",
    "TonestackModelFenderTwin",
    "TonestackModelHiwattCustom100DR103",
    "TonestackModelMarshallJTM45",
    "TonestackModelMarshallSL100",
    "TonestackModelMesaDualRectifier2ChOrange",
    "TonestackModelMesaDualRectifier2ChRed",
    "TonestackModelEarthQuakerDevicesPlumes",
    "TonestackModelKlonCentaur",
    "TonestackModelTCIntegratedPreamp",
    "TonestackModelTech21BassDriverDI",
};

// Position by position this names the same models as playerTonestackModels, but cutting the prefix
// does not give the player's spelling: "NeuralTracerTonestackModelJCM800" pairs with
// "MarshallJCM800", and the rows from FenderHotRodDeville on keep "TonestackModel" on the player's
// side. Hence the explicit pairs in translations.
const char* const neuralTracerTonestackModels[numNeuralTracerTonestackModels] = {
    "NeuralTracerTonestackModelJCM800",
    "NeuralTracerTonestackModelEVH5150III",
    "NeuralTracerTonestackModelPeavey5150",
    "NeuralTracerTonestackModelDiezelVH4",
    "NeuralTracerTonestackModelBognerUberschall",
    "NeuralTracerTonestackModelMesaTripleCrown",
    "NeuralTracerTonestackModelVoxAC30",
    "NeuralTracerTonestackModelFenderBassman",
    "NeuralTracerTonestackModelAmpegSVT",
    "NeuralTracerTonestackModelDiezelHerbertCh2",
    "NeuralTracerTonestackModelDriftwoodPurpleNightmareClean",
    "NeuralTracerTonestackModelDriftwoodPurpleNightmareLead",
    "NeuralTracerTonestackModelOrangeRockerverbClean",
    "NeuralTracerTonestackModelOrangeRockerverbDirty",
    "NeuralTracerTonestackModelSoldanoSLO100",
    "NeuralTracerTonestackModelBossHM2",
    "NeuralTracerTonestackModelHorizonDevicesPrecisionDrive",
    "NeuralTracerTonestackModelMaxonOD808",
    "NeuralTracerTonestackModelXoticBBPreamp",
    "NeuralTracerTonestackModelFenderHotRodDeville",
    "NeuralTracerTonestackModelFenderTwin",
    "NeuralTracerTonestackModelHiwattCustom100DR103",
    "NeuralTracerTonestackModelMarshallJTM45",
    "NeuralTracerTonestackModelMarshallSL100",
    "NeuralTracerTonestackModelMesaDualRectifier2ChOrange",
    "NeuralTracerTonestackModelMesaDualRectifier2ChRed",
    "NeuralTracerTonestackModelEarthQuakerDevicesPlumes",
    "NeuralTracerTonestackModelKlonCentaur",
    "NeuralTracerTonestackModelTCIntegratedPreamp",
    "NeuralTracerTonestackModelTech21BassDriverDI",
};

// These positions are not the core's preamp indices: "FenderBassman" is entry 8 here, while
// createAmp stores that model at 0. An entry number has to be mapped before it can select a
// preamp.
const char* const preampModels[numPreampModels] = { "EVH5150III",      "Peavey5150", "Wizard",
                                                    "Wizard Low",      "DiezelVH4",  "BognerUberschall",
                                                    "MesaTripleCrown", "VoxAC30",    "FenderBassman",
                                                    "AmpegSVT",        "Brevick" };

const char* const tonestackModels[numTonestackModels] = { "JCM800",    "EVH5150III",       "Peavey5150",
                                                          "DiezelVH4", "BognerUberschall", "MesaTripleCrown",
                                                          "VoxAC30",   "FenderBassman",    "AmpegSVT" };

int indexOf (const char* const* table, int size, const String& text)
{
    // Walks up from 0, so the first of equal entries would win, and a size of 0 gives -1. The
    // tables have no end marker, so size must be the count declared with the table.
    for (int i = 0; i < size; ++i)
        if (text == String (table[i]))
            return i;
    return -1;
}

// Only "VoxAC30" with knob 1 gives false. Any other model text, even an unknown one, and any other
// knob number give true, so the result does not validate the arguments.
bool modelledTonestackHasKnob (const String& model, int knob) { return ! (knob == 1 && model == String ("VoxAC30")); }

} // namespace ChainTables

namespace
{
// Rows in comparison order: trace-program identifier, player identifier.
constexpr const char* translations[][2] = {
    { "NeuralTracerTonestackModelAmpegSVT", "AmpegSVT" },
    { "NeuralTracerTonestackModelBognerUberschall", "BognerUberschall" },
    { "NeuralTracerTonestackModelDiezelVH4", "DiezelVH4" },
    { "NeuralTracerTonestackModelJCM800", "MarshallJCM800" },
    { "NeuralTracerTonestackModelMesaTripleCrown", "MesaBoogieTripleCrown" },
    { "NeuralTracerTonestackModelFenderBassman", "FenderBassman" },
    { "NeuralTracerTonestackModelEVH5150III", "EVH5150III" },
    { "NeuralTracerTonestackModelPeavey5150", "Peavey5150" },
    { "NeuralTracerTonestackModelDiezelHerbertCh2", "DiezelHerbertCh2" },
    { "NeuralTracerTonestackModelDriftwoodPurpleNightmareClean", "DriftwoodPurpleNightmareClean" },
    { "NeuralTracerTonestackModelDriftwoodPurpleNightmareLead", "DriftwoodPurpleNightmareLead" },
    { "NeuralTracerTonestackModelOrangeRockerverbClean", "OrangeRockerverbClean" },
    { "NeuralTracerTonestackModelOrangeRockerverbDirty", "OrangeRockerverbDirty" },
    { "NeuralTracerTonestackModelSoldanoSLO100", "SoldanoSLO100" },
    { "NeuralTracerTonestackModelBossHM2", "BossHM2" },
    { "NeuralTracerTonestackModelHorizonDevicesPrecisionDrive", "HorizonDevicesPrecisionDrive" },
    { "NeuralTracerTonestackModelMaxonOD808", "MaxonOD808" },
    { "NeuralTracerTonestackModelXoticBBPreamp", "XoticBBPreamp" },
    { "NeuralTracerTonestackModelFenderHotRodDeville", "TonestackModelFenderHotRodDeville" },
    { "NeuralTracerTonestackModelFenderTwin", "TonestackModelFenderTwin" },
    { "NeuralTracerTonestackModelHiwattCustom100DR103", "TonestackModelHiwattCustom100DR103" },
    { "NeuralTracerTonestackModelMarshallJTM45", "TonestackModelMarshallJTM45" },
    { "NeuralTracerTonestackModelMarshallSL100", "TonestackModelMarshallSL100" },
    { "NeuralTracerTonestackModelMesaDualRectifier2ChOrange", "TonestackModelMesaDualRectifier2ChOrange" },
    { "NeuralTracerTonestackModelMesaDualRectifier2ChRed", "TonestackModelMesaDualRectifier2ChRed" },
    { "NeuralTracerTonestackModelEarthQuakerDevicesPlumes", "TonestackModelEarthQuakerDevicesPlumes" },
    { "NeuralTracerTonestackModelKlonCentaur", "TonestackModelKlonCentaur" },
    { "NeuralTracerTonestackModelTCIntegratedPreamp", "TonestackModelTCIntegratedPreamp" },
    { "NeuralTracerTonestackModelTech21BassDriverDI", "TonestackModelTech21BassDriverDI" },
};
} // namespace

String tonestackModelForNeuralTracerModel (const String& identifier)
{
    // Only trace-program spellings match. A player identifier passed in falls through to the
    // fallback, so "FenderBassman" would come back as "VoxAC30"; translate once, not twice.
    for (const auto& row : translations)
        if (identifier == String (row[0]))
            return String (row[1]);
    return String ("VoxAC30");
}

const std::vector<OversamplingStage>& oversamplingStageTable()
{
    // Built on the first call, which allocates; later calls return the same vector, so the
    // reference stays valid. Row order is stage order.
    static const std::vector<OversamplingStage> table { { 0.01, 0.0, 8 }, { 0.025, 0.0, 4 }, { 0.05, 0.0, 2 } };
    return table;
}

int oversamplingFactorFor (double hostRate) noexcept
{
    constexpr double coreRate = 4.0 * 44100.0;
    // Written as a negated comparison so that NaN, which compares false, gives 1 just as zero and
    // negative rates do.
    if (! (hostRate > 0.0))
        return 1;
    int factor = 1;
    // At 44100 Hz the factor goes 1, 2, 4 and stops, as 4 times 44100 equals the core rate; 48000
    // also gives 4, 96000 gives 2 and 192000 gives 1. Below 22050 Hz the limit of 8 ends the loop
    // with the core rate not reached.
    while (factor < 8 && static_cast<double> (factor) * hostRate < coreRate)
        factor *= 2;
    return factor;
}

const ShockleyDiodeCurrentModel& hm2Diode() { return getSharedShockleyDiode(); }

const ShockleyAntiparallelDiodesCurrentModel& hm2AntiparallelDiodes() { return getSharedAntiparallelDiodes(); }

} // namespace Tavrin
