#include "module/supported_settings_profile_index.h"

#include <algorithm>

#include "bridge/tessel/string.h"

namespace pex_settings_compatibility {

namespace {

// FNV-1a over the name's characters in ASCII lower case, the same for 8- and 16-bit names.
class NameHash {
public:
    void Add(std::uint32_t c) {
        if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
        m_value = (m_value ^ c) * 0x100000001b3ull;
    }
    std::uint64_t Value() const { return m_value; }

private:
    std::uint64_t m_value = 0xcbf29ce484222325ull;
};

// The hash of an ASCII name; nothing when a character is not ASCII.
std::optional<std::uint64_t> AsciiHash(const cStringObj& name) {
    const char16_t* chars = name.c_str();
    const std::uint32_t length = name.length();
    NameHash hash;
    for (std::uint32_t i = 0; i < length; ++i) {
        if (chars[i] >= 0x80) return std::nullopt;
        hash.Add(chars[i]);
    }
    return hash.Value();
}

bool HashLess(const std::pair<std::uint64_t, cTmProfileTree*>& a, const std::pair<std::uint64_t, cTmProfileTree*>& b) {
    return a.first < b.first;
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
        if (std::optional<std::uint64_t> hash = AsciiHash(profile.m_profile.m_base.m_name))
            m_asciiNames.emplace_back(*hash, &profile);
        else
            m_otherNames.push_back(&profile);
    });
    // Stable: profiles of the same hash keep the tree's order.
    std::stable_sort(m_asciiNames.begin(), m_asciiNames.end(), HashLess);
}

bool ProfileTreeIndex::HasName(const char* name) const {
    if (!name || !*name) return true;
    NameHash hash;
    for (const char* c = name; *c; ++c) {
        // A name beyond ASCII is left to the tree's own search, whatever the host's folding.
        if (static_cast<unsigned char>(*c) >= 0x80) return m_tree.FindProfile(name, 1) != nullptr;
        hash.Add(static_cast<unsigned char>(*c));
    }
    const auto [first, last] =
        std::equal_range(m_asciiNames.begin(), m_asciiNames.end(), std::pair<std::uint64_t, cTmProfileTree*>{hash.Value(), nullptr}, HashLess);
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
