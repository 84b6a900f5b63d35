/*
 * Answers which settings kinds a type supports, with the profiles they depend on or with their
 * descriptions. The type is first resolved to a chain, whose rows index both the kinds table and
 * the dispatch table. Profiles pass through two process-wide caches: one keeps each converter's
 * list, the other keeps what is assembled from those lists for a chain and dispatch table.
 * GetSupportedSettings builds a new list from the first cache, while GetKeptSupportedProfiles
 * shares the object in the second. Each cache has its own mutex, and the two are not held
 * together.
 */
#include "manager/supported_settings.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kinds/not_implemented.h"
#include "kinds/settings_chain_selection.h"
#include "manager/settings_manager_trace.h"

namespace pex_settings_compatibility {

namespace {

constexpr char kGetSupportedSettings[] = "pex_settings_compatibility::SettingsManager::GetSupportedSettings";
constexpr char kGetSupportedSettingsDescriptions[] =
    "pex_settings_compatibility::SettingsManager::GetSupportedSettingsDescriptions";

// Turns each byte into one UTF-16 unit, which is correct for ASCII only.
zul::string16_t Widen(std::string_view ascii) {
    zul::string16_t text;
    for (char c : ascii) {
        // Without the unsigned step a byte above 0x7f would be sign-extended where char is signed:
        // 0xE9 would become 0xFFE9 instead of 0x00E9.
        const char16_t unit = static_cast<unsigned char>(c);
        text.append(&unit, 1);
    }
    return text;
}

void Append(zul::string8_t& text, const char* piece) { text.append(zul::string8_t(piece)); }

void AppendKey(zul::string8_t& text, const char* key) {
    Append(text, "\"");
    Append(text, key);
    Append(text, "\": ");
}

void AppendQuoted(zul::string8_t& text, const zul::string8_t& value) {
    Append(text, "\"");
    text.append(value);
    Append(text, "\"");
}

// A converter's profiles as its GetDependentProfiles gives them: a fixed list, the same on every
// call, so it is asked once per process and every list is built from the copy kept here (a
// KeptProfiles, in standard strings: nothing of it counts against the library's heap).
class KeptProfileLists {
public:
    // The kept profiles of each row, in the rows' order; asks the converters not asked before.
    // A converter that throws leaves nothing kept for itself.
    std::vector<const KeptProfiles*> Of(const ChainRows& rows, const SettingsDispatchTable& dispatch) {
        std::vector<const KeptProfiles*> lists;
        lists.reserve(rows.size);
        // Held while the converters run, so two threads do not ask the same one twice. A converter
        // must not call back into this cache, because the mutex is not recursive.
        const std::lock_guard lock(m_mutex);
        for (std::size_t row : rows) {
            const SettingsDispatchTable::DependentProfilesEntry entry = dispatch.dependentProfiles[row];
            // The key is the entry, not the row, so rows that share an entry share one list.
            auto found = m_lists.find(entry);
            if (found == m_lists.end()) {
                // Filled as a local and moved into the map only when complete. If entry() throws,
                // the lists of the rows before it stay kept.
                KeptProfiles kept;
                for (const DependentProfile& profile : entry())
                    kept.push_back({std::string(profile.name.data(), profile.name.size()),
                                    std::string(profile.type.data(), profile.type.size()), profile.required});
                found = m_lists.emplace(entry, std::move(kept)).first;
            }
            // Nodes of an unordered map stay where they are while others are added.
            lists.push_back(&found->second);
        }
        return lists;
    }

