// The test server's reading and evaluation of the filter language that searches carry.

#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace VYR::test::keyserver {

struct Attribute {
    std::string name;
    std::string value;
};

/// What a filter can ask of a stored object: the values of a field keyword, and its attributes.
class Searchable {
public:
    virtual ~Searchable() = default;

    /// The values of a keyword ("NAME", "EMAIL", ...) in the language's own forms; none when
    /// the object has no such field, so that no test of it holds.
    virtual std::vector<std::string> values(std::string_view keyword) const = 0;

    std::vector<Attribute> attributes;
};

/// A parsed filter. A test holds when any of the field's values passes it: EQ, LT, LE, GT and GE
/// compare digit strings as numbers and all else byte for byte (times in their fixed form sort
/// as text), CI is equality and SI containment without ASCII case, SS is containment, and RE a
/// POSIX extended expression found in the value. The empty text matches everything.
class Filter {
public:
    /// Throws `xml::Fault` with kKeyServerFault_BadRequest for a malformed text, an unknown
    /// operator or keyword, or an expression that does not compile.
    explicit Filter(std::string_view text);
    ~Filter();
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    bool matches(const Searchable& object) const;

    struct Node;

private:
    std::unique_ptr<Node> root_;
};

} // namespace VYR::test::keyserver
