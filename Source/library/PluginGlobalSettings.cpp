#include "library/PluginGlobalSettings.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/text/JSON.h"
#include "framework/properties/PluginProperties.h"
#include "core/io/OutsideFile.h"
#include "library/LibraryFiles.h"

using Tavrin::File;
using Tavrin::Result;
using Tavrin::String;
using Tavrin::Variant;

namespace Korvel
{

namespace
{
const Variant& member (const Variant& object, const char* name) { return object.getProperty (name); }

Variant emptyValueOf (int type)
{
    switch (type)
    {
        case Variant::typeBool: return Variant (false);
        case Variant::typeInt: return Variant (int32_t (0));
        case Variant::typeDouble: return Variant (0.0);
        case Variant::typeString: return Variant (String (""));
        case Variant::typeObject: return Variant::newObject();
        case Variant::typeArray: return Variant::newArray();
        default: return Variant();
    }
}

bool isBlank (const std::vector<char>& bytes)
{
    for (const char c : bytes)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return false;
    return true;
}

// A text's bytes as the writer puts it in the file: escaped, and with U+FFFD for each byte that
// is no UTF-8. The sections bound this, so that what they write is what they read back.
int64_t writtenBytes (const String& text) { return Tavrin::JSON::toString (Variant (text)).getNumBytesAsUTF8() - 2; }

String leftOut (const String& section, int count, const char* what)
{
    return "\"" + section + "\" held " + String::formatSigned (count, "%i") + " " + what
           + " too many or too long; they were left out";
}

} // namespace

PluginGlobalSettings& PluginGlobalSettings::getInstance()
{
    static PluginGlobalSettings instance (getDefaultSettingsFile());
    return instance;
}

File PluginGlobalSettings::getDefaultSettingsFile()
{
    static const File settingsFile (File::getSpecialLocation (File::userDocumentsDirectory).getFullPathName() + "/"
                                    + PluginProperties::makerFolderName + "/" + PluginProperties::productFolderName
                                    + "/Settings.json");
    return settingsFile;
}

PluginGlobalSettings::PluginGlobalSettings (const File& settingsFile) : file (settingsFile)
{
    addSubSettings (favoritePacks, new FavoritePackSettings (*this));
    addSubSettings (presetTableSettings, new TableSettings (*this, "Preset Table Settings"));
    addSubSettings (presetFilterSettings,
                    new BrowserFilterComponentSettings (*this, "Preset Filter Component Settings"));
    addSubSettings (traceTableSettings, new TableSettings (*this, "Trace Table Settings"));
    addSubSettings (traceFilterSettings, new BrowserFilterComponentSettings (*this, "Trace Filter Component Settings"));
    addSubSettings (loadingAmpTraceAlertBypass, new GlobalIntegerSettings (*this, "Loading Amp Trace Alert Bypass"));
    addSubSettings (tracerCloseAlertBypass, new GlobalIntegerSettings (*this, "Tracer Close Alert Bypass"));
    loadResult = load();
}

void PluginGlobalSettings::addSubSettings (int id, SubSettings* section)
{
    sections.add (section);
    ids.set (id, section);
}

PluginGlobalSettings::SubSettings* PluginGlobalSettings::getSubSettings (int id)
{
    return ids.contains (id) ? ids.get (id) : nullptr;
}

Result PluginGlobalSettings::readRoot (Variant& root) const
{
    if (! file.existsAsFile())
        return Result::fail ("Global settings file does not exist");
    std::vector<char> bytes;
    if (const Result read = Tavrin::OutsideFile::read (file, maxFileBytes, bytes); read.failed())
        return read;
    root = Variant::newObject();
    if (isBlank (bytes))
        return Result::ok(); // a new, empty file
    Variant parsed;
    if (Tavrin::JSON::parseDocument (bytes.data(), static_cast<int64_t> (bytes.size()), parsed).failed())
        return Result::fail ("Error parsing global settings file");
    if (! parsed.isObject())
        return Result::fail ("JSON root is not an Object");
    root = std::move (parsed);
    return Result::ok();
}

Result PluginGlobalSettings::loadSubSettings (SubSettings& section, const Variant& root)
{
    if (! root.isObject())
        return Result::fail ("JSON root is not an Object");
    const Variant::Members* members = root.getObject();
    bool found = false;
    for (const auto& m : *members)
        if (m.name == section.getName())
            found = true;
    if (! found)
        return Result::fail ("Expected Variant object not found");
    const Variant& value = root.getProperty (section.getName());
    if (static_cast<int> (value.getType()) != section.getVariantType())
        return Result::fail ("Expected Variant object type not matching");
    return section.fromVariant (value);
}

Result PluginGlobalSettings::load()
{
    if (! file.existsAsFile())
        (void)file.create();

    Variant root;
    Result read = readRoot (root);
    String repaired;
    if (read.failed() && file.existsAsFile())
    {
        // Not a JSON object: keep it aside for the user and start afresh.
        const File backup = LibraryFiles::backupNameFor (file);
        if (std::rename (file.getFullPathName().toRawUTF8(), backup.getFullPathName().toRawUTF8()) != 0)
            return Result::fail (read.getMessage() + "; the file could not be kept aside, so nothing is written");
        repaired = "The settings file was not readable (" + read.getMessage() + "); it was kept as \""
                   + backup.getFileName() + "\" and the settings start afresh";
        root = Variant::newObject();
    }
    else if (read.failed())
        return read;

    // Each section on its own: one bad member resets only its section, one too large is
    // written back with what was kept.
    SubSettings* toWrite[16];
    int numToWrite = 0;
    for (int i = 0; i < sections.size(); ++i)
        if (loadSubSettings (*sections[i], root).failed() || ! sections[i]->getLoadNote().isEmpty())
        {
            toWrite[numToWrite++] = sections[i];
            if (! sections[i]->getLoadNote().isEmpty())
                repaired = (repaired.isEmpty() ? String() : repaired + "; ") + sections[i]->getLoadNote();
        }
    root = Variant(); // not needed while the sections are written

    if (numToWrite > 0)
    {
        const Result written = writeSections (toWrite, numToWrite);
        if (written.failed())
            return written;
    }
    return repaired.isEmpty() ? Result::ok() : Result::fail (repaired);
}

Result PluginGlobalSettings::writeSections (SubSettings* const* sectionsToWrite, int count)
{
    Variant root;
    const Result read = readRoot (root);
    if (read.failed() && file.existsAsFile())
        return read; // the file changed into something else since: never overwrite it blindly
    if (read.failed())
        root = Variant::newObject();

    auto put = [&root] (SubSettings& section)
    {
        Variant value = emptyValueOf (section.getVariantType());
        if (section.toVariant (value).wasOk())
            root.setProperty (section.getName(), value);
    };
    for (int i = 0; i < count; ++i)
        put (*sectionsToWrite[i]);
    // The sections' own members always fit. Members grow as they are rewritten (spaces, escapes,
    // U+FFFD for bytes that are no UTF-8): past the cap, every section is written as it holds
    // itself, which leaves out what it never read; members of others are kept as they are.
    String text = Tavrin::JSON::toString (root);
    if (text.getNumBytesAsUTF8() > maxFileBytes)
    {
        for (int i = 0; i < sections.size(); ++i)
            put (*sections[i]);
        text = Tavrin::JSON::toString (root);
    }
    if (text.getNumBytesAsUTF8() > maxFileBytes)
        return Result::fail ("The settings would take more than " + String::formatSigned (maxFileBytes, "%lld")
                             + " bytes, more than they may be read with; \"" + file.getFileName()
                             + "\" was left as it is");
    return LibraryFiles::writeText (file, text);
}

Result PluginGlobalSettings::save (SubSettings& section)
{
    SubSettings* one[] = { &section };
    return writeSections (one, 1);
}

//==============================================================================
Result GlobalIntegerSettings::fromVariant (const Variant& stored)
{
    if (! stored.isInt())
        return Result::fail ("Unexpected Variant type");
    value = stored.getInt();
    return Result::ok();
}

Result GlobalIntegerSettings::toVariant (Variant& target)
{
    if (! target.isInt())
        return Result::fail ("Unexpected Variant type");
    target = Variant (value);
    return Result::ok();
}

//==============================================================================
const String TableSettings::presetColumnTitles[14] = { "Preset",     "Pack",       "Artist", "Amplifier", "Cabinet",
                                                       "Microphone", "Guitar",     "Pickup", "Notes",     "Instrument",
                                                       "Gain Type",  "Gain Level", "Stomp",  "My Rating" };
const int TableSettings::presetFactoryColumnOrder[14] = { 1, 2, 3, 4, 5, 6, 13, 7, 8, 11, 12, 10, 14, 9 };
const String TableSettings::traceColumnTitles[11] = { "Trace Name", "Folder",    "User",    "Trace Type",
                                                      "Instrument", "Amplifier", "Cabinet", "Microphone",
                                                      "Stomp",      "Gain Type", "Notes" };
const int TableSettings::traceFactoryColumnOrder[11] = { 1, 2, 3, 5, 4, 10, 9, 6, 7, 8, 11 };
const int BrowserFilterComponentSettings::presetFactoryListOrder[11] = { 2, 3, 10, 11, 4, 5, 6, 13, 7, 8, 14 };
const int BrowserFilterComponentSettings::traceFactoryListOrder[9] = { 2, 3, 5, 4, 10, 9, 6, 7, 8 };

Result TableSettings::fromVariant (const Variant& stored)
{
    loadNote = String();
    if (! stored.isArray())
        return Result::fail ("Supplied Variant object must be of type Array");
    Tavrin::LinkedHashMap<int, ColumnSettings> read;
    const Variant::Elements& elements = *stored.getArray();
    for (int i = 0; i < std::min (elements.size(), maxColumns); ++i)
    {
        const Variant& element = elements[i];
        const Variant &id = member (element, "id"), &index = member (element, "index"),
                      &title = member (element, "name"), &width = member (element, "width"),
                      &visible = member (element, "visible"), &sorting = member (element, "sorting");
        if (! element.isObject() || ! id.isInt() || ! index.isInt() || ! title.isString() || ! width.isInt()
            || ! visible.isBool() || ! sorting.isInt() || writtenBytes (title.getString()) > maxTitleBytes)
            return Result::fail ("Supplied Variant format is not valid");
        read.set (id.getInt(), ColumnSettings { id.getInt(), index.getInt(), title.getString(), width.getInt(),
                                                visible.getBool(), sorting.getInt() });
    }
    columns = read;
    if (elements.size() > maxColumns)
        loadNote = leftOut (name, elements.size() - maxColumns, "columns");
    return Result::ok();
}

Result TableSettings::toVariant (Variant& target)
{
    if (! target.isArray())
        return Result::fail ("Supplied Variant object must be of type Array");
    if (target.getArray()->size() != 0)
        return Result::fail ("Supplied Variant array must be empty");
    // What the load would refuse or leave out is not written.
    for (const auto& entry : columns)
    {
        const ColumnSettings& c = entry.value;
        if (target.getArray()->size() >= maxColumns)
            break;
        if (writtenBytes (c.name) > maxTitleBytes)
            continue;
        Variant object = Variant::newObject();
        object.setProperty ("id", Variant (c.id));
        object.setProperty ("index", Variant (c.index));
        object.setProperty ("name", Variant (c.name));
        object.setProperty ("width", Variant (c.width));
        object.setProperty ("visible", Variant (c.visible));
        object.setProperty ("sorting", Variant (c.sorting));
        target.append (object);
    }
    return Result::ok();
}

Result BrowserFilterComponentSettings::fromVariant (const Variant& stored)
{
    loadNote = String();
    if (! stored.isArray())
        return Result::fail ("Supplied Variant object must be of type Array");
    Tavrin::LinkedHashMap<int, ListSettings> read;
    const Variant::Elements& elements = *stored.getArray();
    for (int i = 0; i < std::min (elements.size(), maxLists); ++i)
    {
        const Variant& element = elements[i];
        const Variant &id = member (element, "id"), &index = member (element, "index"),
                      &width = member (element, "width"), &visible = member (element, "visible");
        if (! element.isObject() || ! id.isInt() || ! index.isInt() || ! width.isInt() || ! visible.isBool())
            return Result::fail ("Supplied Variant format is not valid");
        read.set (id.getInt(), ListSettings { id.getInt(), index.getInt(), width.getInt(), visible.getBool() });
    }
    lists = read;
    if (elements.size() > maxLists)
        loadNote = leftOut (name, elements.size() - maxLists, "lists");
    return Result::ok();
}

Result BrowserFilterComponentSettings::toVariant (Variant& target)
{
    if (! target.isArray())
        return Result::fail ("Supplied Variant object must be of type Array");
    if (target.getArray()->size() != 0)
        return Result::fail ("Supplied Variant array must be empty");
    for (const auto& entry : lists)
    {
        const ListSettings& l = entry.value;
        if (target.getArray()->size() >= maxLists)
            break;
        Variant object = Variant::newObject();
        object.setProperty ("id", Variant (l.id));
        object.setProperty ("index", Variant (l.index));
        object.setProperty ("width", Variant (l.width));
        object.setProperty ("visible", Variant (l.visible));
        target.append (object);
    }
    return Result::ok();
}

Result FavoritePackSettings::fromVariant (const Variant& stored)
{
    loadNote = String();
    if (! stored.isArray())
        return Result::fail ("Unexpected Variant type");
    // A name that is not text makes the section fail, like any malformed element; names too
    // long for a pack are left out, and once maxPacks names are kept, all that follow.
    Tavrin::Set<String> read (16);
    const Variant::Elements& elements = *stored.getArray();
    int dropped = 0;
    for (int i = 0; i < elements.size(); ++i)
    {
        if (read.size() >= maxPacks)
        {
            dropped += elements.size() - i;
            break;
        }
        if (! elements[i].isString())
            return Result::fail ("Unexpected Variant type");
        if (writtenBytes (elements[i].getString()) > maxNameBytes)
            ++dropped;
        else
            read.add (elements[i].getString());
    }
    packNames = read;
    if (dropped > 0)
        loadNote = leftOut (getName(), dropped, "pack names");
    return Result::ok();
}

Result FavoritePackSettings::toVariant (Variant& target)
{
    if (! target.isArray())
        return Result::fail ("Unexpected Variant type");
    // What the load would leave out is not written.
    int written = 0;
    for (const String& name : packNames)
        if (written < maxPacks && writtenBytes (name) <= maxNameBytes)
        {
            target.append (Variant (name));
            ++written;
        }
    return Result::ok();
}

} // namespace Korvel
