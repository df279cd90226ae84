#include "framework/programs/ProgramBank.h"

#include "framework/programs/ProgramKeys.h"

namespace Tavrin
{

int ProgramBank::ProgramComparator::compare (Program* const& a, Program* const& b)
{
    return String::compareIgnoreCase (a->getName(), b->getName());
}

bool ProgramBank::ProgramComparator::equals (Program* const& a, Program* const& b)
{
    return a->getName().equalsIgnoreCase (b->getName());
}

ProgramBank::ProgramBank() = default;

ProgramBank::ProgramBank (const String& nameToUse, const Program& schema, const ApplicationDescriptor* descriptorToUse)
    : name (nameToUse)
    , version (descriptorToUse != nullptr ? descriptorToUse->getVersionNumber() : 0)
    , defaultProgram (schema)
    , currentProgramIndex (0)
    , descriptor (descriptorToUse)
{
    programs.add (new Program (schema));
    stampPrograms();
}

ProgramBank::ProgramBank (const ProgramBank& other)
    : name (other.name)
    , version (other.version)
    , defaultProgram (other.defaultProgram)
    , currentProgramIndex (other.currentProgramIndex)
    , metadata (other.metadata)
    , descriptor (other.descriptor)
    , readOnly (other.readOnly)
{
    copyProgramsFrom (other);
}

ProgramBank& ProgramBank::operator= (const ProgramBank& other)
{
    if (&other == this)
        return *this;
    name = other.name;
    version = other.version;
    defaultProgram = other.defaultProgram;
    currentProgramIndex = other.currentProgramIndex;
    metadata = other.metadata;
    descriptor = other.descriptor;
    readOnly = other.readOnly;
    programs.clear();
    copyProgramsFrom (other);
    return *this;
}

void ProgramBank::copyProgramsFrom (const ProgramBank& other)
{
    for (int i = 0; i < other.programs.size(); ++i)
        programs.add (new Program (*other.programs[i]));
    stampPrograms();
}

void ProgramBank::stampPrograms()
{
    for (int i = 0; i < programs.size(); ++i)
    {
        programs[i]->setBank (name);
        programs[i]->setVersion (version);
    }
}

bool ProgramBank::operator== (const ProgramBank& other) const
{
    if (name.isNull() || other.name.isNull())
        return false;
    return name.equalsIgnoreCase (other.name);
}

void ProgramBank::setName (const String& newName)
{
    if (readOnly)
        return;
    name = newName;
    stampPrograms();
}

int ProgramBank::findProgramIndex (const String& programName) const
{
    for (int i = 0; i < programs.size(); ++i)
        if (programs[i]->getName().equalsIgnoreCase (programName))
            return i;
    return -1;
}

Program* ProgramBank::getCurrentProgram() noexcept
{
    return currentProgramIndex >= 0 && currentProgramIndex < programs.size() ? programs[currentProgramIndex] : nullptr;
}

const Program* ProgramBank::getCurrentProgram() const noexcept
{
    return const_cast<ProgramBank*> (this)->getCurrentProgram();
}

void ProgramBank::addProgram (const Program& program, bool select)
{
    auto* copy = new Program (program);
    copy->setBank (name);
    copy->setVersion (version);

    int index = findProgramIndex (copy->getName());
    if (index >= 0)
        programs.set (index, copy);
    else
    {
        programs.add (copy);
        index = programs.size() - 1;
    }

    if (select)
        currentProgramIndex = index;
}

int ProgramBank::currentIndexAfterRemoval (int current, int removed, int remaining) noexcept
{
    if (remaining == 0)
        return -1;
    if (removed < current || (removed == current && current > 0))
        return current - 1;
    return current;
}

bool ProgramBank::removeProgram (int index)
{
    if (index < 0 || index >= programs.size())
        return false;
    programs.removeAt (index);
    currentProgramIndex = currentIndexAfterRemoval (currentProgramIndex, index, programs.size());
    return true;
}

void ProgramBank::sortPrograms (int first, int last)
{
    if (first < last)
        programs.sort (ProgramComparator::getInstance(), first, last, true);
}

void ProgramBank::toJSON (Variant& object) const
{
    object.setProperty (ProgramKeys::name(), name);

    Variant application = Variant::newObject();
    application.setProperty (ProgramKeys::name(), descriptor != nullptr ? descriptor->getShortName() : String (""));
    application.setProperty (ProgramKeys::vendor(), descriptor != nullptr ? descriptor->getMaker() : String (""));
    application.setProperty (ProgramKeys::version(), descriptor != nullptr ? descriptor->getText (0) : String (""));
    object.setProperty (ProgramKeys::application(), application);

    Variant attributes = Variant::newObject();
    attributes.setProperty (ProgramKeys::readOnly(), readOnly);
    attributes.setProperty (ProgramKeys::version(), version);
    object.setProperty (ProgramKeys::attributes(), attributes);

    if (metadata.size() > 0)
    {
        Variant entries = Variant::newObject();
        for (const auto& entry : metadata)
            entries.setProperty (entry.key, entry.value);
        object.setProperty (ProgramKeys::metadata(), entries);
    }

    Variant list = Variant::newArray();
    for (int i = 0; i < programs.size(); ++i)
    {
        Variant program = Variant::newObject();
        programs[i]->toJSON (program);
        list.append (program);
    }
    object.setProperty (ProgramKeys::programs(), list);
    object.setProperty (ProgramKeys::defaultProgram(), currentProgramIndex);
}

Result ProgramBank::fromJSON (const Variant& json, Program::UnmatchedEntryHandler* handler)
{
    // Every check runs before anything changes, so a file that cannot be read
    // leaves the bank as it was.
    if (! json.isObject())
        return Result::fail ("JSON root is not an Object.");

    const auto& jsonName = json.getProperty (ProgramKeys::name());
    if (! jsonName.isString())
        return Result::fail ("Program Bank Name not valid.");

    const auto& application = json.getProperty (ProgramKeys::application());
    if (! application.isObject())
        return Result::fail ("Application object not present.");
    const auto& applicationName = application.getProperty (ProgramKeys::name());
    if (! applicationName.isString())
        return Result::fail ("Application name not valid.");
    if (descriptor == nullptr || ! (applicationName.getString() == descriptor->getShortName()))
        return Result::fail ("Application name doesn't match.");

    const auto& attributes = json.getProperty (ProgramKeys::attributes());
    const auto& jsonMetadata = json.getProperty (ProgramKeys::metadata());
    if (ProgramKeys::hasMember (json, ProgramKeys::metadata()) && ! jsonMetadata.isObject())
        return Result::fail ("Metadata object not valid.");
    const auto& list = json.getProperty (ProgramKeys::programs());
    if (ProgramKeys::hasMember (json, ProgramKeys::programs()) && ! list.isArray())
        return Result::fail ("Error parsing programs array.");

    const int32_t versionRead = attributes.isObject() ? attributes.getProperty (ProgramKeys::version()).getInt (0) : 0;
    if (attributes.isObject() && attributes.getProperty (ProgramKeys::readOnly()).isBool())
        readOnly = attributes.getProperty (ProgramKeys::readOnly()).getBool();

    if (const auto* members = jsonMetadata.getObject())
        for (int i = 0; i < members->size(); ++i)
            metadata.set ((*members)[i].name, (*members)[i].value);

    name = jsonName.getString();
    version = versionRead;
    programs.clear();

    const auto* elements = list.getArray();
    if (elements != nullptr && elements->size() > 0)
    {
        for (int i = 0; i < elements->size(); ++i)
        {
            const auto& element = (*elements)[i];
            if (! element.isObject() || ! ProgramKeys::hasMember (element, ProgramKeys::name()))
                continue;
            Program program (defaultProgram);
            if (program.fromJSON (element, handler).failed())
                continue;
            program.setBank (name);
            program.setVersion (version);
            programs.add (new Program (program));
        }
        currentProgramIndex =
            ProgramKeys::storedIndex (json.getProperty (ProgramKeys::defaultProgram()), programs.size());
    }
    else
        currentProgramIndex = -1;

    return Result::ok();
}

//==============================================================================
} // namespace Tavrin
