#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace velloran::testing {

// Names each row of a parameter table after its name field, so a failure says which case broke.
struct ParamName {
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
        return row.param.name;
    }
};

// Lets a row type print as its name (in ctest's test names, too) instead of its raw bytes:
//   struct Row { const char* name; ... };  VELLORAN_PRINT_ROW_AS_NAME(Row)
#define VELLORAN_PRINT_ROW_AS_NAME(Row)                                       \
    [[maybe_unused]] inline void PrintTo(const Row& row, std::ostream* out) { \
        *out << row.name;                                                     \
    }

}  // namespace velloran::testing
