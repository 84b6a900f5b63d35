// Product strings and their buffers against a model (std::u16string), driven by the input as a
// list of operations. Properties: every assignment, substring, erase, trim, dash search and
// range split matches the model, a refused operation changes nothing, the exported buffer holds
// the text, and the root's heap is balanced once the strings are gone.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "bridge/tessel/string.h"
#include "fuzz_check.h"
#include "fuzz_host.h"

namespace {

using tessel::cSTRING_WHOLE;

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool empty() const { return m_at >= m_size; }
    std::uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    // A position or count: mostly small, sometimes the "whole" count or beyond the text.
    std::uint32_t Count() {
        const std::uint8_t b = Byte();
        if (b == 0xFF) return cSTRING_WHOLE;
        if (b == 0xFE) return 0x10000u + Byte();
        return b % 64;
    }
    std::u16string Text() {
        const std::size_t n = Byte() % 48;
        std::u16string out;
        for (std::size_t i = 0; i < n && !empty(); ++i) {
            // A small alphabet, so that dashes, blanks and repeats are common.
            static constexpr char16_t kUnits[] = {u'a', u'-', u' ', u'\t', u'\n', u'\r', u'7', 0xE9, 0xD83D, 0xDE00};
            const std::uint8_t b = Byte();
            out.push_back(b < 200 ? kUnits[b % 10] : static_cast<char16_t>(0x100 + b));
        }
        return out;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

std::u16string Of(const cStringObj& s) { return std::u16string(s.c_str(), s.length()); }

bool Blank(char16_t c) { return c == 9 || c == 10 || c == 13 || c == 32; }

std::u16string Trimmed(const std::u16string& s) {
    std::size_t first = 0, last = s.size();
    while (first < last && Blank(s[first])) ++first;
    while (last > first && Blank(s[last - 1])) --last;
    return s.substr(first, last - first);
}

// The model of a (pos, count) range: false when it lies outside the text.
bool Range(std::size_t length, std::uint32_t pos, std::uint32_t count, std::size_t& n) {
    if (pos > length) return false;
    n = count == cSTRING_WHOLE ? length - pos : count;
    return pos + n <= length;
}

void Run(Input& in) {
    cStringObj strings[2];
    std::u16string models[2];
    while (!in.empty()) {
        const std::uint8_t op = in.Byte();
        cStringObj& s = strings[op & 1];
        std::u16string& m = models[op & 1];
        const cStringObj& other = strings[(op >> 1) & 1];
        const std::u16string otherModel = models[(op >> 1) & 1];
        switch ((op >> 2) % 8) {
            case 0: {  // text in; it ends at its first zero unit
                std::u16string text = in.Text();
                FUZZ_CHECK(s.assign(text.c_str(), tessel::cCP_UNICODE) == tessel::errOK);
                m = text;
                break;
            }
            case 1: {  // substring of either string, itself included
                const std::uint32_t pos = in.Count(), count = in.Count();
                std::size_t n = 0;
                const tERROR e = s.assign(other, pos, count);
                if (Range(otherModel.size(), pos, count, n)) {
                    FUZZ_CHECK(e == tessel::errOK);
                    m = otherModel.substr(pos, n);
                } else {
                    FUZZ_CHECK(e == tessel::errOUT_OF_STRING);
                }
                break;
            }
            case 2: {  // erase
                const std::uint32_t pos = in.Count(), count = in.Count();
                std::size_t n = 0;
                const tERROR e = s.erase(pos, count);
                if (Range(m.size(), pos, count, n)) {
                    FUZZ_CHECK(e == tessel::errOK);
                    m.erase(pos, n);
                } else {
                    FUZZ_CHECK(e == tessel::errOUT_OF_STRING);
                }
                break;
            }
            case 3:  // trim
                FUZZ_CHECK(tessel::Trim(s) == tessel::errOK);
                m = Trimmed(m);
                break;
            case 4: {  // dash search
                const std::uint32_t start = in.Count() % 64;
                const std::uint16_t found = tessel::FindDash(s, start);
                const std::size_t at = start > m.size() ? std::u16string::npos : m.find(u'-', start);
                FUZZ_CHECK(at == std::u16string::npos ? found == tessel::kNotFoundPosition : found == at);
                break;
            }
            case 5: {  // range split into both strings, from a copy of one
                cStringObj text;
                FUZZ_CHECK(text.assign(s, 0, cSTRING_WHOLE) == tessel::errOK);
                const std::u16string t = m;
                const bool split = tessel::SplitRange(text, strings[0], strings[1]);
                const std::size_t dash = t.find(u'-');
                const bool one = dash != std::u16string::npos && t.find(u'-', dash + 1) == std::u16string::npos;
                FUZZ_CHECK(split == one);
                if (one) {
                    models[0] = Trimmed(t.substr(0, dash));
                    models[1] = Trimmed(t.substr(dash + 1));
                }
                break;
            }
            case 6: {  // exported buffer
                TesselInlineBuffer buffer(s, tessel::cCP_UNICODE);
                FUZZ_CHECK(buffer.size() >= m.size() * 2);
                FUZZ_CHECK(std::memcmp(buffer.data(), m.data(), m.size() * 2) == 0);
                FUZZ_CHECK(buffer.IsInline() == (buffer.size() <= TesselInlineBuffer::kInlineBytes));
                break;
            }
            default:  // room
                FUZZ_CHECK(s.reserve(in.Count()) == tessel::errOK);
                break;
        }
        for (int i = 0; i < 2; ++i) {
            FUZZ_CHECK(Of(strings[i]) == models[i]);
            FUZZ_CHECK(strings[i].c_str()[strings[i].length()] == u'\0');
            FUZZ_CHECK(strings[i].capacity() >= strings[i].length());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    BalancedBlocks blocks;
    {
        Input in(data, size);
        Run(in);
    }
    FUZZ_CHECK(blocks.Balanced());
    return 0;
}
