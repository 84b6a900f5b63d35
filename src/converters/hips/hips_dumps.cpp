/*
 * Renders the HIPS trees and rules as text for the trace. The dump functions append to the
 * caller's string and return that same string, so a call can be passed straight on as an argument;
 * the trees are walked recursively, parent before children. TraceFirewallRoots first finds both
 * firewall roots, gives up if one is missing, and then writes a separate trace record for each
 * root and for the rules.
 */
#include "converters/hips/hips_dumps.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "bridge/tessel/string.h"
#include "converters/hips/hips_consistency.h"
#include "converters/hips/hips_sources.h"
#include "converters/hips/hips_tree.h"
#include "zul/checks.h"
#include "zul/trace.h"

namespace pex_settings_compatibility::hips {
namespace {

// Only a text without data reads "(null)"; an empty text that has data adds nothing, so the two
// can be told apart in a dump.
void AppendText(std::string& out, const cStringObj& text) {
    if (text.data() == nullptr) {
        out += "(null)";
        return;
    }
    zul::string8_t narrow;
    tessel::ToString8(narrow, text);
    out.append(narrow.data(), narrow.size());
}

// The width is a minimum, padded with zeros: 0x1f gives "1f" at width 0 and "0000001f" at width 8,
// and longer values are not cut. The buffer holds the 16 digits of a full 64-bit value and the
// terminator.
void AppendHex(std::string& out, std::uint64_t value, int width = 0) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%0*" PRIx64, width, value);
    out += buffer;
}

void DumpResource(std::string& out, const CHipsResource& node, const std::string& indent) {
    out += indent;
    out += "(0x";
    AppendHex(out, node.m_nID);
    out += ")\t0x";
    AppendHex(out, node.m_nFlags);
    // The sign tells whether the node carries m_data; it is not taken from the flags.
    out += node.m_data ? "+" : "-";
    out += "\t";
    AppendText(out, node.m_strName);
    out += "\n";
    const std::string inner = indent + "    ";
    for (const CHipsResource& child : node.m_vChilds) DumpResource(out, child, inner);
}

void DumpApplication(std::string& out, const CHipsApplication& node, const std::string& indent) {
    out += indent;
    out += "(0x";
    AppendHex(out, node.m_nID);
    out += ")\t0x";
    AppendHex(out, node.m_qwFlags);
    out += ", ";
    AppendText(out, node.m_strName);
    out += ", ";
    AppendHex(out, node.m_qwHash);
    for (const cStringObj* text : {&node.m_strNativePath, &node.m_strInfo}) {
        out += ", L\"";
        AppendText(out, *text);
        out += "\"";
    }
    out += "\n";
    const std::string inner = indent + "    ";
    for (const CHipsApplication& child : node.m_vChilds) DumpApplication(out, child, inner);
}

ZUL_SHARED_GATE(FirewallRootsGate)

void TraceLine(zul::ITracer* tracer, std::uint32_t level, const std::string& text) {
    // Does not test the level itself. TraceFirewallRoots asks first, to avoid building a dump
    // nobody takes; CheckRoot calls it directly.
    zul::TraceRecord record;
    zul::trace_stream_t stream(zul::BeginTraceRecord(&record, tracer, level));
    stream << text.c_str();
}

bool CheckRoot(zul::ITracer* tracer, const CHipsResource* root, const char* expression) {
    if (root) return true;
    std::string line = kConverterSource;
    line += ":";
    line += std::to_string(kFirewallRootsCheckLine);
    line += "(";
    line += expression;
    line += "),(bool) failed: result = false";
    TraceLine(tracer, zul::trace_level::kException, line);
    // The trace line above is written at every failure, while this report goes through a gate that
    // both roots share: once one missing root has been reported, the other is only traced.
    if (FirewallRootsGate().ReportOnce()) zul::detail::RaiseAssertResult(zul::eUnspecified);
    return false;
}

}  // namespace

std::string& DumpResources(std::string& out, const CHipsResource& node) {
    DumpResource(out, node, std::string());
    return out;
}

