#pragma once
// What a converter's failed check carried: its source file, its line and its message.
#include <gtest/gtest.h>

#include <string>

#include "zul/exceptions.h"

namespace threat_test {

struct CheckFailure {
    bool thrown = false;
    std::string file;
    std::int32_t line = 0;
    std::string message;
};

template <class F>
CheckFailure CheckFailureOf(F&& f) {
    CheckFailure out;
    try {
        f();
    } catch (const zul::CheckFailedException& e) {
        out.thrown = true;
        out.file = e.GetFile();
        out.line = e.GetLine();
        const zul::string16_t& m = e.GetMessage();
        for (std::size_t i = 0; i < m.size(); ++i) out.message.push_back(static_cast<char>(m.c_str()[i]));
    }
    return out;
}

}  // namespace threat_test
