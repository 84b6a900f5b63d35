#pragma once
// What the host does with the library's check reports: records each one (code and a copy of
// its text) and lets execution continue. Installed for the recorder's lifetime.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os_exception.h"

namespace host {

class ReportRecorder {
public:
    struct Report {
        std::uint32_t code;
        std::uint32_t argumentCount;
        std::string text;  // empty when the report carries no text
    };

    ReportRecorder();
    ~ReportRecorder();
    ReportRecorder(const ReportRecorder&) = delete;
    ReportRecorder& operator=(const ReportRecorder&) = delete;

    std::vector<Report> Reports() const;
    std::vector<std::string> Texts() const;
    std::size_t Count() const;
    // How many reports carried exactly this text.
    std::size_t CountOf(const std::string& text) const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::vector<Report> m_reports;
    platform::ExceptionSink m_previous;
};

}  // namespace host
