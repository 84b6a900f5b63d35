// The kind dispatch walked over the real kinds table with a functor family that only names the
// converter it was instantiated on: every (settings type, settings id) pair of every operation
// reaches exactly the converter of its chain, or fails with the exact failure of the pair.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "converters/settings_dispatch_chains.h"
#include "zul/exceptions.h"

namespace {

namespace pex = pex_settings_compatibility;
using pex::SettingsChain;
using pex::SettingsType;

std::vector<std::string> g_ran;

// Answers the converter's name; the arguments are those of the real functors' Call.
template <class Traits>
struct NamingFunctor {
    template <class... Args>
    static std::string Call(Args&&...) {
        g_ran.emplace_back(Traits::kRow.converter);
        return std::string(Traits::kRow.converter);
    }
};

// Which chain serves a type, written out as the product defines it (not derived from the code).
const std::map<std::uint32_t, SettingsChain> kSettingsOperationChains = {
    {0, SettingsChain::Local},     {1, SettingsChain::Policy}, {2, SettingsChain::LocalTask},
    {3, SettingsChain::GroupTask}, {4, SettingsChain::Policy}, {5, SettingsChain::Policy},
    {6, SettingsChain::Console}};
const std::map<std::uint32_t, SettingsChain> kTaskOperationChains = {{2, SettingsChain::LocalTask},
                                                                     {3, SettingsChain::GroupTask}};

const std::vector<std::uint32_t> kTypes = {0, 1, 2, 3, 4, 5, 6, 7, 9, 0xffffffffu};

std::string Hex(std::uint32_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", id);
    return text;
}

// What a pair should give: the converter's name, or the failure's message.
std::string Expected(const std::map<std::uint32_t, SettingsChain>& chains, std::uint32_t type, std::uint32_t id) {
    const auto chain = chains.find(type);
    if (chain == chains.end()) return "Not implemented";
    for (const pex::SettingsKindRow& row : pex::kSettingsKinds) {
        if (row.serid == id && row.InChain(chain->second)) return std::string(row.converter);
    }
    return "Unsupported settings id: 0x" + Hex(id);
}

struct Outcome {
    std::string text;
    std::string file;
    std::int32_t line = -1;
};

template <class Dispatch>
Outcome RunDispatch(Dispatch&& dispatch) {
    g_ran.clear();
    try {
        Outcome outcome{dispatch(), "", -1};
        EXPECT_EQ(g_ran.size(), 1u) << outcome.text;
        return outcome;
    } catch (const zul::RuntimeError& e) {
        EXPECT_TRUE(g_ran.empty()) << "a functor ran before the failure";
        const zul::string16_t& m = e.GetMessage();
        return {std::string(m.data(), m.data() + m.size()), e.GetFile(), e.GetLine()};
    }
}

std::vector<std::uint32_t> EveryIdAndSome() {
    std::vector<std::uint32_t> ids{0, 0xdeadbeefu, 0x4ab9be17u};
    for (const pex::SettingsKindRow& row : pex::kSettingsKinds) ids.push_back(row.serid);
    return ids;
}

void ExpectFailurePlace(const Outcome& outcome) {
    if (outcome.text == "Not implemented") {
        EXPECT_EQ(outcome.file, "");
        EXPECT_EQ(outcome.line, 0);
    } else if (outcome.text.rfind("Unsupported", 0) == 0) {
        EXPECT_EQ(outcome.file, "settings_manager");
        EXPECT_EQ(outcome.line, 291);
    }
}

TEST(SettingsDispatchRouting, EverySettingsOperationPairReachesItsChainsConverterOrFailsExactly) {
    for (std::uint32_t type : kTypes) {
        for (std::uint32_t id : EveryIdAndSome()) {
            const Outcome outcome = RunDispatch([&] {
                return pex::DispatchBySettingsType<NamingFunctor, std::string>(static_cast<SettingsType>(type), id);
            });
            EXPECT_EQ(outcome.text, Expected(kSettingsOperationChains, type, id)) << "type " << type << " id 0x" << Hex(id);
            ExpectFailurePlace(outcome);
        }
    }
}

TEST(SettingsDispatchRouting, EveryTaskOperationPairReachesItsChainsConverterOrFailsExactly) {
    for (std::uint32_t type : kTypes) {
        for (std::uint32_t id : EveryIdAndSome()) {
            const Outcome outcome = RunDispatch([&] {
                return pex::DispatchTaskBySettingsType<NamingFunctor, std::string>(static_cast<SettingsType>(type), id);
            });
            EXPECT_EQ(outcome.text, Expected(kTaskOperationChains, type, id)) << "type " << type << " id 0x" << Hex(id);
            ExpectFailurePlace(outcome);
        }
    }
}

TEST(SettingsDispatchRouting, CasesNamedByTheProduct) {
    const auto settings = [](std::uint32_t type, std::uint32_t id) {
        return RunDispatch([&] { return pex::DispatchBySettingsType<NamingFunctor, std::string>(SettingsType(type), id); }).text;
    };
    const auto task = [](std::uint32_t type, std::uint32_t id) {
        return RunDispatch([&] { return pex::DispatchTaskBySettingsType<NamingFunctor, std::string>(SettingsType(type), id); })
            .text;
    };
    for (std::uint32_t type : {1u, 4u, 5u}) {
        EXPECT_EQ(settings(type, 0x4b741d57), "FileAntivirusSettingsConverter");
        EXPECT_EQ(settings(type, 0x2e90d23d), "FileIntegrityMonitorPolicySettingsConverter");
    }
    EXPECT_EQ(settings(0, 0x4b741d57), "Unsupported settings id: 0x4b741d57");
    // The two converters of one kind: one per chain.
    EXPECT_EQ(settings(2, 0x2e90d23d), "FileIntegrityMonitorSettingsConverter");
    EXPECT_EQ(task(2, 0x2e90d23d), "FileIntegrityMonitorSettingsConverter");
    for (std::uint32_t type : {0u, 3u, 6u}) EXPECT_EQ(settings(type, 0x2e90d23d), "Unsupported settings id: 0x2e90d23d");
    // No leading zero in the failure text; the single digit 0 for the id 0.
    EXPECT_EQ(settings(0, 0x0aea3307), "Unsupported settings id: 0xaea3307");
    for (std::uint32_t type = 0; type <= 6; ++type) EXPECT_EQ(settings(type, 0), "Unsupported settings id: 0x0");
    // A task kind: unsupported on the console, served on both task sources by all operations.
    EXPECT_EQ(settings(6, 0x39a99fee), "Unsupported settings id: 0x39a99fee");
    for (std::uint32_t type : {2u, 3u}) {
        EXPECT_EQ(settings(type, 0x39a99fee), "WipeSettingsConverter");
        EXPECT_EQ(task(type, 0x39a99fee), "WipeSettingsConverter");
    }
    // Settings kinds that no task chain holds.
    EXPECT_EQ(task(2, 0x1d3e35bd), "Unsupported settings id: 0x1d3e35bd");
    EXPECT_EQ(task(2, 0x852d0287), "Unsupported settings id: 0x852d0287");
    for (std::uint32_t type : {0u, 1u, 4u, 5u, 6u, 7u}) EXPECT_EQ(task(type, 0x39a99fee), "Not implemented");
}

}  // namespace
