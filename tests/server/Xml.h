// The test server's own reading and writing of SOAP envelopes, apart from the client's.

#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace VYR::test::keyserver::xml {

/// A refusal that the server answers with a SOAP fault; `detail` travels as a bare number.
struct Fault : std::runtime_error {
    Fault(int32_t detail, const std::string& text, std::string code = "SOAP-ENV:Client")
        : std::runtime_error(text), detail(detail), code(std::move(code))
    {}

    int32_t detail;
    std::string code;
};

/// One element of a request, with its children found by local name in any namespace. Texts come
/// back as bytes, one byte for each character received, as the client sends them. A reader that
/// finds a malformed number, truth value, time or byte block throws `Fault`.
class Element {
public:
    explicit Element(pugi::xml_node node) : node_(node) {}

    std::string_view name() const;

    /// The first child of that name, if there is one.
    std::optional<Element> child(std::string_view name) const;
    std::vector<Element> children(std::string_view name) const;

    std::string text() const;

    /// The text of the first child of that name; empty when there is none.
    std::string text(std::string_view name) const;
    std::vector<std::string> texts(std::string_view name) const;
    int32_t integer(std::string_view name) const;
    bool boolean(std::string_view name) const;
    int64_t time(std::string_view name) const;
    std::string bytes(std::string_view name) const;

private:
    pugi::xml_node node_;
};

/// A request envelope as received.
class Envelope {
public:
    /// Parses a request; throws `Fault` unless it is a SOAP 1.1 envelope whose Body holds an
    /// element of the service's namespace.
    explicit Envelope(std::string_view xml);
    Envelope(const Envelope&) = delete;
    Envelope& operator=(const Envelope&) = delete;

    /// The request body: the element that names the operation.
    Element body() const { return Element(body_); }

private:
    pugi::xml_document document_;
    pugi::xml_node body_;
};

/// Writes the children of an answer, unqualified, in the order of the calls.
class Writer {
public:
    void text(std::string_view name, std::string_view bytes);
    void texts(std::string_view name, const std::vector<std::string>& items);
    void integer(std::string_view name, int64_t value);
    void boolean(std::string_view name, bool value);
    void time(std::string_view name, int64_t secondsSince1970);
    void bytes(std::string_view name, std::string_view data);

    /// A child with children of its own: `answer.record("mak", [&](Writer& mak) { ... })`.
    void record(std::string_view name, auto&& fill)
    {
        open(name);
        fill(*this);
        close(name);
    }

    const std::string& xml() const { return xml_; }

private:
    void open(std::string_view name);
    void close(std::string_view name);

    std::string xml_;
};

/// A whole envelope whose Body holds `qel:<element>` with the given children.
std::string answerEnvelope(std::string_view element, std::string_view children);

/// A whole envelope whose Body holds a SOAP 1.1 fault.
std::string faultEnvelope(const Fault& fault);

} // namespace VYR::test::keyserver::xml