    // The pointers that Of returned point into the map and dangle after this, so no caller may
    // still be using them.
    void Forget() {
        const std::lock_guard lock(m_mutex);
        m_lists.clear();
    }

private:
    std::mutex m_mutex;
    std::unordered_map<SettingsDispatchTable::DependentProfilesEntry, KeptProfiles> m_lists;
};

KeptProfileLists& KeptLists() {
    // Built on the first call, and only once even when several threads arrive together.
    static KeptProfileLists lists;
    return lists;
}

// What the requests of each chain need of its list, built once from the kept lists for each
// dispatch table (a table's profile entries are compared before what was built for it is used).
class KeptChainProfiles {
public:
    // Looks under the lock, builds without it, then locks again to store. Two threads that both
    // miss will both build, and the later one replaces the slot; whoever holds the earlier result
    // keeps it alive through its shared_ptr.
    std::shared_ptr<const KeptSupportedProfiles> Of(SettingsChain chain, const SettingsDispatchTable& dispatch) {
        const ChainRows rows = RowsOfChain(chain);
        {
            const std::lock_guard lock(m_mutex);
            const auto found = m_built.find({chain, &dispatch});
            // The key has only the table's address, which another table may come to occupy, so a
            // hit counts only when the entries agree as well.
            if (found != m_built.end() && SameEntries(found->second.entries, rows, dispatch)) return found->second.built;
        }
        // Built outside the lock: KeptLists() takes its own and may call the converters.
        Built built;
        const std::vector<const KeptProfiles*> lists = KeptLists().Of(rows, dispatch);
        auto kept = std::make_shared<KeptSupportedProfiles>();
        kept->kinds.reserve(rows.size);
        std::size_t i = 0;
        for (std::size_t row : rows) {
            built.entries.push_back(dispatch.dependentProfiles[row]);
            // row indexes the full tables, while i counts positions within this chain: rows 4 and
            // 9 would take lists[0] and lists[1].
            kept->kinds.push_back({kSettingsKinds[row].serid, *lists[i++]});
        }
        kept->set = std::make_shared<const KeptProfileSet>(lists);
        built.built = std::move(kept);
        const std::lock_guard lock(m_mutex);
        auto& slot = m_built[{chain, &dispatch}];
        slot = std::move(built);
        // The shared_ptr is copied out before the lock is released, as a return value is made
        // before the locals are destroyed. That matters because slot refers into the map.
        return slot.built;
    }

    void Forget() {
        const std::lock_guard lock(m_mutex);
        m_built.clear();
    }

private:
    struct Built {
        std::vector<SettingsDispatchTable::DependentProfilesEntry> entries;
        std::shared_ptr<const KeptSupportedProfiles> built;
    };
    static bool SameEntries(const std::vector<SettingsDispatchTable::DependentProfilesEntry>& entries,
                            const ChainRows& rows, const SettingsDispatchTable& dispatch) {
        // Equal sizes also keep entries[i++] below from running past the end.
        if (entries.size() != rows.size) return false;
        std::size_t i = 0;
        for (std::size_t row : rows)
            if (entries[i++] != dispatch.dependentProfiles[row]) return false;
        return true;
    }

