#pragma once

#include "core/containers/HashMap.h"

namespace Tavrin
{

// Calls fn(key, value) for every entry of a map, in the map's iteration order.
template <class K, class V, class G, class Fn>
void forEachEntry (HashMap<K, V, G>& map, Fn&& fn)
{
    for (auto& entry : map)
        fn (entry.key, entry.value);
}

template <class K, class V, class G, class Fn>
void forEachEntry (const HashMap<K, V, G>& map, Fn&& fn)
{
    for (const auto& entry : map)
        fn (entry.key, entry.value);
}

} // namespace Tavrin
