#pragma once
// A Tessel root object of the host stand-in bound as g_root, with report recording.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bridge/tessel/records.h"
#include "host/report_recorder.h"
#include "host/tessel/tessel_root.h"
#include "host/tessel/tessel_text.h"
#include "platform/os_exception.h"

namespace tessel_test {

class TesselTest : public ::testing::Test {
protected:
    host::ReportRecorder reports;
    host::TesselRoot root;
    host::ScopedGRoot bind{&root};

    static std::string Text(const cStringObj& s) { return host::tessel_text::ToUtf8(s); }
    static void Set(cStringObj& s, const char* text) { ASSERT_EQ(s.assign(text, tessel::cCP_ANSI), 0u); }

    std::size_t TesselReports() const {
        std::size_t n = 0;
        for (const auto& r : reports.Reports()) n += r.code == platform::kTesselAssertCode;
        return n;
    }

    // A value of the record's bytes at an offset, as the host reads it.
    template <class V, class R>
    static V At(const R& record, std::size_t offset) {
        V v;
        std::memcpy(&v, reinterpret_cast<const std::uint8_t*>(&record) + offset, sizeof v);
        return v;
    }
};

}  // namespace tessel_test
