#pragma once

#include "core/containers/HashMap.h"
#include "core/text/String.h"

namespace Tavrin
{

// A two-way table from one set of parameter indices (or names) to another, with which
// a processor routes a host parameter to the parameters of its modules and back.
// Binding a to b replaces any earlier binding of a and any earlier reverse of b.
class ParameterBinder
{
public:
    ParameterBinder() = default;
    virtual ~ParameterBinder() = default;

    virtual void bind (int a, int b);
    // Removes a from the forward map and b from the reverse map, each when present.
    virtual void unbind (int a, int b);
    // a (b) must be bound; an unbound key gives -1.
    virtual int getBoundIndex (int a) const;
    virtual int getReverseBoundIndex (int b) const;
    virtual bool isIndexBound (int a) const;
    virtual bool isIndexReverseBound (int b) const;
    virtual int getBoundIndexOr (int a, int fallback) const;
    virtual int getReverseBoundIndexOr (int b, int fallback) const;
    virtual int getNumIndexBindings() const;

    virtual void bindNames (const String& a, const String& b);
    virtual void unbindNames (const String& a, const String& b);
    // a (b) must be bound; an unbound key gives an empty text.
    virtual const String& getBoundName (const String& a) const;
    virtual const String& getReverseBoundName (const String& b) const;
    virtual const String& getBoundNameOr (const String& a, const String& fallback) const;
    virtual const String& getReverseBoundNameOr (const String& b, const String& fallback) const;
    virtual bool isNameBound (const String& a) const;
    virtual bool isNameReverseBound (const String& b) const;
    virtual int getNumNameBindings() const;

private:
    HashMap<int, int> forwardIndices;
    HashMap<int, int> reverseIndices;
    HashMap<String, String> forwardNames;
    HashMap<String, String> reverseNames;
};

} // namespace Tavrin
