/*
 * Takes apart two kinds of text: task ids of the form number@type@profile, and profile names that
 * may carry a group task number behind a marker. A task id is checked for its separators first,
 * then for the characters of its number, and is converted last, so the type of exception tells
 * which stage refused it. The number in an id is hexadecimal and checked strictly, while the one
 * in a profile name is decimal and read leniently.
 */
#include "bridge/task_id_parser.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "host/report_recorder.h"
#include "zul/exceptions.h"
#include "zul/std_exceptions.h"

namespace {

namespace psc = pex_settings_compatibility;

std::string Text(const zul::string8_t& s) { return std::string(s.begin(), s.end()); }

// The number is read as hex in either case, and its original spelling is kept beside the value.
// Length does not matter, only the value: 24 digits pass when the leading ones are zeros. Type and
// profile may be empty, and a third separator ends the profile, with the rest dropped.
TEST(TaskIdParser, GoodIdsGiveTheirParts) {
    struct Case {
        const char* id;
        std::uint32_t settingsId;
        const char* idText;
        const char* taskType;
        const char* profileName;
    };
    for (const Case& c : {
             Case{"4b741d57@oas@File_Monitoring", 0x4b741d57u, "4b741d57", "oas", "File_Monitoring"},
             Case{"4B741D57@@X", 0x4b741d57u, "4B741D57", "", "X"},
             Case{"4b741d57@oas@File_Monitoring@extra", 0x4b741d57u, "4b741d57", "oas", "File_Monitoring"},
             Case{"4b741d57@oas@", 0x4b741d57u, "4b741d57", "oas", ""},
             Case{"000000001@a@b", 1u, "000000001", "a", "b"},
             Case{"0000000000000000ffffffff@a@b", 0xffffffffu, "0000000000000000ffffffff", "a", "b"},
             Case{"0@a@b@@", 0u, "0", "a", "b"},
         }) {
        SCOPED_TRACE(c.id);
        const psc::task_id_parser parsed{zul::string8_t(c.id)};
        EXPECT_EQ(parsed.settingsId, c.settingsId);
        EXPECT_EQ(Text(parsed.settingsIdText), c.idText);
        EXPECT_EQ(Text(parsed.taskType), c.taskType);
        EXPECT_EQ(Text(parsed.profileName), c.profileName);
    }
}

TEST(TaskIdParser, BadSyntaxFailsAtItsLineAfterOneReportPerPlace) {
    host::ReportRecorder reports;
    struct Case {
        const char* id;
        std::int32_t line;
    };
    for (const Case& c : {Case{"4b741d57@oas", 42}, Case{"", 42}, Case{"4b741d57", 42}, Case{"@", 42},
                          Case{"0x4b741d57@oas@X", 46}, Case{"+1@oas@X", 46}, Case{"-1@oas@X", 46},
                          Case{" 1@oas@X", 46}, Case{"1 @oas@X", 46}, Case{"12g@oas@X", 46}}) {
        SCOPED_TRACE(c.id);
        try {
            psc::task_id_parser parsed{zul::string8_t(c.id)};
            ADD_FAILURE() << "accepted";
        } catch (const zul::CheckFailedException& e) {
            EXPECT_EQ(e.GetLine(), c.line);
            EXPECT_STREQ(e.GetFile(), "include/components/compatibility_layer/task_id_parser");
        }
    }
    // One report for each of the two places, whatever the number of failures there.
    EXPECT_EQ(reports.Count(), 2u);
}

// An empty number holds no wrong character, so it passes the digit check and fails only in the
// conversion.
TEST(TaskIdParser, NumericFailuresCarryTheConversionTexts) {
    try {
        psc::task_id_parser parsed{zul::string8_t("@oas@X")};
        ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "invalid stoul argument");
    }
    // 100000000 in hex is 2^32, one more than 32 bits can hold. The second id exceeds 64 bits too,
    // and the third shows that leading zeros do not hide an excessive value.
    for (const char* id : {"100000000@a@b", "ffffffffffffffffff@a@b", "0000100000000@a@b"}) {
        SCOPED_TRACE(id);
        try {
            psc::task_id_parser parsed{zul::string8_t(id)};
            ADD_FAILURE() << "accepted";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "stoul argument out of range");
        }
    }
}

// The marker is "$ak" plus one character of whatever kind, so "$ak_" and "$akX" both work. Blanks
// and a plus sign before the number are skipped, and text after the digits is ignored: "12abc"
// gives 12. Zero means no group task, so "Updater$ak_0" loses its suffix yet does not count as a
// group name. An incomplete marker, as in "Up$a", stays part of the name.
TEST(GroupTaskProfileName, SplitsAtTheFirstMarker) {
    struct Case {
        const char* name;
        const char* base;
        std::uint32_t id;
    };
    for (const Case& c :
         {Case{"Updater$ak_1234", "Updater", 1234}, Case{"Updater", "Updater", 0}, Case{"Updater$ak_0", "Updater", 0},
          Case{"", "", 0}, Case{"$ak_5", "", 5}, Case{"U$ak_12abc", "U", 12}, Case{"U$ak_  +7", "U", 7},
          Case{"U$akX4294967295", "U", 0xffffffffu},
          // A negative number wraps as the 32-bit conversion wraps it.
          Case{"U$ak_-5", "U", 0xfffffffbu}, Case{"Up$a", "Up$a", 0}}) {
        SCOPED_TRACE(c.name);
        const psc::GroupTaskProfileName split = psc::SplitGroupTaskProfileName(zul::string8_t(c.name));
        EXPECT_EQ(Text(split.baseName), c.base);
        EXPECT_EQ(split.groupTaskId, c.id);
        EXPECT_EQ(psc::IsGroupTaskProfileName(split), c.id != 0);
    }
}

// In "Task$ak" the marker starts at 4, so the number would start at 8, beyond the size of 7, and
// taking that part throws. "Task$akX" has size 8, which leaves an empty number and fails in the
// conversion instead.
TEST(GroupTaskProfileName, NamesWithoutANumberFail) {
    try {
        psc::SplitGroupTaskProfileName(zul::string8_t("Task$ak"));
        ADD_FAILURE() << "accepted";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "zul::basic_string_t::append()");
    }
    // The first marker decides: in "A$akB$ak_7" the B is skipped and "$ak_7" remains, which is no
    // number.
    for (const char* name : {"Task$akX", "A$akB$ak_7", "T$ak_ ", "T$ak_-", "T$ak_x1"}) {
        SCOPED_TRACE(name);
        try {
            psc::SplitGroupTaskProfileName(zul::string8_t(name));
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "invalid stoul argument");
        }
    }
    // 4294967296 is 2^32 and does not fit. A minus sign does not help, because the size is judged
    // before the wrap that turns -5 into 0xfffffffb.
    for (const char* name : {"T$ak_4294967296", "T$ak_-4294967296", "T$ak_99999999999999999999"}) {
        SCOPED_TRACE(name);
        try {
            psc::SplitGroupTaskProfileName(zul::string8_t(name));
            ADD_FAILURE() << "accepted";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "stoul argument out of range");
        }
    }
}

}  // namespace
