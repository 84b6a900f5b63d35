#include "module/supported_settings_profile_index.h"

#include <cstring>

#include "bridge/tessel/string.h"

namespace pex_settings_compatibility {

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The name in ASCII lower case; nothing when a character is not ASCII.
std::optional<std::string> AsciiKey(const cStringObj& name) {
    const char16_t* chars = name.c_str();
    const std::uint32_t length = name.length();
    std::string key;
    key.reserve(length);
    for (std::uint32_t i = 0; i < length; ++i) {
        if (chars[i] >= 0x80) return std::nullopt;
        key.push_back(LowerAscii(static_cast<char>(chars[i])));
    }
    return key;
}

// Every profile of the tree, the root first, as the tree's searches visit them.
template <class Visit>
void ForEachProfile(cTmProfileTree& root, Visit visit) {
    std::vector<cTmProfileTree*> pending{&root};
    for (std::size_t next = 0; next < pending.size(); ++next) {
        cTmProfileTree* tree = pending[next];
        visit(*tree);
        const std::uint32_t count = tree->ChildCount();
        for (std::uint32_t i = 0; i < count; ++i)
            if (cTmProfileTree* child = tree->Child(i)) pending.push_back(child);
    }
}

}  // namespace

ProfileTreeIndex::ProfileTreeIndex(cTmProfileTree& tree) : m_tree(tree) {
    ForEachProfile(tree, [this](cTmProfileTree& profile) {
        if (std::optional<std::string> key = AsciiKey(profile.m_profile.m_base.m_name))
            m_asciiNames.emplace(std::move(*key), &profile);
        else
            m_otherNames.push_back(&profile);
    });
}

bool ProfileTreeIndex::HasName(const char* name) const {
    if (!name || !*name) return true;
    std::string key(name, std::strlen(name));
    for (char& c : key) {
        // A name beyond ASCII is left to the tree's own search, whatever the host's folding.
        if (static_cast<unsigned char>(c) >= 0x80) return m_tree.FindProfile(name, 1) != nullptr;
        c = LowerAscii(c);
    }
    const auto [first, last] = m_asciiNames.equal_range(key);
    for (auto it = first; it != last; ++it)
        if (tessel::ProfileNameMatches(it->second->m_profile.m_base.m_name, name)) return true;
    for (cTmProfileTree* profile : m_otherNames)
        if (tessel::ProfileNameMatches(profile->m_profile.m_base.m_name, name)) return true;
    return false;
}

bool ProfileTreeIndex::HasType(std::string_view type) const {
    if (!m_types) {
        m_types.emplace();
        zul::string8_t narrow;
        ForEachProfile(m_tree, [&](cTmProfileTree& profile) {
            tessel::ToString8(narrow, profile.m_profile.m_base.m_componentType);
            m_types->emplace(narrow.data() ? narrow.data() : "", narrow.size());
        });
    }
    return m_types->count(std::string(type)) != 0;
}

}  // namespace pex_settings_compatibility
