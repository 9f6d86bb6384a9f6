// Consumers: the users and devices that the key server knows, and the manager that creates them.
// Changes stay local until saveChanges; consumers are never removed through this interface.

#pragma once

#include <vyr/qel/base.hpp>
#include <vyr/qel/connection.hpp>
#include <vyr/qel/lists.hpp>
#include <vyr/qel/mak.hpp>
#include <vyr/sdk.h>

namespace VYR::qel {

namespace internal {
class Consumer;
class ConsumerManager;
class CreateConsumerOptions;
} // namespace internal

/// One consumer. One made with `owns` true deletes its core consumer, and every view it lent, when
/// deleted. Text arguments follow the rules of the MAK.
class VYR_API Consumer {
public:
    /// The kind of consumer; the value may lie outside the list.
    enum ConsumerType : int {
        kVYRqelConsumerType_InternalUser = 0,
        kVYRqelConsumerType_ExternalUser = 1,
        kVYRqelConsumerType_DirectoryUser = 2,
        kVYRqelConsumerType_Device = 3,
    };

    Consumer(internal::Consumer* impl, bool owns) : impl(impl), owns(owns) {}
    Consumer(const Consumer&) = delete;
    Consumer& operator=(const Consumer&) = delete;
    ~Consumer();

    String getUUID();
    String getName();
    void setName(const char* name);
    void setName(const unsigned short* name);
    ConsumerType getType();
    /// The consumer's own lists, lent for its life.
    StringList* getUsernames();
    StringList* getEmails();
    /// Copy the lists for the next save.
    void setUsernames(const StringList& usernames);
    void setEmails(const StringList& emails);
    /// The MAK the consumer logs in with; only its UUID is kept.
    void setAuthMAK(const MAK& mak);

    void setPermissions(const PermissionList& permissions);
    /// The consumer's rules, asked of the server on first use; lent until the consumer dies.
    PermissionList* peekPermissions();
    void addAttribute(const char* name, const char* value);
    void addAttribute(const unsigned short* name, const unsigned short* value);
    void removeAttribute(const char* name);
    void removeAttribute(const unsigned short* name);
    AttributeValueList* peekAttributes();

    bool isDirty();
    /// Sends the changed contents, then the changed rules. Throws SoapException.
    void saveChanges();

    internal::Consumer* getImpl() const { return impl; }

private:
    internal::Consumer* impl;
    bool owns;
    StringList* usernames = nullptr;
    StringList* emails = nullptr;
    PermissionList* permissions = nullptr;
    AttributeValueList* attributes = nullptr;
};

/// Creates consumers. Holds nothing but its connection, which must outlive it.
class VYR_API ConsumerManager {
public:
    /// What a new consumer starts with: e-mail addresses, user names and a key to log in with.
    class VYR_API CreateConsumerOptions {
    public:
        CreateConsumerOptions();
        CreateConsumerOptions(const CreateConsumerOptions&) = delete;
        CreateConsumerOptions& operator=(const CreateConsumerOptions&) = delete;
        ~CreateConsumerOptions();

        void addEmail(const char* email);
        void addEmail(const unsigned short* email);
        void addUsername(const char* username);
        void addUsername(const unsigned short* username);
        /// Removes every equal entry; none is no failure.
        void removeEmail(const char* email);
        void removeEmail(const unsigned short* email);
        void removeUsername(const char* username);
        void removeUsername(const unsigned short* username);
        /// Each a new copy of the list, which the caller deletes.
        StringList* getEmails();
        StringList* getUsernames();
        /// Keeps a copy of the key. Throws VYRException with the crypto layer's code, and then
        /// holds no key.
        void setAuthKey(VYRKeyDBObj* key);

        internal::CreateConsumerOptions* getImpl() const { return impl; }

    private:
        internal::CreateConsumerOptions* impl;
    };

    explicit ConsumerManager(const Connection& connection);
    ConsumerManager(const ConsumerManager&) = delete;
    ConsumerManager& operator=(const ConsumerManager&) = delete;
    ~ConsumerManager();

    /// A new consumer, which the caller deletes. Throws SoapException, or VYRException when the
    /// key of the options cannot be exported.
    Consumer* createConsumer(const char* name, Consumer::ConsumerType type,
                             const CreateConsumerOptions& options);
    Consumer* createConsumer(const unsigned short* name, Consumer::ConsumerType type,
                             const CreateConsumerOptions& options);

    internal::ConsumerManager* getImpl() const { return impl; }

private:
    internal::ConsumerManager* impl;
};

} // namespace VYR::qel
