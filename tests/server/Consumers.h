// The consumers that the test server keeps.

#pragma once

#include "tests/server/Filter.h"
#include "tests/server/Xml.h"

#include <string>
#include <vector>

namespace VYR::test::keyserver {

struct StoredConsumer : Searchable {
    std::string uuid;
    std::string name;
    std::string authMakUuid;
    std::string type; ///< the type's word, or its number when it has none
    std::vector<std::string> usernames;
    std::vector<std::string> emails;
    std::string authenticationKey; ///< armored public key, or empty

    std::vector<std::string> values(std::string_view keyword) const override;
    /// The children of a `qel:Consumer` record.
    void write(xml::Writer& record) const;
};

/// The attributes of a record, and the children that write them.
std::vector<Attribute> readAttributes(const xml::Element& record);
void writeAttributes(xml::Writer& record, const std::vector<Attribute>& attributes);

} // namespace VYR::test::keyserver
