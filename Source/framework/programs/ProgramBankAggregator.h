#pragma once

#include <cstdint>

#include "core/containers/Set.h"
#include "core/text/JSON.h"
#include "framework/programs/ProgramBank.h"
#include "framework/properties/ApplicationDescriptor.h"

namespace Tavrin
{

// The application's banks with a selected bank.
class ProgramBankAggregator : public JSON::Convertible
{
public:
    explicit ProgramBankAggregator (const ApplicationDescriptor* descriptor = nullptr);
    ~ProgramBankAggregator() override = default;

    // Sets "Program Banks" and "Default Program Bank".
    void toJSON (Variant& object) const override;
    // An aggregator object none of whose banks can be read leaves the banks as they were.
    Result fromJSON (const Variant& json) override;

    // A bank of the same name (ignoring case) is replaced in place; otherwise a copy
    // is appended, selected when asked or when no bank was current.
    void addProgramBank (const ProgramBank& bank, bool select);
    void removeAllProgramBanks();
    // Deletes the bank at index; the current index keeps naming the bank it named (or, when
    // that was the removed one, the one now at its place or before it); -1 once none is left.
    // False, changing nothing, for an index that names none.
    bool removeProgramBank (int index);

    int getNumBanks() const noexcept { return banks.size(); }
    ProgramBank& getBank (int index) noexcept { return banks[index]; }
    const ProgramBank& getBank (int index) const noexcept { return banks[index]; }
    // The first bank of that name ignoring case, or -1.
    int findBankIndex (const String& bankName) const;
    int getCurrentBankIndex() const noexcept { return currentBankIndex; }
    void setCurrentBankIndex (int index) noexcept { currentBankIndex = index; }
    // The selected bank, or null when the index names none.
    ProgramBank* getCurrentBank() noexcept;
    const ProgramBank* getCurrentBank() const noexcept;
    // The current program of the current bank, or null.
    Program* getCurrentProgram() noexcept;

    const ApplicationDescriptor* getDescriptor() const noexcept { return descriptor; }
    void setDescriptor (const ApplicationDescriptor* newDescriptor) noexcept { descriptor = newDescriptor; }

private:
    Set<ProgramBank> banks;
    int32_t currentBankIndex = -1;
    const ApplicationDescriptor* descriptor;
};

} // namespace Tavrin
