/*
 * Keeps a forward and a reverse map for indices and another such pair for names, so a lookup in
 * either direction is a single search. Binding and unbinding write both maps of a pair, while the
 * getters share one search helper and differ in what they return for a missing key.
 */
#include "framework/juce_ext/ParameterBinder.h"

namespace Tavrin
{

namespace
{
template <class K, class V>
const V* lookUp (const HashMap<K, V>& map, const K& key)
{
    auto* entry = map.findEntry (key);
    return entry != nullptr ? &entry->value : nullptr;
}

const String& emptyText()
{
    // Static because the getters hand out references to it that outlive the call.
    static const String empty ("");
    return empty;
}
} // namespace

void ParameterBinder::bind (int a, int b)
{
    // Several sources may share a target: after bind (1, 5) and bind (2, 5), both 1 and 2 lead to
    // 5, and 5 leads back to 2.
    forwardIndices.set (a, b);
    reverseIndices.set (b, a);
}

void ParameterBinder::unbind (int a, int b)
{
    // Nothing checks that the two keys belong together, so pass the pair that was given to bind.
    forwardIndices.remove (a);
    reverseIndices.remove (b);
}

// A stored -1 looks the same as no binding here; isIndexBound tells them apart.
int ParameterBinder::getBoundIndex (int a) const { return getBoundIndexOr (a, -1); }
int ParameterBinder::getReverseBoundIndex (int b) const { return getReverseBoundIndexOr (b, -1); }
bool ParameterBinder::isIndexBound (int a) const { return forwardIndices.contains (a); }
bool ParameterBinder::isIndexReverseBound (int b) const { return reverseIndices.contains (b); }

int ParameterBinder::getBoundIndexOr (int a, int fallback) const
{
    const int* v = lookUp (forwardIndices, a);
    return v != nullptr ? *v : fallback;
}

int ParameterBinder::getReverseBoundIndexOr (int b, int fallback) const
{
    const int* v = lookUp (reverseIndices, b);
    return v != nullptr ? *v : fallback;
}

// Counts sources: two bound to one target count as two.
int ParameterBinder::getNumIndexBindings() const { return forwardIndices.size(); }

void ParameterBinder::bindNames (const String& a, const String& b)
{
    forwardNames.set (a, b);
    reverseNames.set (b, a);
}

void ParameterBinder::unbindNames (const String& a, const String& b)
{
    forwardNames.remove (a);
    reverseNames.remove (b);
}

const String& ParameterBinder::getBoundName (const String& a) const { return getBoundNameOr (a, emptyText()); }
const String& ParameterBinder::getReverseBoundName (const String& b) const
{
    return getReverseBoundNameOr (b, emptyText());
}

// The result refers to the stored name or to the caller's own fallback, so a temporary fallback
// must not be read after the full expression.
const String& ParameterBinder::getBoundNameOr (const String& a, const String& fallback) const
{
    const String* v = lookUp (forwardNames, a);
    return v != nullptr ? *v : fallback;
}

const String& ParameterBinder::getReverseBoundNameOr (const String& b, const String& fallback) const
{
    const String* v = lookUp (reverseNames, b);
    return v != nullptr ? *v : fallback;
}

bool ParameterBinder::isNameBound (const String& a) const { return forwardNames.contains (a); }
bool ParameterBinder::isNameReverseBound (const String& b) const { return reverseNames.contains (b); }
int ParameterBinder::getNumNameBindings() const { return forwardNames.size(); }

} // namespace Tavrin
