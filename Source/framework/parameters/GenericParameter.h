#pragma once

#include <initializer_list>

#include "core/containers/OwnedPointersArray.h"
#include "core/text/String.h"
#include "framework/parameters/ParameterRange.h"

namespace Tavrin
{

// One part of a parameter's proportion axis, mapped onto its own value range.
// The range's end flags decide whether typed values equal to its ends belong here.
template <typename FloatType>
class ParameterRangeSlice
{
public:
    ParameterRangeSlice (FloatType start, FloatType end, bool includesEndToUse, const ParameterRange& rangeToUse)
        : startProportion (start)
        , endProportion (end)
        , includesEnd (includesEndToUse)
        , range (rangeToUse)
    {
    }
    virtual ~ParameterRangeSlice() = default;

    virtual bool operator== (const ParameterRangeSlice& other) const
    {
        return startProportion == other.startProportion && endProportion == other.endProportion
               && includesEnd == other.includesEnd && range == other.range;
    }
    virtual bool operator!= (const ParameterRangeSlice& other) const { return ! operator== (other); }
    virtual String proportionToText (FloatType proportion) const = 0;
    virtual String proportionToTextWithUnit (FloatType proportion) const { return proportionToText (proportion); }

    bool holdsProportion (FloatType p) const noexcept
    {
        return (p == endProportion && includesEnd) || (startProportion <= p && p < endProportion);
    }

    bool holdsValue (FloatType v) const noexcept
    {
        if (v == range.minimum)
            return range.includesMinimum;
        if (v == range.maximum)
            return range.includesMaximum;
        return range.minimum < v && v < range.maximum;
    }

    // The value of a proportion of the whole axis, through this slice's own range.
    FloatType proportionToValue (FloatType p) const noexcept
    {
        return range.proportionToValue ((p - startProportion) / (endProportion - startProportion));
    }

    FloatType valueToProportion (FloatType v) const noexcept
    {
        return startProportion + (endProportion - startProportion) * range.valueToProportion (v);
    }

    FloatType startProportion;
    FloatType endProportion;
    bool includesEnd;
    ParameterRange range;
};

// A slice shown as formatted numbers with a unit.
template <typename FloatType>
class NumericParameterRangeSlice : public ParameterRangeSlice<FloatType>
{
public:
    // format: printf style, taking one double ("%.1f").
    NumericParameterRangeSlice (FloatType start, FloatType end, bool includesEnd, const ParameterRange& range,
                                const String& unitToUse, const String& formatToUse)
        : ParameterRangeSlice<FloatType> (start, end, includesEnd, range)
        , unit (unitToUse)
        , format (formatToUse)
    {
    }

    String proportionToText (FloatType proportion) const override;
    String proportionToTextWithUnit (FloatType proportion) const override;

    String unit;
    String format;
};

// A slice whose every proportion shows one fixed label ("OFF").
template <typename FloatType>
class LabeledParameterRangeSlice : public ParameterRangeSlice<FloatType>
{
public:
    LabeledParameterRangeSlice (FloatType start, FloatType end, bool includesEnd, const ParameterRange& range,
                                const String& labelToUse)
        : ParameterRangeSlice<FloatType> (start, end, includesEnd, range)
        , label (labelToUse)
    {
    }

    String proportionToText (FloatType) const override { return label; }
    String proportionToTextWithUnit (FloatType) const override { return label; }

    String label;
};

// A control value in three forms: normalised proportion, real value and text.
template <typename FloatType>
class GenericParameter
{
public:
    using Slice = ParameterRangeSlice<FloatType>;

    // One numeric slice over the whole axis.
    GenericParameter (const String& name, const ParameterRange& range, const String& unit, const String& format,
                      FloatType defaultProportion);
    // Takes ownership of the slices (at least one), in order along the axis; the last includes its end.
    GenericParameter (const String& name, std::initializer_list<Slice*> slices, FloatType defaultProportion);
    GenericParameter (const GenericParameter& other);
    // Takes the other's name, unit and slices; both proportions become its default.
    GenericParameter& operator= (const GenericParameter& other);
    virtual ~GenericParameter() = default;

    virtual FloatType getValue() const { return proportionToValue (proportion); }
    virtual String getText() const { return proportionToText (proportion); }
    // The text slice sliceIndex gives for the current proportion, wherever that lies.
    virtual String getSliceText (int sliceIndex) const;
    // Typed text ("-21 dB") to a value that one of the slices holds.
    virtual bool textToValue (const String& text, FloatType& value) const;
    // Typed text to a proportion; values beyond the ends give 0 or 1.
    virtual bool textToProportion (const String& text, FloatType& proportionOut) const;
    virtual String getTextWithUnit() const { return proportionToTextWithUnit (proportion); }
    virtual void setProportion (FloatType p) { proportion = p; }
    virtual FloatType proportionToValue (FloatType p) const { return sliceFor (p).proportionToValue (p); }
    virtual String proportionToText (FloatType p) const { return sliceFor (p).proportionToText (p); }
    virtual String proportionToTextWithUnit (FloatType p) const { return sliceFor (p).proportionToTextWithUnit (p); }

    const String& getName() const noexcept { return name; }
    FloatType getProportion() const noexcept { return proportion; }
    FloatType getDefaultProportion() const noexcept { return defaultProportion; }
    int getNumSlices() const noexcept { return slices.size(); }
    const Slice& getSlice (int index) const noexcept { return *slices[index]; }

protected:
    String name;
    FloatType proportion;
    FloatType defaultProportion;
    String unit;
    OwnedPointersArray<Slice, ObjectAllocator> slices;

private:
    // A proportion no slice holds (outside 0..1) falls back to the nearest end slice.
    const Slice& sliceFor (FloatType p) const noexcept;
    // The first slice whose range holds a typed value, or null.
    const Slice* sliceHoldingValue (FloatType v) const;
    bool parseNumber (const String& text, FloatType& number) const;
    void copySlicesFrom (const GenericParameter& other);
};

// A one-slice parameter used to parse typed values and to format values.
class ParameterTextToValueMapper : public GenericParameter<float>
{
public:
    // Convex to inverse-breakpoint tapers get curvature 9; decimals give the "%.<n>f" format.
    ParameterTextToValueMapper (int taperType, int decimals, const String& unit, float minimum, float maximum);
    ~ParameterTextToValueMapper() override = default;
};

extern template class NumericParameterRangeSlice<float>;
extern template class GenericParameter<float>;

} // namespace Tavrin
