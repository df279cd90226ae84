#pragma once

#include <cstdint>

#include "core/Singleton.h"
#include "core/containers/Array.h"
#include "core/containers/HashMap.h"
#include "core/containers/Set.h"
#include "core/text/JSON.h"
#include "framework/programs/Program.h"
#include "framework/properties/ApplicationDescriptor.h"

namespace Tavrin
{

// A named, ordered collection of programs with a selected program, a schema for
// new programs, bank metadata and attributes. Every program it holds carries the
// bank's name and version.
class ProgramBank
{
public:
    // Orders programs by name, ignoring case.
    class ProgramComparator : public AbstractComparator<Program*>, public Singleton<ProgramComparator>
    {
    public:
        int compare (Program* const& a, Program* const& b) override;
        bool equals (Program* const& a, Program* const& b) override;
    };

    using Programs = OwnedPointersSet<Program, ObjectAllocator>;
    using MetadataMap = HashMap<String, Variant, DefaultHashGenerator>;

    ProgramBank();
    // Holds one copy of the schema; the version comes from the descriptor.
    ProgramBank (const String& name, const Program& schema, const ApplicationDescriptor* descriptor);
    ProgramBank (const ProgramBank& other);
    ProgramBank& operator= (const ProgramBank& other);
    virtual ~ProgramBank() = default;

    // Names equal ignoring case; a name without text equals nothing.
    bool operator== (const ProgramBank& other) const;

    const String& getName() const noexcept { return name; }
    // Ignored while read-only; otherwise every program takes the new name.
    void setName (const String& newName);
    int32_t getVersion() const noexcept { return version; }
    bool isReadOnly() const noexcept { return readOnly; }
    void setReadOnly (bool shouldBeReadOnly) noexcept { readOnly = shouldBeReadOnly; }
    const ApplicationDescriptor* getDescriptor() const noexcept { return descriptor; }

    int getNumPrograms() const noexcept { return programs.size(); }
    Program& getProgram (int index) noexcept { return *programs[index]; }
    const Program& getProgram (int index) const noexcept { return *programs[index]; }
    const Programs& getPrograms() const noexcept { return programs; }
    // The first program of that name ignoring case, or -1.
    int findProgramIndex (const String& programName) const;

    const Program& getDefaultProgram() const noexcept { return defaultProgram; }
    int getCurrentProgramIndex() const noexcept { return currentProgramIndex; }
    void setCurrentProgramIndex (int index) noexcept { currentProgramIndex = index; }
    // The selected program, or null when the index names none.
    Program* getCurrentProgram() noexcept;
    const Program* getCurrentProgram() const noexcept;

    MetadataMap& getMetadata() noexcept { return metadata; }
    const MetadataMap& getMetadata() const noexcept { return metadata; }

    // A copy stamped with this bank replaces the program of the same name (ignoring
    // case) in place, or is appended. With select it becomes the current program.
    void addProgram (const Program& program, bool select);
    // Deletes the program at index. The current index keeps naming the program it named;
    // when that was the removed one, the one before it (the first when it was the first);
    // -1 once the bank is empty. False, changing nothing, for an index that names none.
    bool removeProgram (int index);
    // That rule for any list: the current index once `removed` is gone and `remaining` are left.
    static int currentIndexAfterRemoval (int current, int removed, int remaining) noexcept;
    // Sorts programs first..last by name ignoring case.
    void sortPrograms (int first, int last);

    // The bank object as a bank file or an aggregator holds it.
    void toJSON (Variant& object) const;
    // A bank object that cannot be read leaves the bank as it was. A "Default
    // Program" that names no program read gives 0 (-1 when none was read).
    Result fromJSON (const Variant& json, Program::UnmatchedEntryHandler* handler = nullptr);

private:
    void stampPrograms();
    void copyProgramsFrom (const ProgramBank& other);

    String name { "" };
    int32_t version = 0;
    Programs programs;
    Program defaultProgram;
    int32_t currentProgramIndex = -1;
    MetadataMap metadata;
    const ApplicationDescriptor* descriptor = nullptr;
    bool readOnly = false;
};

} // namespace Tavrin
