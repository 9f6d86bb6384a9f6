// A small reader for the JSON that RNP describes keys and packets with.

#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace VYR::sdk::rnp {

/// One JSON value; members and elements of a missing value read as missing values.
class Json {
public:
    enum class Type { Missing, Null, Boolean, Number, String, Array, Object };

    Json() = default;
    Json(const Json&) = default;
    Json(Json&&) noexcept = default;
    Json& operator=(const Json&) = default;
    Json& operator=(Json&&) noexcept = default;
    /// A key's description holds its secret numbers as strings: they are wiped when freed.
    ~Json();

    /// Parses a text; throws Failure(kVYRError_CorruptData) when it is not JSON.
    static Json parse(std::string_view text);
    /// An object of text members, the texts moved in.
    static Json objectOfTexts(std::vector<std::pair<std::string, std::string>>&& members);

    Type type() const { return type_; }
    bool exists() const { return type_ != Type::Missing; }
    const Json& operator[](std::string_view name) const;
    const Json& operator[](size_t index) const;
    size_t size() const { return elements_.size(); }
    const std::vector<Json>& elements() const { return elements_; }

    const std::string& str() const { return text_; }
    double number() const { return number_; }
    bool boolean() const { return boolean_; }

private:
    friend class JsonParser;

    Type type_ = Type::Missing;
    std::string text_;
    double number_ = 0;
    bool boolean_ = false;
    std::vector<Json> elements_;
    std::map<std::string, Json, std::less<>> members_;
};

} // namespace VYR::sdk::rnp
