#pragma once
// Trace lines of the tree edits of an apply, each under "hips_cnv\t" at level 700 and only when
// the tracer takes that level at the moment of the line. Ids print as "(0x<hex>)", resource rows
// as "[<row>]" and application keys as "[<group>, <application or -1>]".
#include <cstdint>
#include <string>

#include "zul/host_interfaces.h"
#include "zul/object.h"

namespace pex_settings_compatibility::hips {

class MatchTracer {
public:
    explicit MatchTracer(zul::interface_ptr_t<zul::ITracer> tracer) : m_tracer(std::move(tracer)) {}

    bool Enabled() const;
    // Writes the line when enabled.
    void Line(const std::string& text) const;
    zul::ITracer* raw() const { return m_tracer.raw(); }

    static std::string Id(std::uint64_t id);
    static std::string Row(std::uint32_t row);
    static std::string Key(std::uint64_t key);

private:
    zul::interface_ptr_t<zul::ITracer> m_tracer;
};

}  // namespace pex_settings_compatibility::hips
