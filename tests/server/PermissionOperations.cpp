// Permission rules, kept by the UUID of the object they are on.

#include "tests/server/Operations.h"

#include <array>

namespace VYR::test::keyserver {

namespace {

// Stores and tells permission rules as lists kept under an object's UUID. Setting turns each
// record into a source, a target and an action, keeping the element names next to the UUIDs so
// that getting can write the same elements back. These two lists are the elements recognized for
// either side, and their order decides which one counts if a rule holds several.
constexpr auto kSources =
    std::to_array<std::string_view>({"source-group-uuid", "source-consumer-uuid"});
constexpr auto kTargets = std::to_array<std::string_view>(
    {"target-mak-uuid", "target-mek-series-uuid", "target-msd-uuid", "target-consumer-uuid"});

/// The first of the choice's elements that the rule holds: its name and its text.
std::pair<std::string, std::string> sChoice(const xml::Element& rule, auto& names)
{
    // A rule with none of the elements gives two empty strings, which serveGetPermissions takes as
    // a sign to write no element.
    for (const auto name : names) {
        if (const auto element = rule.child(name))
            return {std::string(name), element->text()};
    }
    return {};
}

} // namespace

void serveGetPermissions(Call& call)
{
    const auto rules = call.state.permissions.find(call.request.text("uuid"));
    // An object without stored rules gets an empty answer and not a fault.
    if (rules == call.state.permissions.end())
        return;
    for (const auto& rule : rules->second) {
        call.answer.record("permission", [&](xml::Writer& record) {
            if (!rule.sourceElement.empty())
                record.text(rule.sourceElement, rule.source);
            if (!rule.targetElement.empty())
                record.text(rule.targetElement, rule.target);
            record.text("action", rule.action);
        });
    }
}

void serveSetPermissions(Call& call)
{
    std::vector<Permission> rules;
    for (const auto& record : call.request.children("permission")) {
        auto [sourceElement, source] = sChoice(record, kSources);
        auto [targetElement, target] = sChoice(record, kTargets);
        rules.push_back({std::move(sourceElement), std::move(source), std::move(targetElement),
                         std::move(target), record.text("action")});
    }
    // The new list replaces the old one whole, so a request without permission records leaves the
    // object with no rules.
    call.state.permissions[call.request.text("uuid")] = std::move(rules);
}

} // namespace VYR::test::keyserver
