#pragma once

#include <cstdint>

#include "core/containers/HashMap.h"
#include "core/containers/LinkedHashMap.h"
#include "core/containers/OwnedPointersArray.h"
#include "core/containers/Set.h"
#include "core/io/File.h"
#include "core/text/Result.h"
#include "core/text/String.h"
#include "core/text/Variant.h"

namespace Korvel
{

// The user's global settings: one JSON object in "Settings.json", one member per section.
// One object per process, used on the message thread only.
//
// The file is replaced through a temporary file and a rename, so a crash never leaves it half
// written. Sections load independently: a member that is missing, of the wrong type or rejected
// by its section resets that section alone, and only that member is written back. A file that is
// not a JSON object is kept aside as a backup (reported by getLoadResult) and the settings start
// afresh. A member holding more than its section keeps (see each section's limits) loads what
// fits, is written back trimmed, and getLoadResult says what was left out.
class PluginGlobalSettings
{
public:
    class SubSettings
    {
    public:
        explicit SubSettings (PluginGlobalSettings& ownerToUse) : owner (ownerToUse) {}
        virtual ~SubSettings() = default;

        virtual Tavrin::String getName() const = 0;
        virtual int getVariantType() const = 0;
        virtual Tavrin::Result fromVariant (const Tavrin::Variant& stored) = 0;
        virtual Tavrin::Result toVariant (Tavrin::Variant& target) = 0;

        // What the last fromVariant left out of a stored value too large for the section (it
        // keeps what fits and loads); empty when it took everything.
        const Tavrin::String& getLoadNote() const noexcept { return loadNote; }

    protected:
        PluginGlobalSettings& owner;
        Tavrin::String loadNote;
    };

    // What a settings file may hold: every file the sections write fits, their sizes bounded as
    // written (the sharing client and the payload key read the same file with the same cap); a
    // save that others' members would take past it writes nothing. A hostile file costs a
    // bounded parse (at most JSON::treeBytesPerTextByte times this) at each start-up.
    static constexpr int64_t maxFileBytes = int64_t (1) << 20;

    enum SectionId
    {
        favoritePacks = 0,
        presetTableSettings = 1,
        presetFilterSettings = 2,
        traceTableSettings = 3,
        traceFilterSettings = 4,
        loadingAmpTraceAlertBypass = 5,
        tracerCloseAlertBypass = 6
    };

    static PluginGlobalSettings& getInstance();

    // A store over any file (the instance uses documents/Zelv/Korvel Pell/Settings.json).
    explicit PluginGlobalSettings (const Tavrin::File& settingsFile);
    virtual ~PluginGlobalSettings() = default;

    PluginGlobalSettings (const PluginGlobalSettings&) = delete;
    PluginGlobalSettings& operator= (const PluginGlobalSettings&) = delete;

    SubSettings* getSubSettings (int id);
    Tavrin::Result save (SubSettings& section);
    // What happened when the file was read at construction: "OK", or what was repaired.
    const Tavrin::Result& getLoadResult() const noexcept { return loadResult; }
    const Tavrin::File& getFile() const noexcept { return file; }

    static Tavrin::File getDefaultSettingsFile();

private:
    void addSubSettings (int id, SubSettings* section);
    Tavrin::Result readRoot (Tavrin::Variant& root) const;
    Tavrin::Result loadSubSettings (SubSettings& section, const Tavrin::Variant& root);
    Tavrin::Result writeSections (SubSettings* const* sectionsToWrite, int count);
    Tavrin::Result load();

    Tavrin::OwnedPointersArray<SubSettings> sections;
    Tavrin::HashMap<int, SubSettings*> ids;
    Tavrin::File file;
    Tavrin::Result loadResult;
};

class GlobalIntegerSettings : public PluginGlobalSettings::SubSettings
{
public:
    GlobalIntegerSettings (PluginGlobalSettings& owner, const Tavrin::String& nameToUse)
        : SubSettings (owner)
        , name (nameToUse)
    {
    }
    Tavrin::String getName() const override { return name; }
    int getVariantType() const override { return Tavrin::Variant::typeInt; }
    Tavrin::Result fromVariant (const Tavrin::Variant& stored) override;
    Tavrin::Result toVariant (Tavrin::Variant& target) override;

    int32_t value = 0;

private:
    Tavrin::String name;
};

class TableSettings : public PluginGlobalSettings::SubSettings
{
public:
    struct ColumnSettings
    {
        int32_t id = -1;
        int32_t index = -1;
        Tavrin::String name;
        int32_t width = 0;
        bool visible = false;
        int32_t sorting = 0;
    };

    TableSettings (PluginGlobalSettings& owner, const Tavrin::String& nameToUse) : SubSettings (owner), name (nameToUse)
    {
    }
    Tavrin::String getName() const override { return name; }
    int getVariantType() const override { return Tavrin::Variant::typeArray; }
    Tavrin::Result fromVariant (const Tavrin::Variant& stored) override;
    Tavrin::Result toVariant (Tavrin::Variant& target) override;

    Tavrin::LinkedHashMap<int, ColumnSettings> columns;

    // A table has 14 columns at most: more entries than this are left out, and a longer title
    // (as written: escaped, U+FFFD for each byte that is no UTF-8) makes the stored value
    // malformed. The writer leaves out the same.
    static constexpr int maxColumns = 64;
    static constexpr int64_t maxTitleBytes = 256;

    static const Tavrin::String presetColumnTitles[14];
    static const int presetFactoryColumnOrder[14];
    static const Tavrin::String traceColumnTitles[11];
    static const int traceFactoryColumnOrder[11];

private:
    Tavrin::String name;
};

class BrowserFilterComponentSettings : public PluginGlobalSettings::SubSettings
{
public:
    struct ListSettings
    {
        int32_t id = -1;
        int32_t index = -1;
        int32_t width = 0;
        bool visible = false;
    };

    BrowserFilterComponentSettings (PluginGlobalSettings& owner, const Tavrin::String& nameToUse)
        : SubSettings (owner)
        , name (nameToUse)
    {
    }
    Tavrin::String getName() const override { return name; }
    int getVariantType() const override { return Tavrin::Variant::typeArray; }
    Tavrin::Result fromVariant (const Tavrin::Variant& stored) override;
    Tavrin::Result toVariant (Tavrin::Variant& target) override;

    Tavrin::LinkedHashMap<int, ListSettings> lists;

    static constexpr int maxLists = 64; // a panel has 11 lists at most

    static const int presetFactoryListOrder[11];
    static const int traceFactoryListOrder[9];

private:
    Tavrin::String name;
};

class FavoritePackSettings : public PluginGlobalSettings::SubSettings
{
public:
    explicit FavoritePackSettings (PluginGlobalSettings& owner) : SubSettings (owner) {}
    Tavrin::String getName() const override { return "Favorite Packs"; }
    int getVariantType() const override { return Tavrin::Variant::typeArray; }
    Tavrin::Result fromVariant (const Tavrin::Variant& stored) override;
    Tavrin::Result toVariant (Tavrin::Variant& target) override;

    Tavrin::Set<Tavrin::String> packNames { 16 };

    // Pack names are file names (at most 255 UTF-16 units or 255 bytes, 765 bytes as written,
    // escaped and with U+FFFD for each byte that is no UTF-8); names beyond these, counted as
    // written, are left out when the section loads, and are not written.
    static constexpr int maxPacks = 1024;
    static constexpr int64_t maxNameBytes = 768;
};

} // namespace Korvel
