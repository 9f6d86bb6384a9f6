// What a new consumer starts with: its authentication key, user names and e-mail addresses.

#pragma once

#include "common/owned.h"
#include "qel/internal/StringList.h"

#include <vyr/sdk/keys.h>

#include <string>
#include <vector>

namespace VYR::qel::internal {

class CreateConsumerOptions {
public:
    CreateConsumerOptions() = default;
    CreateConsumerOptions(const CreateConsumerOptions&) = delete;
    CreateConsumerOptions& operator=(const CreateConsumerOptions&) = delete;

    /// Keeps a copy of `key` in a key database of its own; the caller's key is not kept. Throws
    /// VYRException: kVYRError_BadParams for no key, else the crypto layer's code; the options
    /// then hold the key they held before.
    void setAuthKey(VYRKeyDBObj* key);
    /// The options' copy of the key, or null; it lives as long as the options or the next key.
    VYRKeyDBObj* getAuthKey() const { return authKey_; }

    void addEmail(const std::string& email) { emails_.addString(email); }
    void addUsername(const std::string& username) { usernames_.addString(username); }
    /// Each removes every equal element.
    void removeEmail(const std::string& email) { emails_.removeString(email); }
    void removeUsername(const std::string& username) { usernames_.removeString(username); }
    /// A new list of copies, in the order added, that the caller deletes.
    StringList* getEmails() const { return new StringList(emails_); }
    StringList* getUsernames() const { return new StringList(usernames_); }

private:
    Owned<VYRKeyDB, VYRFreeKeyDB> authKeyDB_;
    VYRKeyDBObj* authKey_ = nullptr;
    StringList emails_;
    StringList usernames_;
};

} // namespace VYR::qel::internal
