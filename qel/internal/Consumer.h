// A consumer of the key server: a user or device, changed locally and saved back.

#pragma once

#include "qel/internal/AttributeValueObject.h"
#include "qel/internal/PermissionList.h"
#include "qel/internal/StringList.h"

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>

namespace VYR::qel::internal {

class Connection;
class MAK;

/// The client's copy of one consumer record, bound to its connection, which must outlive it.
/// Nothing reaches the server before saveChanges.
class Consumer : public AttributeValueObject {
public:
    Consumer(Connection& connection, const qel__Consumer& record);
    /// Copies every field, the flags too; the copy shares the permission list until either is
    /// given a new one.
    Consumer(const Consumer&) = default;

    void setDirty() override { contentsDirty_ = permissionsDirty_ = true; }

    const std::string& getUUID() const { return uuid_; }
    const std::string& getName() const { return name_; }
    const std::string& getAuthMAKUUID() const { return authMAKUUID_; }
    /// A code of qel__ConsumerType; a code the client does not know is kept as it came.
    int32_t getType() const { return type_; }
    /// The consumer's own lists, lent for its life.
    const StringList& getUsernames() const { return usernames_; }
    const StringList& getEmails() const { return emails_; }

    void setName(const std::string& name);
    template <std::same_as<MAK> Key>
    void setAuthMAK(const Key& mak)
    {
        authMAKUUID_ = mak.getUUID();
        contentsDirty_ = true;
    }
    /// Each takes a copy of the list; the consumer is marked changed even when they are equal.
    void setEmails(const StringList& emails);
    void setUsernames(const StringList& usernames);

    bool isDirty() const { return contentsDirty_ || permissionsDirty_; }

    /// The consumer's rules, asked of the server on first use and kept; lent for the consumer's
    /// life. Throws SoapException, and then keeps nothing.
    PermissionList& peekPermissions();
    /// Keeps a copy of `permissions` with this consumer as every rule's source.
    void setPermissions(const PermissionList& permissions);

    /// Sends the record if it changed, then the rules if they are held and changed; a flag is
    /// cleared only by its own request's success. Throws SoapException: after a failed record
    /// nothing else is sent.
    void saveChanges();

    /// The key service cannot remove consumers: this sends nothing and changes nothing.
    void remove() {}

private:
    void saveContents();
    void savePermissions();

    std::string uuid_;
    std::string name_;
    std::string authMAKUUID_;
    bool contentsDirty_ = false;
    bool permissionsDirty_ = false;
    int32_t type_;
    StringList usernames_;
    StringList emails_;
    LentPermissions permissions_;
    Connection* connection_;
};

} // namespace VYR::qel::internal
