/*
 * Stores scheduled tasks and per-profile IOC data as JSON sections, and drops both when a profile
 * is deleted. Reading parses a whole section into a local map and moves it into m_read at the end,
 * so a bad entry leaves m_read empty; writing takes its data straight from the live services. The
 * helpers between come in pairs, one for each direction: hex and bytes, UTF-8 and UTF-16, JSON and
 * condition structures. Both directions must agree on keys, kind names and limits, because reading
 * refuses missing and unknown keys. Failures are thrown as StoreError with the path of the entry
 * at fault.
 */
#include "tools/compat_host/scheduler_store_section.h"

#include <json/value.h>

#include <cstdio>
#include <utility>

#include "host/tessel/tessel_text.h"

namespace compat_host {

namespace pc = pex_settings_compatibility;
namespace cs = pex_settings_compatibility::condition_serid;
using host::profile_store::StoreError;

// Hands out the manager's own scheduler, so changes made through the interface are what the store
// section later writes.
tERROR SchedulingTaskManager::GetSchedulerAccess(void** out) {
    if (!out) return 0x80000046u;
    // The reference is taken on the caller's behalf, who has to release it.
    m_scheduler.AddRef();
    *out = static_cast<pc::ISchedulerAccess*>(&m_scheduler);
    return 0;
}

// The inner manager deletes first, and the task is forgotten only if that succeeded. After a
// failure the profile still exists and must keep its schedule. The caller gets the inner result
// unchanged.
tERROR SchedulingTaskManager::DeleteProfile(const char* name, std::uint32_t flags) {
    const tERROR rc = Inner().DeleteProfile(name, flags);
    if (tessel::Succeeded(rc)) ForgetTask(name);
    return rc;
}

// Needs the same cleanup as DeleteProfile: without it, a task deleted through this call would stay
// in the services and be written to the store again.
tERROR SchedulingTaskManager::DeleteProfile2(const char* name, std::uint32_t flags) {
    const tERROR rc = Inner().DeleteProfile2(name, flags);
    if (tessel::Succeeded(rc)) ForgetTask(name);
    return rc;
}

// Both services key a task by the name the module gives it, as the deletion does.
void SchedulingTaskManager::ForgetTask(const char* name) {
    // Without a name there is no key to look up, so both services stay as they are.
    if (!name || !*name) return;
    // Edits a copy of the tasks and hands it back whole, and only if something was erased, so a
    // profile without a task causes no replacement.
    std::map<std::string, pc::ZulScheduleSettings> tasks = m_scheduler.Tasks();
    if (tasks.erase(name)) m_scheduler.Replace(std::move(tasks));
    // This map has UTF-16 keys, so the name is converted first. The step does not depend on the
    // one above: a profile may have data here without having a task, or the other way round.
    std::map<std::u16string, std::vector<std::uint8_t>> data = m_ioc.All();
    if (data.erase(host::tessel_text::Utf8ToUtf16(name))) m_ioc.Replace(std::move(data));
}

namespace {

// Pairs the kind name used in the store with the serid of the structure.
struct ConditionKind {
    const char* name;
    std::uint32_t serid;
};
// Searched by name when reading and by serid when writing. The names are part of the stored form
// and compared with case, so renaming one makes existing stores unreadable. A condition type
// without a row can be neither read nor written.
constexpr ConditionKind kKinds[] = {
    {"AllOf", cs::AllOfCondition},       {"Periodic", cs::PeriodicCondition},   {"Once", cs::OnceCondition},
    {"Daily", cs::DailyCondition},       {"Weekly", cs::WeeklyCondition},       {"Monthly", cs::MonthlyCondition},
    {"StartedUp", cs::StartedUpCondition}, {"Internet", cs::InternetCondition}, {"ExtFlag", cs::ExtFlagCondition},
    {"Trailing", cs::TrailingCondition},
};

// Writes two lower-case digits for a byte, the high half first: 0x4f gives 4 and 15, hence "4f".
// With size 0 the data pointer is not touched and the text is empty.
std::string Hex(const std::uint8_t* data, std::size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 15];
    }
    return text;
}