    std::mutex m_mutex;
    std::map<std::pair<SettingsChain, const SettingsDispatchTable*>, Built> m_built;
};

KeptChainProfiles& KeptChains() {
    static KeptChainProfiles chains;
    return chains;
}

zul::string8_t Text8(const std::string& text) { return zul::string8_t(text.data(), text.data() + text.size()); }

SettingsChain ChainOrNotImplemented(SettingsType type) {
    const std::optional<SettingsChain> chain = SettingsChainOf(type);
    // This call must not return, since the next line reads the optional without another test.
    if (!chain) ThrowNotImplemented();
    return *chain;
}

}  // namespace

zul::types::vector_t<SupportedSettingsEntry> BuildSupportedSettings(SettingsChain chain,
                                                                    const SettingsDispatchTable& dispatch) {
    const ChainRows rows = RowsOfChain(chain);
    const std::vector<const KeptProfiles*> lists = KeptLists().Of(rows, dispatch);
    zul::types::vector_t<SupportedSettingsEntry> entries;
    entries.reserve(rows.size);
    std::size_t i = 0;
    for (std::size_t row : rows) {
        SupportedSettingsEntry entry;
        entry.id = kSettingsKinds[row].serid;
        const KeptProfiles& kept = *lists[i++];
        entry.dependentProfiles.reserve(kept.size());
        // The kept texts are standard strings, so each is made anew as a library string, and the
        // caller can change the result without touching the cache.
        for (const KeptProfile& profile : kept)
            entry.dependentProfiles.push_back(DependentProfile(Text8(profile.name), Text8(profile.type), profile.required));
        entries.push_back(std::move(entry));
    }
    return entries;
}

SettingsDescriptions BuildSupportedSettingsDescriptions(SettingsChain chain,
                                                        const SettingsDescriptionProvider& describe) {
    SettingsDescriptions descriptions;
    for (std::size_t row : RowsOfChain(chain)) {
        descriptions.emplace(kSettingsKinds[row].serid, describe(Widen(kSettingsKinds[row].name)));
    }
    return descriptions;
}

// The bare hexadecimal id means that the text is not valid JSON. A profile's required flag is left
// out.
zul::string8_t SupportedSettingsTraceText(const zul::types::vector_t<SupportedSettingsEntry>& entries) {
    static constexpr char kDigits[] = "0123456789abcdef";
    zul::string8_t text("end: data = [ ");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const SupportedSettingsEntry& entry = entries[i];
        if (i != 0) Append(text, ",");
        Append(text, "{ ");
        AppendKey(text, "id");
        // Two characters for the prefix, eight digits and a final zero, which the initializer sets
        // along with the rest, so Append can read it as a C string.
        char id[11] = {'0', 'x'};
        // Highest digit first, with shifts of 28, 24 and so on down to 0. For id 0x1a2b the first
        // four digits are 0, d = 4 shifts by 12 and gives 1, and the text is 0x00001a2b.
        for (int d = 0; d < 8; ++d) id[2 + d] = kDigits[(entry.id >> (28 - 4 * d)) & 0xfu];
        Append(text, id);
        Append(text, ", ");
        AppendKey(text, "dependentProfiles");
        Append(text, "[ ");
        for (std::size_t p = 0; p < entry.dependentProfiles.size(); ++p) {
            const DependentProfile& profile = entry.dependentProfiles[p];
            if (p != 0) Append(text, ",");
            Append(text, "{ ");
            AppendKey(text, "name");
            AppendQuoted(text, profile.name);
            Append(text, ", ");
            AppendKey(text, "type");
            AppendQuoted(text, profile.type);
            Append(text, " }");
        }
        Append(text, " ]");
        Append(text, " }");
    }
    Append(text, " ]");
    return text;
}

zul::types::vector_t<SupportedSettingsEntry> SettingsManager::GetSupportedSettings() {
    manager_trace::TraceLine(m_host.Tracer(), kGetSupportedSettings,
                             [](zul::trace_stream_t& stream) { manager_trace::WriteText(stream, "begin"); });
    // A type without a chain throws here, after "begin" was traced, so its trace has no closing
    // line.
    zul::types::vector_t<SupportedSettingsEntry> entries =
        BuildSupportedSettings(ChainOrNotImplemented(m_type), m_dispatch);
    manager_trace::TraceLine(m_host.Tracer(), kGetSupportedSettings, [&](zul::trace_stream_t& stream) {
        manager_trace::WriteText(stream, SupportedSettingsTraceText(entries));
    });
    return entries;
}

SettingsDescriptions SettingsManager::GetSupportedSettingsDescriptions(const SettingsDescriptionProvider& describe) {
    manager_trace::TraceLine(m_host.Tracer(), kGetSupportedSettingsDescriptions, [](zul::trace_stream_t&) {});
    return BuildSupportedSettingsDescriptions(ChainOrNotImplemented(m_type), describe);
}

std::shared_ptr<const KeptSupportedProfiles> KeptSupportedProfilesOf(SettingsChain chain,
                                                                   const SettingsDispatchTable& dispatch) {
    return KeptChains().Of(chain, dispatch);
}

// Managers with the same chain and dispatch table get the same object for as long as the cache
// keeps it.
std::shared_ptr<const KeptSupportedProfiles> SettingsManager::GetKeptSupportedProfiles() const {
    return KeptSupportedProfilesOf(ChainOrNotImplemented(m_type), m_dispatch);
}

void ForgetKeptProfileListsForTesting() {
    // Both caches must be emptied. A chain result left behind would still match by its entries and
    // hide whatever the converters now return.
    KeptChains().Forget();
    KeptLists().Forget();
}

}  // namespace pex_settings_compatibility
