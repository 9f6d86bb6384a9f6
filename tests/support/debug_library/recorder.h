// What the tests' debug library records. A test hands a Recording to VYRDBG_Init.

#pragma once

#include <vyr/mail/debug.h>

#include <map>
#include <string>
#include <vector>

namespace VYR::test {

struct RecordedNode {
    std::string name;
    VYRDBG_Node parent = 0;
    /// Named values as text; the node's own text or bytes stand under the empty name.
    std::map<std::string, std::string> values;
    bool closed = false;
};

struct Recording {
    /// What bVYRDBG_Init answers.
    int32_t initResult = 0;
    int cleanups = 0;
    /// Indexed by handle; the first stands for "no node" and the second is the root.
    std::vector<RecordedNode> nodes{{}, {.name = "root"}};
    std::vector<VYRDBG_Node> openScopes{1};

    std::vector<RecordedNode> named(const std::string& name) const
    {
        std::vector<RecordedNode> found;
        for (const auto& node : nodes) {
            if (node.name == name)
                found.push_back(node);
        }
        return found;
    }
};

} // namespace VYR::test
