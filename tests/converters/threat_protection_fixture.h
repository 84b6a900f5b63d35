#pragma once
// What the tests of adaptive anomalies control, behaviour detection, AMSI and cloud control add to
// the scan-family fixture: the file and line of a failed check, and product lists from literals.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include "product/threat/protection_records.h"
#include "threat_scan_fixture.h"

namespace threat_test {

// "file:line" of the CheckFailedException that call throws, or "" when it throws none.
inline std::string FailedCheckOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const zul::CheckFailedException& e) {
        return std::string(e.GetFile()) + ":" + std::to_string(e.GetLine());
    }
    return "";
}

template <class T>
std::vector<T> Std(const zul::types::vector_t<T>& v) {
    return std::vector<T>(v.begin(), v.end());
}

}  // namespace threat_test
