#include "framework/parameters/GenericParameter.h"

#include <sstream>
#include <string>

namespace Tavrin
{

namespace
{

std::string trimBlanks (const std::string& text)
{
    const auto first = text.find_first_not_of (' ');
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of (' ');
    return text.substr (first, last - first + 1);
}

} // namespace

template <typename FloatType>
String NumericParameterRangeSlice<FloatType>::proportionToText (FloatType p) const
{
    return String::formatDouble (format.toRawUTF8(), static_cast<double> (this->proportionToValue (p)));
}

template <typename FloatType>
String NumericParameterRangeSlice<FloatType>::proportionToTextWithUnit (FloatType p) const
{
    const String joined = proportionToText (p) + " " + unit;
    return String (trimBlanks (joined.toStdString()));
}

template <typename FloatType>
GenericParameter<FloatType>::GenericParameter (const String& nameToUse, const ParameterRange& range,
                                               const String& unitToUse, const String& format,
                                               FloatType defaultProportionToUse)
    : name (nameToUse)
    , proportion (defaultProportionToUse)
    , defaultProportion (defaultProportionToUse)
    , unit (unitToUse)
{
    slices.add (new NumericParameterRangeSlice<FloatType> (0, 1, true, range, unitToUse, format));
}

template <typename FloatType>
GenericParameter<FloatType>::GenericParameter (const String& nameToUse, std::initializer_list<Slice*> slicesToUse,
                                               FloatType defaultProportionToUse)
    : name (nameToUse)
    , proportion (defaultProportionToUse)
    , defaultProportion (defaultProportionToUse)
    , unit ("")
{
    for (auto* slice : slicesToUse)
        if (slice != nullptr && ! slices.add (slice))
            delete slice;
    if (slices.size() > 0)
        slices[slices.size() - 1]->includesEnd = true;
}

template <typename FloatType>
GenericParameter<FloatType>::GenericParameter (const GenericParameter& other)
    : name (other.name)
    , proportion (other.defaultProportion)
    , defaultProportion (other.defaultProportion)
    , unit (other.unit)
{
    copySlicesFrom (other);
}

template <typename FloatType>
GenericParameter<FloatType>& GenericParameter<FloatType>::operator= (const GenericParameter& other)
{
    if (&other == this)
        return *this;
    name = other.name;
    unit = other.unit;
    proportion = other.defaultProportion;
    defaultProportion = other.defaultProportion;
    slices.clear();
    copySlicesFrom (other);
    return *this;
}

template <typename FloatType>
void GenericParameter<FloatType>::copySlicesFrom (const GenericParameter& other)
{
    for (int i = 0; i < other.slices.size(); ++i)
    {
        const Slice* s = other.slices[i];
        if (auto* numeric = dynamic_cast<const NumericParameterRangeSlice<FloatType>*> (s))
            slices.add (new NumericParameterRangeSlice<FloatType> (*numeric));
        else if (auto* labelled = dynamic_cast<const LabeledParameterRangeSlice<FloatType>*> (s))
            slices.add (new LabeledParameterRangeSlice<FloatType> (*labelled));
    }
}

template <typename FloatType>
const typename GenericParameter<FloatType>::Slice& GenericParameter<FloatType>::sliceFor (FloatType p) const noexcept
{
    for (int i = 0; i < slices.size(); ++i)
        if (slices[i]->holdsProportion (p))
            return *slices[i];
    return p < slices[0]->startProportion ? *slices[0] : *slices[slices.size() - 1];
}

template <typename FloatType>
const typename GenericParameter<FloatType>::Slice* GenericParameter<FloatType>::sliceHoldingValue (FloatType v) const
{
    for (int i = 0; i < slices.size(); ++i)
        if (slices[i]->holdsValue (v))
            return slices[i];
    return nullptr;
}

template <typename FloatType>
String GenericParameter<FloatType>::getSliceText (int sliceIndex) const
{
    return slices[sliceIndex]->proportionToTextWithUnit (proportion);
}

// Typed text less blanks and a trailing unit (both compared in lower case), read as
// a number only when the whole text is one.
template <typename FloatType>
bool GenericParameter<FloatType>::parseNumber (const String& text, FloatType& number) const
{
    std::string t = String (trimBlanks (text.toStdString())).toLowerCase().toStdString();
    const std::string u = unit.toLowerCase().toStdString();

    if (! u.empty() && t.size() >= u.size() && t.compare (t.size() - u.size(), u.size(), u) == 0)
        t = trimBlanks (t.substr (0, t.size() - u.size()));

    {
        std::istringstream check (t);
        double d = 0.0;
        check >> d;
        if (check.fail() || ! check.eof())
            return false;
    }

    std::istringstream reader (t);
    FloatType value = 0;
    reader >> value;
    number = value;
    return true;
}

template <typename FloatType>
bool GenericParameter<FloatType>::textToValue (const String& text, FloatType& value) const
{
    FloatType v = 0;
    if (! parseNumber (text, v) || sliceHoldingValue (v) == nullptr)
        return false;
    value = v;
    return true;
}

template <typename FloatType>
bool GenericParameter<FloatType>::textToProportion (const String& text, FloatType& proportionOut) const
{
    FloatType v = 0;
    if (! parseNumber (text, v))
        return false;
    if (const Slice* slice = sliceHoldingValue (v))
        proportionOut = slice->valueToProportion (v);
    else if (v < slices[0]->range.minimum)
        proportionOut = 0;
    else if (v > slices[slices.size() - 1]->range.maximum)
        proportionOut = 1;
    return true;
}

template class NumericParameterRangeSlice<float>;
template class LabeledParameterRangeSlice<float>;
template class GenericParameter<float>;

namespace
{

ParameterRange mapperRange (int taperType, float minimum, float maximum)
{
    ParameterRange range (minimum, maximum, taperType);
    range.taperParameter = (taperType >= 1 && taperType <= 6) ? 9.0f : 0.0f;
    return range;
}

} // namespace

ParameterTextToValueMapper::ParameterTextToValueMapper (int taperType, int decimals, const String& unit, float minimum,
                                                        float maximum)
    : GenericParameter<float> ("ParameterTextToValueMapper", mapperRange (taperType, minimum, maximum), unit,
                               String ("%.") + String::formatSigned (decimals, "%i") + "f", 0.5f)
{
}

} // namespace Tavrin
