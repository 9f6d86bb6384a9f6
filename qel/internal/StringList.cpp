// Removing texts from a list.

#include "qel/internal/StringList.h"

#include <algorithm>

namespace VYR::qel::internal {

void StringList::removeString(const std::string& text)
{
    std::erase(strings_, text);
}

} // namespace VYR::qel::internal