// The reverse of Hex, which also takes upper-case digits. An empty string gives no bytes.
std::vector<std::uint8_t> FromHex(const Json::Value& value, const std::string& where) {
    if (!value.isString()) throw StoreError(where + ": expected hex text");
    const std::string text = value.asString();
    // The loop below takes digits in pairs and relies on this: with an odd length its last step
    // would reach past the final digit.
    if (text.size() % 2) throw StoreError(where + ": expected an even number of hex digits");
    auto digit = [&](char c) -> std::uint8_t {
        if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
        if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
        if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
        throw StoreError(where + ": expected hex text");
    };
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    // For "4f" this computes 4 << 4 | 15, which is 0x4f again.
    for (std::size_t i = 0; i < text.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(digit(text[i]) << 4 | digit(text[i + 1])));
    return bytes;
}

// Converts text for storing and refuses what Utf16 would not take back: half a surrogate pair, or
// a zero character. An exception here is better than a store that cannot be loaded again.
std::string Utf8(const zul::string16_t& text, const std::string& where) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t c = text.data()[i];
        // A high half followed by a low half forms one character. For d83d de00 the sum is 0x10000
        // + (0x3d << 10) + 0x200 = 0x1f600. The increment inside the expression uses up the second
        // unit, so the loop does not meet it again.
        if (c >= 0xd800 && c < 0xdc00 && i + 1 < text.size() && text.data()[i + 1] >= 0xdc00 &&
            text.data()[i + 1] < 0xe000) {
            c = 0x10000 + ((c - 0xd800) << 10) + (text.data()[++i] - 0xdc00);
        } else if (c >= 0xd800 && c < 0xe000) {
            // Reached by a low half on its own and by a high half with no low half after it, also
            // at the end of the text.
            throw StoreError(where + ": a text with an unpaired surrogate cannot be stored");
        }
        if (c == 0) throw StoreError(where + ": a text with a zero character cannot be stored");
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xc0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            // Three bytes carry 4, 6 and 6 bits: 0x20ac gives e2, 82 and ac.
            out += static_cast<char>(0xe0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3f));
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3f));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3f));
            out += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return out;
}

// A strict UTF-8 decoder: each malformed sequence is an error and none is replaced or skipped, so
// a text that loads is the text that was stored.
std::u16string Utf16(const Json::Value& value, const std::string& where) {
    if (!value.isString()) throw StoreError(where + ": expected a string");
    const std::string text = value.asString();
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The high bits of the first byte tell the length: 0xe2 >> 4 is 14, so three bytes. A
        // continuation byte or a value from 0xf8 up gives 0, which the next line refuses together
        // with a sequence cut off by the end of the text.
        const std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > text.size()) throw StoreError(where + ": not UTF-8 text");
        // The mask drops the length bits of the first byte: for n = 3 it is 0x7f >> 3 = 0x0f, so
        // 0xe2 leaves 2.
        std::uint32_t c = n == 1 ? b : b & (0x7f >> n);
        for (std::size_t k = 1; k < n; ++k) {
            const auto t = static_cast<unsigned char>(text[i + k]);
            if ((t & 0xc0) != 0x80) throw StoreError(where + ": not UTF-8 text");
            c = c << 6 | (t & 0x3f);
        }
        // The smallest character allowed for each length, indexed by n. It refuses forms longer
        // than needed: c1 81 decodes to 0x41, which is below 0x80 and belongs in a single byte.
        static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < kLeast[n] || c > 0x10ffff || (c >= 0xd800 && c < 0xe000)) throw StoreError(where + ": not UTF-8 text");
        if (c == 0) throw StoreError(where + ": a text with a zero character cannot be stored");
        // Splits a character beyond 16 bits into two units: 0x1f600 less 0x10000 is 0xf600, whose
        // upper bits give d83d and whose lower ten give de00.
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xd800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xdc00 + ((c - 0x10000) & 0x3ff));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += n;
    }
    return out;
}

