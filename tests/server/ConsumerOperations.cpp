// Consumers: made, changed and told as records.

#include "tests/server/Consumers.h"
#include "tests/server/Operations.h"

#include <array>

namespace VYR::test::keyserver {

namespace {

// The position is the type code: 0 gives "internal-user" and 3 gives "device", so the order
// matters.
constexpr auto kConsumerTypes =
    std::to_array<std::string_view>({"internal-user", "external-user", "directory-user", "device"});

/// A type code as the record writes it: its word, or the number itself when it has none.
std::string sTypeWord(int32_t code)
{
    // The sign is tested before the cast, which would turn a negative code into a huge index. Code
    // 4 yields "4" and -1 yields "-1".
    return code >= 0 && static_cast<size_t>(code) < kConsumerTypes.size()
               ? std::string(kConsumerTypes[code])
               : std::to_string(code);
}

} // namespace

// Supplies the values that a filter's field tests look at. A keyword not handled here yields no
// values, so a test on it fails and its negation passes.
std::vector<std::string> StoredConsumer::values(std::string_view keyword) const
{
    if (keyword == "NAME")
        return {name};
    if (keyword == "UUID")
        return {uuid};
    if (keyword == "USERNAME")
        return usernames;
    if (keyword == "EMAIL")
        return emails;
    return {};
}

void StoredConsumer::write(xml::Writer& record) const
{
    record.text("uuid", uuid);
    record.text("name", name);
    record.text("auth-mak-uuid", authMakUuid);
    record.text("consumer-type", type);
    record.texts("usernames", usernames);
    record.texts("emails", emails);
    // The authentication key is stored with the consumer but is not among the children written
    // here.
    writeAttributes(record, attributes);
}

std::vector<Attribute> readAttributes(const xml::Element& record)
{
    std::vector<Attribute> attributes;
    for (const auto& attribute : record.children("attribute"))
        attributes.push_back({attribute.text("attribute"), attribute.text("value")});
    return attributes;
}

void writeAttributes(xml::Writer& record, const std::vector<Attribute>& attributes)
{
    for (const auto& attribute : attributes) {
        record.record("attribute", [&](xml::Writer& child) {
            child.text("attribute", attribute.name);
            child.text("value", attribute.value);
        });
    }
}

void serveCreateConsumer(Call& call)
{
    StoredConsumer consumer;
    // The server picks the UUID, and the answer tells it to the client, which needs it to name the
    // consumer in later changes.
    consumer.uuid = State::newUuid();
    consumer.name = call.request.text("name");
    consumer.type = sTypeWord(call.request.integer("type"));
    consumer.usernames = call.request.texts("usernames");
    consumer.emails = call.request.texts("emails");
    consumer.authenticationKey = call.request.text("authentication-key");
    writeRecord(call.answer, "consumer", call.state.consumers.add(std::move(consumer)));
}

/// Replaces what the record tells; a name or MAK sent empty keeps the stored one.
void serveSaveConsumerChanges(Call& call)
{
    const auto record = call.request.child("consumer");
    if (!record)
        throw xml::Fault(kKeyServerFault_BadRequest, "No consumer");
    // A reference to the stored consumer, so the assignments below take effect at once.
    auto& consumer = call.state.consumers.at(record->text("uuid"));
    for (auto [field, element] :
         {std::pair{&consumer.name, "name"}, std::pair{&consumer.authMakUuid, "auth-mak-uuid"},
          std::pair{&consumer.type, "consumer-type"}}) {
        if (auto text = record->text(element); !text.empty())
            *field = std::move(text);
    }
    // The lists and attributes are replaced as a whole, unlike the fields above: with emails a and
    // b stored, a record that holds only b removes a. The UUID and the authentication key stay as
    // they are.
    consumer.usernames = record->texts("usernames");
    consumer.emails = record->texts("emails");
    consumer.attributes = readAttributes(*record);
}

} // namespace VYR::test::keyserver
