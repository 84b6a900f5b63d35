/*
 * Installs an exception sink that stores a copy of each raised report in a list, and puts the
 * former sink back on destruction. The sink points to the recorder and shares one mutex with the
 * readers, which hand out copies. Recorders that overlap must end in reverse order, or the sink of
 * a dead one is put back.
 */
#include "host/report_recorder.h"

#include <algorithm>

namespace host {

ReportRecorder::ReportRecorder() {
    m_previous = platform::SetExceptionSink([this](const platform::RaisedException& e) {
        Report r{e.code, e.argumentCount, {}};
        // The text is valid only while the report is handled: copy it now.
        if (e.code == platform::kCheckReportCode && e.argumentCount >= 1 && e.arguments && e.arguments[0])
            r.text = reinterpret_cast<const char*>(e.arguments[0]);
        std::lock_guard lock(m_mutex);
        m_reports.push_back(std::move(r));
    });
}

ReportRecorder::~ReportRecorder() { platform::SetExceptionSink(std::move(m_previous)); }

std::vector<ReportRecorder::Report> ReportRecorder::Reports() const {
    std::lock_guard lock(m_mutex);
    return m_reports;
}

std::vector<std::string> ReportRecorder::Texts() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> texts;
    for (const auto& r : m_reports) texts.push_back(r.text);
    return texts;
}

std::size_t ReportRecorder::Count() const {
    std::lock_guard lock(m_mutex);
    return m_reports.size();
}

// An empty text counts the reports that carried no text.
std::size_t ReportRecorder::CountOf(const std::string& text) const {
    std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(
        std::count_if(m_reports.begin(), m_reports.end(), [&](const Report& r) { return r.text == text; }));
}

void ReportRecorder::Clear() {
    std::lock_guard lock(m_mutex);
    m_reports.clear();
}

}  // namespace host
