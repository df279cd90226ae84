#include "framework/programs/ProgramBankAggregator.h"

#include "framework/programs/ProgramKeys.h"

namespace Tavrin
{

ProgramBankAggregator::ProgramBankAggregator (const ApplicationDescriptor* descriptorToUse)
    : descriptor (descriptorToUse)
{
}

void ProgramBankAggregator::toJSON (Variant& object) const
{
    Variant list = Variant::newArray();
    for (int i = 0; i < banks.size(); ++i)
    {
        Variant bank = Variant::newObject();
        banks[i].toJSON (bank);
        list.append (bank);
    }
    object.setProperty (ProgramKeys::programBanks(), list);
    object.setProperty (ProgramKeys::defaultProgramBank(), currentBankIndex);
}

Result ProgramBankAggregator::fromJSON (const Variant& json)
{
    if (! json.isObject())
        return Result::fail ("JSON root is not an Object.");

    const auto* elements = json.getProperty (ProgramKeys::programBanks()).getArray();
    if (elements == nullptr)
        return Result::fail ("Program Banks not found.");

    const Program schema ("Default", descriptor != nullptr ? descriptor->getParameterCount() : 0,
                          descriptor != nullptr ? descriptor->getShortName() : String (""));
    Set<ProgramBank> read;
    for (int i = 0; i < elements->size(); ++i)
    {
        const auto& element = (*elements)[i];
        if (! element.isObject() || ! ProgramKeys::hasMember (element, ProgramKeys::name()))
            continue;
        ProgramBank bank ("Default", schema, descriptor);
        if (bank.fromJSON (element).wasOk())
            read.add (bank);
    }

    // Banks were listed but none could be read: keep what is loaded.
    if (elements->size() > 0 && read.size() == 0)
        return Result::fail ("Program Banks not found.");

    banks = read;
    currentBankIndex = ProgramKeys::storedIndex (json.getProperty (ProgramKeys::defaultProgramBank()), banks.size());
    return Result::ok();
}

void ProgramBankAggregator::addProgramBank (const ProgramBank& bank, bool select)
{
    const int index = findBankIndex (bank.getName());
    if (index >= 0)
    {
        banks[index] = bank;
        if (select)
            currentBankIndex = index;
        return;
    }

    banks.add (bank);
    if (select || currentBankIndex == -1)
        currentBankIndex = banks.size() - 1;
}

void ProgramBankAggregator::removeAllProgramBanks()
{
    banks.clear();
    currentBankIndex = -1;
}

bool ProgramBankAggregator::removeProgramBank (int index)
{
    if (index < 0 || index >= banks.size())
        return false;
    banks.removeAt (index);
    currentBankIndex = ProgramBank::currentIndexAfterRemoval (currentBankIndex, index, banks.size());
    return true;
}

int ProgramBankAggregator::findBankIndex (const String& bankName) const
{
    for (int i = 0; i < banks.size(); ++i)
        if (banks[i].getName().equalsIgnoreCase (bankName))
            return i;
    return -1;
}

ProgramBank* ProgramBankAggregator::getCurrentBank() noexcept
{
    return currentBankIndex >= 0 && currentBankIndex < banks.size() ? &banks[currentBankIndex] : nullptr;
}

const ProgramBank* ProgramBankAggregator::getCurrentBank() const noexcept
{
    return const_cast<ProgramBankAggregator*> (this)->getCurrentBank();
}

Program* ProgramBankAggregator::getCurrentProgram() noexcept
{
    auto* bank = getCurrentBank();
    return bank != nullptr ? bank->getCurrentProgram() : nullptr;
}

} // namespace Tavrin
