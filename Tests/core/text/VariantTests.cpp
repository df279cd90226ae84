/*
 * Checks Variant, a tagged value holding null, bool, int, double, text, object or array, and
 * NamedVariant, which pairs one with a name. objectOf and arrayOf build nested values through
 * setProperty and append, so these tests also depend on both calls. Objects and arrays are copied
 * deeply while texts share their buffer, and the tests tell the two apart by changing a copy or
 * comparing pointers. Null equals nothing, and that rule carries through containers and pairs.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/text/Variant.h"

using Tavrin::NamedVariant;
using Tavrin::String;
using Tavrin::Variant;

namespace
{
// Members are stored in the order listed, which matters because object equality depends on it. A
// name listed twice would keep its first position and take the later value.
Variant objectOf (std::initializer_list<std::pair<const char*, Variant>> members)
{
    Variant v = Variant::newObject();
    for (const auto& [name, value] : members)
        v.setProperty (String (name), value);
    return v;
}

Variant arrayOf (std::initializer_list<Variant> elements)
{
    Variant v = Variant::newArray();
    for (const auto& e : elements)
        v.append (e);
    return v;
}
} // namespace

TEST (Variant, Equality)
{
    EXPECT_FALSE (Variant() == Variant());
    // The type is compared before the value: an int and a double differ even when both are one.
    EXPECT_FALSE (Variant (1) == Variant (1.0));
    EXPECT_TRUE (Variant (1) == Variant (1));
    EXPECT_TRUE (Variant (true) == Variant (true));
    EXPECT_FALSE (Variant (true) == Variant (false));
    EXPECT_TRUE (Variant (0.0) == Variant (-0.0));
    EXPECT_FALSE (Variant (std::nan ("")) == Variant (std::nan ("")));
    EXPECT_TRUE (Variant ("abc") == Variant (String ("abc")));
    EXPECT_FALSE (Variant (String()) == Variant (String()));

    const Variant ab = objectOf ({ { "a", 1 }, { "b", 2 } });
    const Variant ba = objectOf ({ { "b", 2 }, { "a", 1 } });
    EXPECT_TRUE (ab == objectOf ({ { "a", 1 }, { "b", 2 } }));
    // Members are compared position by position, so the same pairs in another order make a
    // different object.
    EXPECT_FALSE (ab == ba);
    EXPECT_TRUE (ab == ab);
    EXPECT_TRUE (arrayOf ({ 1, "x" }) == arrayOf ({ 1, "x" }));
    EXPECT_FALSE (arrayOf ({ 1, "x" }) == arrayOf ({ "x", 1 }));
    // Elements are compared with the same ==, so one null inside makes two otherwise equal arrays
    // differ.
    EXPECT_FALSE (arrayOf ({ Variant() }) == arrayOf ({ Variant() }));
}

TEST (Variant, PropertiesKeepPositionAndMissingOnesAreSharedNull)
{
    Variant v = objectOf ({ { "first", 1 }, { "second", 2 } });
    v.setProperty (String ("first"), Variant ("changed"));
    const auto& members = *v.getObject();
    ASSERT_EQ (members.size(), 2);
    EXPECT_EQ (members[0].name.toStdString(), "first");
    EXPECT_EQ (members[0].value.getString().toStdString(), "changed");

    const Variant& missing = v.getProperty (String ("absent"));
    // Addresses are compared because a failed lookup returns a reference to one shared null. It
    // stays valid even when the variant asked is a temporary, as in the Variant (3) case.
    EXPECT_EQ (&missing, &Variant::null());
    EXPECT_TRUE (missing.isNull());
    EXPECT_EQ (&v.getProperty (String()), &Variant::null());
    EXPECT_EQ (&Variant (3).getProperty (String ("x")), &Variant::null());

    // A member list searched by a name without text only appends.
    Variant::setProperty (*v.getObject(), String(), Variant (5));
    EXPECT_EQ (v.getObject()->size(), 3);
}

TEST (Variant, CopiesAreDeep)
{
    Variant source = objectOf ({ { "list", arrayOf ({ 1, 2 }) }, { "name", "amp" } });
    Variant copy = source;
    // Changes an array nested inside the copy. If copying stopped at the top level, the source's
    // list would grow to 3 as well.
    copy.getObject()->operator[] (0).value.append (Variant (3));
    copy.setProperty (String ("name"), Variant ("cab"));
    EXPECT_EQ (source.getProperty (String ("list")).getArray()->size(), 2);
    EXPECT_EQ (source.getProperty (String ("name")).getString().toStdString(), "amp");
    // Texts are shared, not copied.
    Variant text ("shared");
    Variant textCopy (text);
    EXPECT_EQ (text.getString().getCharPointer(), textCopy.getString().getCharPointer());

    // Assigning a part of a variant to the variant itself.
    Variant nested = arrayOf ({ arrayOf ({ 7 }) });
    // The right side lives inside the array that the assignment discards, so its value has to be
    // secured before the old content is released. [[7]] becomes [7].
    nested = (*nested.getArray())[0];
    ASSERT_TRUE (nested.isArray());
    EXPECT_EQ ((*nested.getArray())[0].getInt(), 7);
    nested = nested;
    EXPECT_TRUE (nested.isArray());
}

TEST (Variant, StringAssignmentReusesTheHeapString)
{
    Variant v ("one");
    const String* before = v.payload.stringValue;
    v = String ("two");
    // An equal pointer shows that the new text was written into the existing heap String, not into
    // a new one.
    EXPECT_EQ (v.payload.stringValue, before);
    EXPECT_EQ (v.getString().toStdString(), "two");
    Variant number (4);
    number = String ("text");
    EXPECT_TRUE (number.isString());
}

TEST (Variant, DisplayText)
{
    const std::pair<Variant, const char*> cases[] = {
        { Variant(), "<var::null>" },
        { Variant (true), "true" },
        { Variant (false), "false" },
        { Variant (-3), "-3" },
        { Variant (2.5), "2.500000" },
        { Variant (0.0), "0" },
        { Variant ("text"), "text" },
        { Variant::newObject(), "<var::Object>" },
        { Variant::newArray(), "<var::Array>" },
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ (value.toString().toStdString(), expected);
    Variant odd;
    // Forces a tag that toString has no text for. It is set back to null below, so that odd is an
    // ordinary null again when it is destroyed.
    odd.type = 9;
    EXPECT_EQ (odd.toString().toStdString(), "<Unsupported Variant type>");
    odd.type = Variant::typeNull;
}

TEST (Variant, TypedReadersUseDefaults)
{
    // Readers do not convert: the text "7" is no int and an int is no double, so both calls return
    // the caller's default.
    EXPECT_EQ (Variant ("7").getInt (-1), -1);
    EXPECT_EQ (Variant (7).getInt (-1), 7);
    EXPECT_EQ (Variant (7).getDouble (0.5), 0.5);
    EXPECT_TRUE (Variant (1).getBool (true));
    EXPECT_FALSE (Variant (1).getString().hasBuffer());
    EXPECT_EQ (Variant (1).getObject(), nullptr);
    EXPECT_EQ (Variant (1).getArray(), nullptr);
}

TEST (NamedVariant, EqualityAndCopy)
{
    const NamedVariant a (String ("Gain"), Variant (0.5));
    NamedVariant b = a;
    EXPECT_TRUE (a == b);
    EXPECT_EQ (a.name.getCharPointer(), b.name.getCharPointer());
    b.value = Variant (0.25);
    EXPECT_FALSE (a == b);
    // Default pairs hold null contents, so they are unequal for the same reason as two null
    // variants.
    EXPECT_FALSE (NamedVariant() == NamedVariant());
}
