#pragma once
// What both systems' file-attribute queries share: the refusals made before the query (no path,
// an injected failure) and the reading of an absolute Windows path.
#include <optional>
#include <string_view>

namespace platform::file_attributes_shared {

// True, with the last error set, when the query is refused before it is made: no path (87) or
// a failure a test injected.
bool RefusedBeforeQuery(const char16_t* path);

// The rest of an absolute Windows path ("X:\a\b" with any drive, or "\a\b") with the drive and
// leading separators taken off; nothing for a relative path.
inline std::optional<std::u16string_view> BelowTheRoot(std::u16string_view path) {
    if (path.size() >= 2 && path[1] == u':' &&
        ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'))) {
        path.remove_prefix(2);
    } else if (path.empty() || (path[0] != u'\\' && path[0] != u'/')) {
        return std::nullopt;
    }
    while (!path.empty() && (path[0] == u'\\' || path[0] == u'/')) path.remove_prefix(1);
    return path;
}

}  // namespace platform::file_attributes_shared
