// The handle behind VYROptionList: one made option, or a reusable list.

#pragma once

#include "sdk/options/option.h"

struct VYROptionList {
    enum class Kind { Made, Reusable, Last, Null };

    Kind kind = Kind::Made;
    std::vector<VYR::sdk::Option> options;
};
