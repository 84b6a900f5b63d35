#pragma once
// Lookups in the maps between product ids and compatible row indexes. A key that is not there
// fails with zul::out_of_range ("invalid map<K, T> key"), the text callers know this failure by.
#include <map>

#include "zul/std_exceptions.h"

namespace pex_settings_compatibility::hips {

inline constexpr char kInvalidMapKey[] = "invalid map<K, T> key";

template <class K, class T>
const T& MapAt(const std::map<K, T>& map, const K& key) {
    const auto it = map.find(key);
    if (it == map.end()) throw zul::out_of_range(kInvalidMapKey);
    return it->second;
}

}  // namespace pex_settings_compatibility::hips