// Every key of keys, and no other.
void Expect(const Json::Value& value, std::initializer_list<const char*> keys, const std::string& where) {
    // Must come first, since the lookups by name below need an object.
    if (!value.isObject()) throw StoreError(where + ": expected an object");
    for (const char* key : keys)
        if (!value.isMember(key)) throw StoreError(where + "." + key + ": missing");
    // All the wanted keys are present by now and JSON keys are unique, so equal counts prove there
    // is no extra one. The names are walked just to tell which entry is unknown. This relies on
    // keys holding no duplicates.
    if (value.size() != keys.size()) {
        for (const std::string& name : value.getMemberNames()) {
            bool known = false;
            for (const char* key : keys) known = known || name == key;
            if (!known) throw StoreError(where + "." + name + ": unknown entry");
        }
    }
}

// Refuses negative numbers, fractions, texts and values above 4294967295, so nothing is cut down
// on the way into a 32-bit field. A missing key reads as null and is refused too, though callers
// check the keys beforehand to get a clearer message. The value must be an object.
std::uint32_t U32(const Json::Value& value, const char* key, const std::string& where) {
    if (!value[key].isUInt()) throw StoreError(where + "." + key + ": expected a whole number");
    return value[key].asUInt();
}
// The same rule for fields of 64 bits, here start and datetime.
std::uint64_t U64(const Json::Value& value, const char* key, const std::string& where) {
    if (!value[key].isUInt64()) throw StoreError(where + "." + key + ": expected a whole number");
    return value[key].asUInt64();
}

// Converts conditions both ways. Reading needs the provider for the descriptor and the allocator
// for the structure; writing needs neither, so ToJson is static and Write can call it without an
// instance.
class Conditions {
public:
    Conditions(zul::IMetaInfoProvider& provider, zul::IAllocator& allocator)
        : m_provider(provider), m_allocator(allocator) {}

    // Returns a filled pointer or throws, so callers cast get() without testing for null. The
    // serid passed in decides which type that cast may name.
    zul::anydescrptr_t Make(std::uint32_t serid, const std::string& where) const {
        const zul::StructDescriptor* descriptor = nullptr;
        if (m_provider.FindDescriptor(serid, &descriptor) != zul::sOk || !descriptor)
            throw StoreError(where + ": this host does not describe the condition");
        zul::anydescrptr_t condition;
        condition.create(descriptor, &m_allocator);
        if (condition.empty()) throw StoreError(where + ": out of memory");
        return condition;
    }

