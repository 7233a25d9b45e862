#pragma once

#include <gtest/gtest.h>

#include <string>

namespace velloran::testing {

// Names each row of a parameter table after its name field, so a failure says which case broke.
struct ParamName {
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
        return row.param.name;
    }
};

}  // namespace velloran::testing
