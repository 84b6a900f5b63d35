// The text writers under any format settings. Properties: a writer appends exactly the units it
// says it wrote, to what was there; a number reads back from its digits in its radix after
// its fill and prefix; the fill reaches the width when it can be written; strings are taken up
// to their terminator and precision; 8-bit and 16-bit targets write the same numbers.
#include <algorithm>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "zul/text/format.h"

namespace {

using zul::text::format_spec_t;

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    std::uint8_t Byte() { return at < size ? data[at++] : 0; }
    std::uint64_t Word() {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v = v << 8 | Byte();
        return v;
    }
};

int DigitValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    return 99;
}

void Number(Input& in, const format_spec_t& spec) {
    const std::uint64_t value = in.Word();
    const std::uint32_t radix = spec.radix;
    const std::uint32_t base = zul::text::detail::EffectiveRadix(radix);

    zul::string8_t target("old");
    const std::size_t n = zul::text::detail::write_unsigned(target, spec, value, radix, nullptr, 0);
    FUZZ_CHECK(target.size() == 3 + n && std::memcmp(target.data(), "old", 3) == 0);
    const std::string text(target.data() + 3, n);

    // Right: fill, prefix, digits. Internal: prefix, fill, digits. Left: prefix, digits, fill.
    const bool fills = spec.fill < 0x80;  // narrows alone in a UTF-8 locale
    std::uint64_t read = 0;
    const std::size_t expectedDigits = [&] {
        std::size_t k = 0;
        std::uint64_t v = value;
        do {
            ++k;
            v /= base;
        } while (v != 0);
        return k;
    }();
    const std::size_t prefix = spec.alternate ? (base == 16 ? 2 : base == 8 ? 1 : 0) : 0;
    const std::size_t used = expectedDigits + prefix;
    const std::size_t padding = fills && spec.width > used ? spec.width - used : 0;
    FUZZ_CHECK(n == used + padding);
    const std::size_t start = (spec.alignment >= 0 ? padding : 0) + prefix;
    for (std::size_t i = start; i < start + expectedDigits; ++i) {
        const int d = DigitValue(static_cast<unsigned char>(text[i]));
        FUZZ_CHECK(d < static_cast<int>(base));
        read = read * base + static_cast<std::uint64_t>(d);
    }
    FUZZ_CHECK(read == value);
    if (prefix == 2) FUZZ_CHECK(text.compare(spec.alignment > 0 ? padding : 0, 2, "0x") == 0);

    // The 16-bit target writes the same units.
    zul::string16_t wide;
    const std::size_t w = zul::text::detail::write_unsigned(wide, spec, value, radix, nullptr, 0);
    if (fills) {
        FUZZ_CHECK(w == n);
        for (std::size_t i = 0; i < n; ++i) FUZZ_CHECK(wide.data()[i] == static_cast<unsigned char>(text[i]));
    }
}

void String(Input& in, const format_spec_t& spec) {
    const std::size_t length = in.Byte();
    std::string text;
    for (std::size_t i = 0; i < length && in.at < in.size; ++i) text.push_back(static_cast<char>(in.Byte() & 0x7F));
    std::size_t taken = std::strlen(text.c_str());
    if (spec.precision >= 0) taken = std::min<std::size_t>(taken, static_cast<std::size_t>(spec.precision));
    const bool fills = spec.fill < 0x80;
    const std::size_t padding = fills && spec.width > taken ? spec.width - taken : 0;

    zul::string8_t target;
    const std::size_t n = zul::text::detail::write_string(target, spec, text.c_str());
    FUZZ_CHECK(n == taken + padding && target.size() == n);
    const std::size_t at = spec.alignment >= 0 ? padding : 0;  // no prefix: internal fills first
    FUZZ_CHECK(std::memcmp(target.data() + at, text.data(), taken) == 0);

    // A 16-bit target writes any fill below 0x10000.
    zul::string16_t wide;
    const std::size_t w = zul::text::detail::write_string(wide, spec, text.c_str());
    const std::size_t widePadding = spec.width > taken ? spec.width - taken : 0;
    FUZZ_CHECK(w == taken + widePadding && wide.size() == w);
    const std::size_t wideAt = spec.alignment >= 0 ? widePadding : 0;
    for (std::size_t i = 0; i < taken; ++i) FUZZ_CHECK(wide.data()[wideAt + i] == static_cast<unsigned char>(text[i]));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FUZZ_CHECK(std::setlocale(LC_ALL, "C.UTF-8") != nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in{data, size};
    while (in.at < in.size) {
        format_spec_t spec;
        spec.width = in.Byte() % 100;
        spec.radix = in.Byte() % 40;
        spec.precision = static_cast<std::int8_t>(in.Byte());
        spec.alignment = static_cast<std::int8_t>(in.Byte()) % 3 - 1;
        const std::uint8_t fill = in.Byte();
        spec.fill = fill < 0xF0 ? fill % 0x80 : 0x100u + fill;
        if (spec.fill == 0) spec.fill = ' ';
        spec.alternate = in.Byte() & 1;
        if (in.Byte() & 1)
            Number(in, spec);
        else
            String(in, spec);
    }
    return 0;
}