    // Builds a condition from its JSON form, calling itself for the members of an AllOf. JSON null
    // stands for no condition and gives an empty pointer, the form ToJson writes for one.
    zul::anydescrptr_t Condition(const Json::Value& value, const std::string& where, int depth = 0) const {
        if (value.isNull()) return {};
        // Bounds the recursion on input from a file. The outermost condition has depth 0, so nine
        // levels are accepted and a tenth is refused.
        if (depth > 8) throw StoreError(where + ": conditions nested too deep");
        if (!value.isObject() || !value["kind"].isString()) throw StoreError(where + ".kind: expected a condition kind");
        const std::string kind = value["kind"].asString();
        // Zero means that no name matched.
        std::uint32_t serid = 0;
        for (const ConditionKind& k : kKinds)
            if (kind == k.name) serid = k.serid;
        if (!serid) throw StoreError(where + ".kind: unknown condition kind \"" + kind + "\"");
        // Handled before the others because this structure holds a list and is not accessed as a
        // TimeCondition. The cast further down must not be reached with it.
        if (serid == cs::AllOfCondition) {
            Expect(value, {"kind", "conditions"}, where);
            if (!value["conditions"].isArray()) throw StoreError(where + ".conditions: expected an array");
            zul::anydescrptr_t all = Make(serid, where);
            auto& list = static_cast<pc::AllOfCondition*>(all.get())->conditions;
            for (Json::ArrayIndex i = 0; i < value["conditions"].size(); ++i) {
                const std::string path = where + ".conditions[" + std::to_string(i) + "]";
                zul::anydescrptr_t element = Condition(value["conditions"][i], path, depth + 1);
                // Null is fine for a task's condition as a whole but not inside a list, where each
                // place must hold a real condition.
                if (element.empty()) throw StoreError(path + ": expected a condition");
                list.push_back(std::move(element));
            }
            return all;
        }
        zul::anydescrptr_t condition = Make(serid, where);
        // From here on the kinds are all treated as starting with the TimeCondition fields, so one
        // pointer serves to fill the shared part.
        auto* time = static_cast<pc::TimeCondition*>(condition.get());
        // Checks the shared keys together with the kind's own, then fills the shared fields. Each
        // case calls it before reading its own values, so an absent key is reported as missing
        // instead of as a wrong number.
        auto base = [&](std::initializer_list<const char*> own) {
            std::vector<const char*> keys{"kind", "flags", "windowStart", "windowEnd"};
            keys.insert(keys.end(), own.begin(), own.end());
            if (!value.isObject()) throw StoreError(where + ": expected an object");
            for (const char* key : keys)
                if (!value.isMember(key)) throw StoreError(where + "." + key + ": missing");
            // Every key was found above and the lists repeat none, so a different count can only
            // mean extra entries.
            if (value.size() != keys.size()) throw StoreError(where + ": unknown entry beside the condition's own");
            time->flags = U32(value, "flags", where);
            time->windowStart = U32(value, "windowStart", where);
            time->windowEnd = U32(value, "windowEnd", where);
        };
        switch (serid) {
            case cs::PeriodicCondition: {
                base({"start", "periodInSeconds"});
                auto* c = static_cast<pc::PeriodicCondition*>(condition.get());
                c->start = U64(value, "start", where);
                c->periodInSeconds = U32(value, "periodInSeconds", where);
                break;
            }
            case cs::OnceCondition: {
                base({"repeatInterval", "datetime"});
                auto* c = static_cast<pc::OnceCondition*>(condition.get());
                c->repeatInterval = U32(value, "repeatInterval", where);
                c->datetime = U64(value, "datetime", where);
                break;
            }
            case cs::DailyCondition:
            // One cast serves both kinds, which holds only as long as the two layouts stay the
            // same. A field added to one of them needs a case of its own, here and in ToJson.
            case cs::MonthlyCondition: {
                base({"days", "timeOfDay"});
                // Daily and monthly conditions share their layout after the time condition.
                auto* c = static_cast<pc::DailyCondition*>(condition.get());
                c->days = U32(value, "days", where);
                c->timeOfDay = U32(value, "timeOfDay", where);
                break;
            }
            case cs::WeeklyCondition: {
                base({"weekDays", "timeOfDay"});
                auto* c = static_cast<pc::WeeklyCondition*>(condition.get());
                const std::uint32_t days = U32(value, "weekDays", where);
                // The field is one byte wide. Without this test the cast would keep just the low
                // eight bits, and 256 would silently become 0.
                if (days > 0xff) throw StoreError(where + ".weekDays: expected a number below 256");
                c->weekDays = static_cast<std::uint8_t>(days);
                c->timeOfDay = U32(value, "timeOfDay", where);
                break;
            }
            // StartedUp, Internet, ExtFlag and Trailing end up here, with nothing read beyond the
            // shared fields. A new kind with fields of its own needs a case both here and in
            // ToJson, or its keys are refused as unknown.
            default:
                base({});
        }
        return condition;
    }

