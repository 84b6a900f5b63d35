#pragma once
// Product operations that return a result code, turned into the exception a converter fails
// with: copying a serialisable field, assigning and growing product vectors.
#include "bridge/tessel/records.h"

namespace pex_settings_compatibility {

// A failed product operation fails the call with zul::CheckResultFailedException.
void ThrowIfFailed(tERROR error);

// Makes target a copy of source, creating the object through the root when target is empty; a
// failure throws zul::CheckResultFailedException.
void CopySerializableField(cSerObj& target, const zul::SerializableObject& source);

// A list built apart replaces target; a failure to copy throws.
template <class T>
void AssignList(cVector<T>& target, const cVector<T>& built) {
    ThrowIfFailed(target.assign(built));
}
template <class T>
void PushBack(cVector<T>& list, const T& element) {
    ThrowIfFailed(list.push_back(element));
}

}  // namespace pex_settings_compatibility
