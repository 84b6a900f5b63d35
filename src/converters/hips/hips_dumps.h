#pragma once
// Trace dumps of the HIPS trees and rules, and the trace of the firewall roots that the
// combined firewall-and-HIPS apply writes before and after its steps.
//
// Resource line:    <indent>(0x<id>)\t0x<flags>+|-\t<name>\n
// Application line: <indent>(0x<id>)\t0x<flags>, <name>, <hash>, L"<native path>", L"<info>"\n
// Rule line:        0x<number:8>+|- {0x<type:8> @ 0x<flags:8>}\tRes (0x<res>) x App (0x<app>) => 0x<access>
//                   [ WITH extra Res (0x<res2>)]\n   (rules sorted by number)
// Children follow their parent, indented by four more blanks; hexadecimal is lowercase and a
// missing text reads "(null)".
#include <string>
#include <string_view>

#include "product/hips/hips_records.h"
#include "zul/host_interfaces.h"

namespace pex_settings_compatibility::hips {

std::string& DumpResources(std::string& out, const CHipsResource& node);
std::string& DumpApplications(std::string& out, const CHipsApplication& node);
std::string& DumpRules(std::string& out, const cVector<CHipsRuleItem>& rules);

// Traces, when the tracer takes level 800, the web-service root (7), the IP-range root (8) and
// the rules under the tag "hips_cnv\t", each with the step text. A missing root is traced as a
// failed check at level 300 and reported once; nothing is dumped then. Never throws for a
// missing root.
void TraceFirewallRoots(zul::IServiceLocator* serviceLocator, CHipsSettings& settings, std::u16string_view step);

}  // namespace pex_settings_compatibility::hips
