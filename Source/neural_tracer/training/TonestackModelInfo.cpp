#include "neural_tracer/training/TonestackModelInfo.h"

#include <algorithm>
#include <cstring>

#include "core/text/Variant.h"

namespace Tavrin
{

const std::vector<TonestackModelInfo>& getTonestackModels()
{
    static const std::vector<TonestackModelInfo> models {
        { 0, "TonestackModelGenericAmp", "Generic Amp", 0, 2, "" },
        { 1, "TonestackModelGenericStomp", "Generic Stomp", 1, 0, "" },
        { 2, "TonestackModelFenderBassman", "Bassman", 0, 2, "Fender" },
        { 3, "TonestackModelJCM800", "JCM800", 0, 2, "Marshall" },
        { 4, "TonestackModelVoxAC30", "AC30", 0, 2, "Vox" },
        { 5, "TonestackModelBognerUberschall", "Uberschall", 0, 2, "Bogner" },
        { 6, "TonestackModelEVH5150III", "5150 III", 0, 2, "EVH" },
        { 7, "TonestackModelPeavey5150", "5150", 0, 2, "Peavey" },
        { 8, "TonestackModelMesaTripleCrown", "Triple Crown", 0, 2, "Mesa Boogie" },
        { 9, "TonestackModelDiezelVH4", "VH4", 0, 2, "Diezel" },
        { 10, "TonestackModelAmpegSVT", "SVT", 0, 2, "Ampeg" },
        { 11, "TonestackModelDiezelHerbertCh2", "Herbert - Channel 2", 0, 2, "Diezel" },
        { 12, "TonestackModelDriftwoodPurpleNightmareClean", "Purple Nightmare - Clean Channel", 0, 2, "Driftwood" },
        { 13, "TonestackModelDriftwoodPurpleNightmareLead", "Purple Nightmare - Lead Channel", 0, 2, "Driftwood" },
        { 14, "TonestackModelOrangeRockerverbClean", "Rockerverb - Clean Channel", 0, 1, "Orange" },
        { 15, "TonestackModelOrangeRockerverbDirty", "Rockerverb - Dirty Channel", 0, 2, "Orange" },
        { 16, "TonestackModelSoldanoSLO100", "SLO-100", 0, 2, "Soldano" },
        { 17, "TonestackModelBossHM2", "HM-2", 1, 1, "Boss" },
        { 18, "TonestackModelHorizonDevicesPrecisionDrive", "Precision Drive", 1, 0, "Horizon Devices" },
        { 19, "TonestackModelMaxonOD808", "OD808", 1, 0, "Maxon" },
        { 20, "TonestackModelIbanezTS9", "TS9", 1, 0, "Ibanez" },
        { 21, "TonestackModelXoticBBPreamp", "BB Preamp", 1, 1, "Xotic" },
        { 22, "TonestackModelFenderHotRodDeville", "Hot Rod DeVille", 0, 2, "Fender" },
        { 23, "TonestackModelFenderTwin", "Twin", 0, 2, "Fender" },
        { 24, "TonestackModelHiwattCustom100DR103", "Custom 100 DR103", 0, 2, "Hiwatt" },
        { 25, "TonestackModelMarshallJTM45", "JTM45", 0, 2, "Marshall" },
        { 26, "TonestackModelMarshallSL100", "SL100", 0, 2, "Marshall" },
        { 27, "TonestackModelMesaDualRectifier2ChOrange", "Dual Rectifier 2Ch - Orange Channel", 0, 2, "Mesa Boogie" },
        { 28, "TonestackModelMesaDualRectifier2ChRed", "Dual Rectifier 2Ch - Red Channel", 0, 2, "Mesa Boogie" },
        { 29, "TonestackModelEarthQuakerDevicesPlumes", "Plumes", 1, 0, "EarthQuaker Devices" },
        { 30, "TonestackModelKlonCentaur", "Centaur", 1, 0, "Klon" },
        { 31, "TonestackModelTCIntegratedPreamp", "Integrated Preamplifier", 1, 1, "TC Electronic" },
        { 32, "TonestackModelTech21BassDriverDI", "Bass Driver DI", 1, 1, "Tech 21" },
    };
    return models;
}

const TonestackModelInfo* findTonestackModel (const std::string& identifier)
{
    for (const auto& m : getTonestackModels())
        if (identifier == m.identifier)
            return &m;
    return nullptr;
}

const TonestackModelInfo& getTonestackModel (const Variant& value)
{
    const std::string text = value.isString() ? value.getString().toStdString() : value.toString().toStdString();
    if (const auto* m = findTonestackModel (text))
        return *m;
    return *findTonestackModel (defaultTonestackModel);
}

TonestackMenu makeTonestackMenu (bool stompTrace)
{
    static const char* const makers[] = { "Ampeg",         "Bogner",
                                          "Boss",          "Diezel",
                                          "Driftwood",     "EarthQuaker Devices",
                                          "EVH",           "Fender",
                                          "Hiwatt",        "Horizon Devices",
                                          "Ibanez",        "Klon",
                                          "Marshall",      "Maxon",
                                          "Mesa Boogie",   "Orange",
                                          "Peavey",        "Soldano",
                                          "TC Electronic", "Tech 21",
                                          "Vox",           "Xotic" };
    const int32_t category = stompTrace ? TonestackModelInfo::stomp : TonestackModelInfo::amp;
    TonestackMenu menu;
    menu.generic = findTonestackModel (stompTrace ? "TonestackModelGenericStomp" : defaultTonestackModel);
    for (const char* maker : makers)
    {
        TonestackMenuGroup group { maker, {} };
        for (const auto& m : getTonestackModels())
            if (m.category == category && std::strcmp (m.maker, maker) == 0)
                group.models.push_back (&m);
        std::sort (group.models.begin(), group.models.end(),
                   [] (const auto* a, const auto* b) { return std::strcmp (a->displayName, b->displayName) < 0; });
        if (! group.models.empty())
            menu.groups.push_back (std::move (group));
    }
    return menu;
}

} // namespace Tavrin
