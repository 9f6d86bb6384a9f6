// A consumer's changes, and their way to the server.

#include "qel/internal/Consumer.h"

#include "qel/internal/Connection.h"
#include "qel/internal/SoapCall.h"
#include "qel/protocol/stubs.h"

namespace VYR::qel::internal {

// Keeps a local copy of one server record and writes it back in up to two requests. The setters
// change fields and raise one of two dirty flags; saveChanges reads the flags and sends the record
// and the rules separately. The rules are fetched on first use, over the same connection that
// carries the saves.
Consumer::Consumer(Connection& connection, const qel__Consumer& record)
    : AttributeValueObject(record.attribute), uuid_(record.uuid), name_(record.name),
      authMAKUUID_(record.auth_mak_uuid), type_(record.consumer_type), usernames_(record.usernames),
      emails_(record.emails), connection_(&connection)
{}

void Consumer::setName(const std::string& name)
{
    name_ = name;
    contentsDirty_ = true;
}

void Consumer::setEmails(const StringList& emails)
{
    // An equal list, such as the consumer's own passed back in, is not copied.
    if (emails != emails_)
        emails_ = emails;
    contentsDirty_ = true;
}

void Consumer::setUsernames(const StringList& usernames)
{
    if (usernames != usernames_)
        usernames_ = usernames;
    contentsDirty_ = true;
}

PermissionList& Consumer::peekPermissions()
{
    if (!permissions_) {
        qel__GetConsumerPermissionsResponse answer;
        SoapCall call(*connection_);
        call(soap_call_qel__GetConsumerPermissions, uuid_, answer);
        // Reached only when the call did not throw, so a failed fetch leaves permissions_ empty
        // and the next use asks again.
        permissions_.take(PermissionList(answer.permission));
    }
    return *permissions_;
}

void Consumer::setPermissions(const PermissionList& permissions)
{
    PermissionList copy(permissions);
    // The source is set on the copy, so the caller's list is left as it was.
    copy.setSourceConsumer(uuid_);
    permissions_.take(std::move(copy));
    permissionsDirty_ = true;
}

void Consumer::saveChanges()
{
    if (contentsDirty_) {
        // A throw here skips the clearing of the flag, so the next saveChanges sends the record
        // again.
        saveContents();
        contentsDirty_ = false;
    }
    if (permissions_ && permissionsDirty_)
        savePermissions();
    permissionsDirty_ = false;
}

// Sends every field, changed or not, under the consumer's uuid_.
void Consumer::saveContents()
{
    qel__Consumer record;
    record.uuid = uuid_;
    record.name = name_;
    record.auth_mak_uuid = authMAKUUID_;
    record.consumer_type = static_cast<qel__ConsumerType>(type_);
    record.usernames = usernames_.getStrings();
    record.emails = emails_.getStrings();
    toqel__AttributeValues(record.attribute);
    qel__SaveConsumerChangesResponse answer;
    SoapCall call(*connection_);
    call(soap_call_qel__SaveConsumerChanges, std::move(record), answer);
}

void Consumer::savePermissions()
{
    SoapCall call(*connection_);
    std::vector<qel__PermissionRule> rules;
    permissions_->toqel__Permissions(connection_->getSOAP(), rules);
    qel__SetConsumerPermissionsResponse answer;
    call(soap_call_qel__SetConsumerPermissions, uuid_, std::move(rules), answer);
}

} // namespace VYR::qel::internal
