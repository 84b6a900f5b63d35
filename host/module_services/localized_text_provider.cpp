/*
 * Serves texts from a table keyed by section and key. Both operations go through one lookup, which
 * logs the call, applies the injected failures and only then reads the table. The formatted
 * operation then makes a single pass over the found text and replaces each braced name with the
 * resolver's answer. The mutex is held for the lookup and for each logged answer, but not while
 * the resolver runs.
 */
#include "host/module_services/localized_text_provider.h"

namespace host::module_services {

namespace {

std::u16string Std(const zul::string16_t& text) { return std::u16string(text.data(), text.size()); }

void Assign(zul::string16_t& out, const std::u16string& text) {
    out = zul::string16_t(text.data(), text.data() + text.size());
}

}  // namespace

zul::result_t LocalizedTextProvider::Find(Operation operation, const zul::string16_t& section,
                                          const zul::string16_t& key, std::u16string& text) {
    std::lock_guard lock(m_mutex);
    Key k{Std(section), Std(key)};
    // Logged before any failure is applied, so failed and missing lookups show up in Calls() as
    // well.
    m_calls.push_back({operation, k.first, k.second});
    const zul::result_t fail = operation == Operation::GetText ? m_failGetText : m_failGetFormattedText;
    // A failure set for the whole operation wins over one set for the key, and that wins over the
    // table, so a failing key answers its result even when it has a text.
    if (fail) return fail;
    if (const auto f = m_failKey.find(k); f != m_failKey.end()) return f->second;
    const auto it = m_texts.find(k);
    if (it == m_texts.end()) return zul::eNotFound;
    text = it->second;
    return zul::sOk;
}

zul::result_t LocalizedTextProvider::GetText(const zul::string16_t& section, const zul::string16_t& key,
                                             zul::string16_t& out) {
    std::u16string text;
    const zul::result_t rc = Find(Operation::GetText, section, key, text);
    // On failure the caller's string is left untouched.
    if (zul::Failed(rc)) return rc;
    Assign(out, text);
    return zul::sOk;
}

zul::result_t LocalizedTextProvider::GetFormattedText(const zul::string16_t& section, const zul::string16_t& key,
                                                      pex_settings_compatibility::ILocalizedTextResolver* resolver,
                                                      zul::string16_t& out) {
    std::u16string text;
    const zul::result_t rc = Find(Operation::GetFormattedText, section, key, text);
    if (zul::Failed(rc)) return rc;
    std::u16string formatted;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find(u'{', at);
        // With no opening brace, close becomes npos as well, so the one test below covers both
        // plain remaining text and an unclosed brace.
        const std::size_t close = open == std::u16string::npos ? open : text.find(u'}', open + 1);
        if (close == std::u16string::npos) {
            formatted.append(text, at, std::u16string::npos);
            break;
        }
        formatted.append(text, at, open - at);
        // For "Hi {A}!", open is 3 and close is 5: "Hi " is copied, the name is "A", and the scan
        // goes on at 6 with "!". The first closing brace ends a name, so "{a{b}" asks for "a{b",
        // and "{}" asks for an empty name.
        const std::u16string name = text.substr(open + 1, close - open - 1);
        zul::string16_t value;
        // The resolver is the caller's object: called outside the lock.
        const zul::result_t resolved =
            resolver ? resolver->Resolve(zul::string16_t(name.data(), name.data() + name.size()), value)
                     : zul::eNotFound;
        {
            std::lock_guard lock(m_mutex);
            m_resolutions.emplace_back(name, resolved);
        }
        if (zul::Succeeded(resolved))
            formatted.append(value.data(), value.size());
        else
            formatted.append(text, open, close - open + 1);
        // Moves on in the source text, not in the result, so braces inside a resolved value are
        // not expanded again.
        at = close + 1;
    }
    Assign(out, formatted);
    // Placeholders left unresolved do not make the call fail.
    return zul::sOk;
}

void LocalizedTextProvider::SetText(const std::u16string& section, const std::u16string& key,
                                    const std::u16string& text) {
    std::lock_guard lock(m_mutex);
    m_texts[{section, key}] = text;
}

void LocalizedTextProvider::RemoveText(const std::u16string& section, const std::u16string& key) {
    std::lock_guard lock(m_mutex);
    m_texts.erase({section, key});
}

void LocalizedTextProvider::FailGetText(zul::result_t rc) {
    std::lock_guard lock(m_mutex);
    m_failGetText = rc;
}

void LocalizedTextProvider::FailGetFormattedText(zul::result_t rc) {
    std::lock_guard lock(m_mutex);
    m_failGetFormattedText = rc;
}

void LocalizedTextProvider::FailKey(const std::u16string& section, const std::u16string& key, zul::result_t rc) {
    std::lock_guard lock(m_mutex);
    // Find returns whatever result is stored for a key, so a stored 0 would end the lookup as a
    // success with an empty text. Erasing the entry lets the lookup reach the table again.
    if (rc == 0)
        m_failKey.erase({section, key});
    else
        m_failKey[{section, key}] = rc;
}

std::vector<LocalizedTextProvider::Call> LocalizedTextProvider::Calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::vector<std::pair<std::u16string, zul::result_t>> LocalizedTextProvider::Resolutions() const {
    std::lock_guard lock(m_mutex);
    return m_resolutions;
}

}  // namespace host::module_services
