#pragma once
// Standard exceptions whose texts the framework fixes, whatever the C++ library's own texts are.
#include <new>
#include <stdexcept>

namespace zul {

class bad_alloc : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "bad allocation"; }
};

class length_error : public std::length_error {
public:
    using std::length_error::length_error;
};

class out_of_range : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

}  // namespace zul