    // The reverse of Condition, with the same keys. The serid of the structure picks the kind, and
    // with it the type that the casts below may use.
    static Json::Value ToJson(const zul::anydescrptr_t& condition, const std::string& where) {
        if (condition.empty()) return Json::Value();
        const std::uint32_t serid = condition.GetSerId();
        const char* kind = nullptr;
        for (const ConditionKind& k : kKinds)
            if (serid == k.serid) kind = k.name;
        // A type without a name stops the write, so a condition is not silently lost from the
        // store.
        if (!kind) {
            char text[16];
            std::snprintf(text, sizeof text, "0x%08x", serid);
            throw StoreError(where + ": a condition of type " + text + " cannot be stored");
        }
        Json::Value value(Json::objectValue);
        value["kind"] = kind;
        if (serid == cs::AllOfCondition) {
            Json::Value list(Json::arrayValue);
            const auto& conditions = static_cast<const pc::AllOfCondition*>(condition.get())->conditions;
            for (std::size_t i = 0; i < conditions.size(); ++i)
                list.append(ToJson(conditions[i], where + ".conditions[" + std::to_string(i) + "]"));
            value["conditions"] = list;
            return value;
        }
        const auto* time = static_cast<const pc::TimeCondition*>(condition.get());
        value["flags"] = time->flags;
        value["windowStart"] = time->windowStart;
        value["windowEnd"] = time->windowEnd;
        switch (serid) {
            case cs::PeriodicCondition: {
                const auto* c = static_cast<const pc::PeriodicCondition*>(condition.get());
                // Names JsonCpp's own 64-bit type, because the standard one can be a different
                // type of the same width, which would leave the choice of constructor ambiguous.
                value["start"] = Json::UInt64{c->start};
                value["periodInSeconds"] = c->periodInSeconds;
                break;
            }
            case cs::OnceCondition: {
                const auto* c = static_cast<const pc::OnceCondition*>(condition.get());
                value["repeatInterval"] = c->repeatInterval;
                value["datetime"] = Json::UInt64{c->datetime};
                break;
            }
            case cs::DailyCondition:
            case cs::MonthlyCondition: {
                const auto* c = static_cast<const pc::DailyCondition*>(condition.get());
                value["days"] = c->days;
                value["timeOfDay"] = c->timeOfDay;
                break;
            }
            case cs::WeeklyCondition: {
                const auto* c = static_cast<const pc::WeeklyCondition*>(condition.get());
                value["weekDays"] = c->weekDays;
                value["timeOfDay"] = c->timeOfDay;
                break;
            }
            // The remaining kinds were written in full by the shared fields above.
            default:
                break;
        }
        return value;
    }

private:
    zul::IMetaInfoProvider& m_provider;
    // Its address is passed along for each condition made, so the allocator has to outlive the
    // conditions and not just this object.
    zul::IAllocator& m_allocator;
};

}  // namespace

// Parses the section without touching the scheduler; the result waits in m_read.
void SchedulerStoreSection::Read(const Json::Value& value, const std::string& where) {
    // Cleared before the first check, so a failed read cannot leave the tasks of an earlier one
    // behind.
    m_read.clear();
    if (!value.isObject()) throw StoreError(where + ": expected an object");
    std::map<std::string, pc::ZulScheduleSettings> tasks;
    const Conditions conditions(m_provider, m_allocator);
    for (const std::string& name : value.getMemberNames()) {
        const std::string path = where + "." + name;
        // ForgetTask passes over an empty name, so a task kept under one could not be dropped with
        // a profile.
        if (name.empty()) throw StoreError(path + ": a scheduled task needs a name");
        const Json::Value& task = value[name];
        // These are exactly the keys that Write puts out. A key added on one side alone makes the
        // section unreadable, and one added on both sides makes existing stores fail as missing
        // it.
        Expect(task,
               {"flags", "condition", "spareCondition", "limit", "value80", "value84", "value88", "text96", "text144",
                "userData"},
               path);
        pc::ZulScheduleSettings settings;
        settings.flags = U32(task, "flags", path);
        settings.condition = conditions.Condition(task["condition"], path + ".condition");
        settings.spareCondition = conditions.Condition(task["spareCondition"], path + ".spareCondition");
        // Null means the task has no limit, and settings.limit then stays empty. Otherwise the
        // object has to be complete, like the task itself.
        if (!task["limit"].isNull()) {
            const std::string at = path + ".limit";
            Expect(task["limit"], {"head", "timeout", "timeoutAgain"}, at);
            settings.limit = conditions.Make(cs::WorkingTimeoutLimit, at);
            auto* limit = static_cast<pc::WorkingTimeoutLimit*>(settings.limit.get());
            limit->head = U32(task["limit"], "head", at);
            limit->timeout = U32(task["limit"], "timeout", at);
            limit->timeoutAgain = U32(task["limit"], "timeoutAgain", at);
        }
        settings.value80 = U32(task, "value80", path);
        settings.value84 = U32(task, "value84", path);
        settings.value88 = U32(task, "value88", path);
        const std::u16string text96 = Utf16(task["text96"], path + ".text96");
        const std::u16string text144 = Utf16(task["text144"], path + ".text144");
        settings.text96 = zul::string16_t(text96.data(), text96.data() + text96.size());
        settings.text144 = zul::string16_t(text144.data(), text144.data() + text144.size());
        for (const std::uint8_t byte : FromHex(task["userData"], path + ".userData")) settings.userData.push_back(byte);
        tasks.emplace(name, std::move(settings));
    }
    // Reached only when every task was read, so m_read holds the whole section or nothing.
    m_read = std::move(tasks);
}

