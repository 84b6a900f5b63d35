#pragma once
// The newer framework's form of a task's schedule (structure 0x6444D279), embedded in the
// task manager's schedule wrapper record. Its members are the framework's own types; its copy
// copies each member with that member's copy.
#include <cstddef>
#include <cstdint>

#include "bridge/tessel/framework_types.h"

namespace tessel {

struct ZulTaskSchedule {
    static constexpr std::uint32_t kZulSerId = 0x6444d279u;

    std::uint32_t m_kind = 1;
    std::uint32_t m_pad4;
    zul::anyptr_t m_any8;
    zul::anyptr_t m_any32;
    zul::anyptr_t m_any56;
    std::uint32_t m_value80 = 3;
    std::uint32_t m_value84 = 2;
    std::uint32_t m_value88 = 2;
    std::uint32_t m_pad92;
    zul::string16_t m_text96;
    zul::string16_t m_text144;
    zul::blob_t m_data192;

    // Back to the defaults above.
    void Reset() { *this = ZulTaskSchedule(); }
};

static_assert(offsetof(ZulTaskSchedule, m_kind) == 0);
static_assert(offsetof(ZulTaskSchedule, m_any8) == 8);
static_assert(offsetof(ZulTaskSchedule, m_any32) == 32);
static_assert(offsetof(ZulTaskSchedule, m_any56) == 56);
static_assert(offsetof(ZulTaskSchedule, m_value80) == 80);
static_assert(offsetof(ZulTaskSchedule, m_value84) == 84);
static_assert(offsetof(ZulTaskSchedule, m_value88) == 88);
static_assert(offsetof(ZulTaskSchedule, m_text96) == 96);
static_assert(offsetof(ZulTaskSchedule, m_text144) == 144);
static_assert(offsetof(ZulTaskSchedule, m_data192) == 192);
static_assert(sizeof(ZulTaskSchedule) == 224);

}  // namespace tessel
