// The tool's status texts come from the header's one table: every status
// has its name and meaning, and no two share a value or a name.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "RYDisplay.h"
#include "StatusText.h"

namespace {

struct Status {
    int32_t value;
    const char *name;
    const char *meaning;
};

#define RY_STATUS_ROW(name, value, meaning) {value, #name, meaning},
const Status kTable[] = {RY_STATUS_TABLE(RY_STATUS_ROW)};
#undef RY_STATUS_ROW

TEST(StatusText, EveryStatusOfTheHeaderHasItsNameAndMeaning) {
    std::set<int32_t> values;
    std::set<std::string> names;
    int failures = 0;
    for (const Status &status : kTable) {
        SCOPED_TRACE(status.name);
        EXPECT_TRUE(values.insert(status.value).second) << "value given twice";
        EXPECT_TRUE(names.insert(status.name).second) << "name given twice";
        EXPECT_GT(std::string(status.meaning).size(), 5u);
        failures += status.value < 0 ? 1 : 0;
        EXPECT_EQ(StatusText(status.value), std::string(status.name) + " (" +
                                                std::to_string(status.value) +
                                                "): " + status.meaning);
    }
    // RY_OK and the failures -1 to -54 the engine answers (-12 retired).
    EXPECT_GE(failures, 40);
    EXPECT_EQ(StatusText(-12), "status -12");
    EXPECT_EQ(StatusText(RY_E_IO), "RY_E_IO (-10): a path that cannot be opened, written or read");
}

}  // namespace