std::string& DumpApplications(std::string& out, const CHipsApplication& node) {
    DumpApplication(out, node, std::string());
    return out;
}

std::string& DumpRules(std::string& out, const cVector<CHipsRuleItem>& rules) {
    std::vector<const CHipsRuleItem*> sorted;
    sorted.reserve(rules.size());
    for (const CHipsRuleItem& rule : rules) sorted.push_back(&rule);
    // Sorts pointers, so the record's own list keeps its order. The sort is stable: rules numbered
    // 5, 2, 5 come out as 2, then the two 5s in list order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const CHipsRuleItem* a, const CHipsRuleItem* b) { return a->m_nID < b->m_nID; });
    for (const CHipsRuleItem* rule : sorted) {
        out += "0x";
        AppendHex(out, rule->m_nID, 8);
        out += (rule->m_nFlags & product::hips::kRuleEnabled) ? "+" : "-";
        out += " {0x";
        AppendHex(out, rule->m_nType, 8);
        out += " @ 0x";
        AppendHex(out, rule->m_nFlags, 8);
        out += "}\tRes (0x";
        AppendHex(out, rule->m_nResID);
        out += ") x App (0x";
        AppendHex(out, rule->m_nAppID);
        out += ") => 0x";
        AppendHex(out, rule->m_AccessFlag);
        // An id of 0 means the rule has no second resource.
        if (rule->m_nResID2 != 0) {
            out += " WITH extra Res (0x";
            AppendHex(out, rule->m_nResID2);
            out += ")";
        }
        out += "\n";
    }
    return out;
}

void TraceFirewallRoots(zul::IServiceLocator* serviceLocator, CHipsSettings& settings, std::u16string_view step) {
    const zul::interface_ptr_t<zul::ITracer> tracer = GetTracer(serviceLocator);
    // The roots are looked up before any detail level is tested, so a missing one is reported even
    // when no dump would be written. If both are missing, only the web root is named.
    CHipsResource* webRoot = FindResourceBreadthFirst(settings.m_resourceRoot, product::hips::kWebServiceRootId);
    if (!CheckRoot(tracer.raw(), webRoot, "webServiceResourceRoot")) return;
    CHipsResource* ipRoot = FindResourceBreadthFirst(settings.m_resourceRoot, product::hips::kIpRangeRootId);
    if (!CheckRoot(tracer.raw(), ipRoot, "ipRangeResourceRoot")) return;
    cStringObj stepText;
    // Goes through the product string so that the step text is narrowed by the same conversion as
    // the names in the dumps.
    tessel::FromString16(stepText, zul::string16_t(step.data(), step.data() + step.size()));
    std::string stepNarrow;
    AppendText(stepNarrow, stepText);
    // The lambdas capture nothing and so convert to one plain function pointer type; each ignores
    // the arguments it does not need. The order of the table is the order of the trace.
    struct Part {
        const char* title;
        void (*dump)(std::string&, CHipsSettings&, CHipsResource*, CHipsResource*);
    };
    const Part parts[] = {
        {"Tracing HIPS WebResourceRoot ",
         [](std::string& out, CHipsSettings&, CHipsResource* web, CHipsResource*) { DumpResources(out, *web); }},
        {"Tracing HIPS IpRangeResourceRoot ",
         [](std::string& out, CHipsSettings&, CHipsResource*, CHipsResource* ip) { DumpResources(out, *ip); }},
        {"Tracing HIPS rules ",
         [](std::string& out, CHipsSettings& s, CHipsResource*, CHipsResource*) { DumpRules(out, s.m_vecRules); }},
    };
    for (const Part& part : parts) {
        if (!zul::IsTraceLevelEnabled(tracer.raw(), zul::trace_level::kDetail)) continue;
        std::string text = "hips_cnv\t";
        text += part.title;
        text += stepNarrow;
        text += "...\n";
        part.dump(text, settings, webRoot, ipRoot);
        TraceLine(tracer.raw(), zul::trace_level::kDetail, text);
    }
}

}  // namespace pex_settings_compatibility::hips
