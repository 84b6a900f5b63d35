/*
 * Writes the compatible resource, privilege and application group rows to the host's tracer, one
 * line of text per row. Each dump makes one RowTracer for the whole call, asks it before each row
 * whether the level is taken, builds the text in a fresh WideLine and hands it over as UTF-16.
 * With the level off no row text is built, though the loops still run. The resource dump also
 * checks the kind of each row, and that check does not depend on tracing.
 */
#include "converters/hips/hips_row_dumps.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "converters/hips/hips_any_base.h"
#include "converters/hips/hips_consistency.h"
#include "converters/hips/hips_sources.h"
#include "zul/exceptions.h"
#include "zul/trace.h"
#include "schema/gen/schema/hips.h"

namespace pex_settings_compatibility::hips {
namespace {

inline constexpr std::int32_t kResourceKindLine = 1630;
ZUL_SHARED_GATE(ResourceKindGate)

// A UTF-16 line built piece by piece, as the dumps write it.
class WideLine {
public:
    // Widens through unsigned char, since a signed char would be sign-extended: byte 0xE9 gives
    // 0x00E9 here, not 0xFFE9.
    WideLine& operator<<(const char* ascii) {
        while (*ascii) m_text.push_back(static_cast<char16_t>(static_cast<unsigned char>(*ascii++)));
        return *this;
    }
    WideLine& operator<<(const zul::string16_t& text) {
        m_text.append(text.data(), text.size());
        return *this;
    }
    // The largest value has 20 decimal digits, so 24 bytes hold it with its terminator. Callers
    // write std::uint64_t{...}, whose braces refuse a signed variable at compile time.
    WideLine& operator<<(std::uint64_t value) {
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, "%" PRIu64, value);
        return *this << buffer;
    }
    // Lower case without prefix or padding, so 255 gives "ff". It has a name of its own because
    // operator<< already writes the same type in decimal.
    WideLine& Hex(std::uint64_t value) {
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, "%" PRIx64, value);
        return *this << buffer;
    }
    const std::u16string& text() const { return m_text; }

private:
    std::u16string m_text;
};

class RowTracer {
public:
    explicit RowTracer(zul::IServiceLocator* serviceLocator) : m_tracer(GetTracer(serviceLocator)) {}

    // Asked again for every line: the host may change its level while a dump runs.
    bool Enabled() const { return zul::IsTraceLevelEnabled(m_tracer.raw(), zul::trace_level::kCall); }

    // The record is declared before the stream that is built on it, so it is destroyed after the
    // stream.
    void Line(const char* text) const {
        zul::TraceRecord record;
        zul::trace_stream_t stream(zul::BeginTraceRecord(&record, m_tracer.raw(), zul::trace_level::kCall));
        stream << "hips_cnv\t" << text;
    }
    void Line(const WideLine& line) const {
        zul::TraceRecord record;
        zul::trace_stream_t stream(zul::BeginTraceRecord(&record, m_tracer.raw(), zul::trace_level::kCall));
        stream << "hips_cnv\t";
        stream.WriteUtf16(line.text().data(), line.text().size());
    }

private:
    zul::interface_ptr_t<zul::ITracer> m_tracer;
};

void FormatResourceBase(WideLine& line, const Hips::ResourceBase& row) {
    // The mark for a user's own row is left out entirely otherwise: an enabled user row "Docs"
    // with parent 3 gives U[3]+L"Docs".
    if (row.createdByUser) line << "U";
    line << "[" << std::uint64_t{row.parent} << "]" << (row.enabled ? "+" : "-") << "L\"" << row.name << "\"";
}

// Serves groups and applications alike and writes only the sizes of the four lists: 2, 0, 1 and 3
// entries give (2r|0p|1n|3a).
void FormatApplicationBase(WideLine& line, const Hips::ApplicationBase& row) {
    line << "L\"" << row.name << "\" (" << std::uint64_t{row.resources.size()} << "r|"
         << std::uint64_t{row.privileges.size()} << "p|" << std::uint64_t{row.networkPacketRules.size()} << "n|"
         << std::uint64_t{row.networkAccessRules.size()} << "a)";
}

}  // namespace