// Writes the scheduler's tasks as they are now, not what Read left in m_read. With no tasks the
// result is an empty object, which Read accepts. One value that cannot be stored fails the section
// as a whole.
Json::Value SchedulerStoreSection::Write(const std::string& where) const {
    Json::Value value(Json::objectValue);
    for (const auto& [name, settings] : m_scheduler.Tasks()) {
        const std::string path = where + "." + name;
        Json::Value task(Json::objectValue);
        task["flags"] = settings.flags;
        task["condition"] = Conditions::ToJson(settings.condition, path + ".condition");
        task["spareCondition"] = Conditions::ToJson(settings.spareCondition, path + ".spareCondition");
        if (settings.limit.empty()) {
            // The key is written even without a limit, because Read insists on its presence.
            task["limit"] = Json::Value();
        } else {
            // Tested before the cast below, which would otherwise read the fields of an unrelated
            // structure.
            if (settings.limit.GetSerId() != cs::WorkingTimeoutLimit)
                throw StoreError(path + ".limit: a limit of another type cannot be stored");
            const auto* limit = static_cast<const pc::WorkingTimeoutLimit*>(settings.limit.get());
            Json::Value l(Json::objectValue);
            l["head"] = limit->head;
            l["timeout"] = limit->timeout;
            l["timeoutAgain"] = limit->timeoutAgain;
            task["limit"] = l;
        }
        task["value80"] = settings.value80;
        task["value84"] = settings.value84;
        task["value88"] = settings.value88;
        task["text96"] = Utf8(settings.text96, path + ".text96");
        task["text144"] = Utf8(settings.text144, path + ".text144");
        task["userData"] = Hex(settings.userData.data(), settings.userData.size());
        value[name] = task;
    }
    return value;
}

// Follows the same pattern as the scheduler's Read: clear, build aside, move at the end. Here a
// profile name maps directly to hex text.
void IocDataStoreSection::Read(const Json::Value& value, const std::string& where) {
    m_read.clear();
    if (!value.isObject()) throw StoreError(where + ": expected an object");
    std::map<std::u16string, std::vector<std::uint8_t>> data;
    for (const std::string& name : value.getMemberNames()) {
        const std::string path = where + "." + name;
        std::u16string key;
        for (const char c : name) {
            // Where char is signed, bytes from 0x80 up are negative and the first test catches
            // them; where it is unsigned, the second does. What remains is ASCII, so widening each
            // character on the next line already gives correct UTF-16.
            if (c <= 0 || static_cast<unsigned char>(c) >= 0x80) throw StoreError(path + ": a profile name must be ASCII");
            key += static_cast<char16_t>(c);
        }
        if (key.empty()) throw StoreError(path + ": a profile name must not be empty");
        data.emplace(std::move(key), FromHex(value[name], path));
    }
    m_read = std::move(data);
}

// Writes the data the service holds now, under the profile names narrowed to plain characters.
Json::Value IocDataStoreSection::Write(const std::string& where) const {
    Json::Value value(Json::objectValue);
    for (const auto& [name, bytes] : m_service.All()) {
        std::string key;
        for (const char16_t c : name) {
            // The same range that Read accepts, so the narrowing below loses nothing and two
            // different names cannot fall together under one key.
            if (c == 0 || c >= 0x80) throw StoreError(where + ": the IOC data of a profile whose name is not ASCII cannot be stored");
            key += static_cast<char>(c);
        }
        value[key] = Hex(bytes.data(), bytes.size());
    }
    return value;
}

}  // namespace compat_host