void DumpResourceRows(zul::IServiceLocator* serviceLocator, const zul::types::vector_t<zul::any_struct_t>& rows) {
    const RowTracer tracer(serviceLocator);
    if (tracer.Enabled()) tracer.Line("Dumping resources...");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const zul::any_struct_t& row = rows[i];
        const auto* regKey = AnyBaseCast<Hips::RegKey>(row);
        const auto* file = regKey ? nullptr : AnyBaseCast<Hips::File>(row);
        // Looked up for each row, whatever the two casts above found, because the check below and
        // FormatResourceBase both need it. The check must stay ahead of the formatting, which
        // dereferences the pointer.
        const auto* base = AnyBaseCast<Hips::ResourceBase>(row);
        // A row of another kind fails even when nothing is traced.
        ZUL_CHECK_GATED(ResourceKindGate(), kConverterSource, kResourceKindLine, base != nullptr);
        // Goes on to the next row instead of returning, so that the remaining rows are still
        // checked.
        if (!tracer.Enabled()) continue;
        WideLine line;
        line << "[" << std::uint64_t{i} << "]\t" << (regKey ? "<RegKey>" : file ? "<File>" : "<ResourceBase>");
        FormatResourceBase(line, *base);
        if (regKey) {
            line << "    L\"" << regKey->keyPath << "\" => L\"" << regKey->keyValue << "\"";
        } else if (file) {
            line << "    " << (file->recursive ? "recursive " : "") << "L\"" << file->path << "\"";
        }
        tracer.Line(line);
    }
}

void DumpPrivilegeRows(zul::IServiceLocator* serviceLocator, const zul::types::vector_t<Hips::Privilege>& rows) {
    const RowTracer tracer(serviceLocator);
    if (tracer.Enabled()) tracer.Line("Dumping privileges...");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!tracer.Enabled()) continue;
        const Hips::Privilege& row = rows[i];
        WideLine line;
        line << "[" << std::uint64_t{i} << "]\t[" << std::uint64_t{row.parent} << "]L\"" << row.name << "\" : ("
             << std::uint64_t{row.type} << ")";
        tracer.Line(line);
    }
}

void DumpApplicationGroupRows(zul::IServiceLocator* serviceLocator,
                              const zul::types::vector_t<Hips::ApplicationGroup>& rows) {
    const RowTracer tracer(serviceLocator);
    if (tracer.Enabled()) tracer.Line("Dumping application groups...");
    for (std::size_t g = 0; g < rows.size(); ++g) {
        const Hips::ApplicationGroup& group = rows[g];
        // No early continue here: the applications of the group ask for the level themselves and
        // may be written even when the group line was not.
        if (tracer.Enabled()) {
            WideLine line;
            line << "[" << std::uint64_t{g} << ", -1]\t<Group> ";
            FormatApplicationBase(line, group);
            line << " " << std::uint64_t{group.applications.size()} << " child apps, parent = ["
                 << std::uint64_t{group.parent} << ", -1]";
            tracer.Line(line);
        }
        for (std::size_t a = 0; a < group.applications.size(); ++a) {
            if (!tracer.Enabled()) continue;
            const Hips::Application& application = group.applications[a];
            WideLine line;
            line << "[" << std::uint64_t{g} << ", " << std::uint64_t{a} << "]\t<App> ";
            FormatApplicationBase(line, application);
            line << ", ";
            // After the cast a negative hash would show as its 64-bit two's complement pattern, -1
            // as sixteen f digits.
            line.Hex(static_cast<std::uint64_t>(application.hash));
            line << ", L\"" << application.nativePath << "\", L\"" << application.info << "\"";
            tracer.Line(line);
        }
    }
}

}  // namespace pex_settings_compatibility::hips
