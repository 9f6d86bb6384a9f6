// The permission rules of a MAK, MEK series or MSD: fetched once, replaced locally, saved after
// the object's contents.

#pragma once

#include "qel/internal/Connection.h"
#include "qel/internal/PermissionList.h"
#include "qel/internal/SoapCall.h"
#include "qel/protocol/stubs.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace VYR::qel::internal {

/// The operations of one kind of object: `get` and `set` stubs with their answers.
template <auto getStub, class GetResponse, auto setStub, class SetResponse>
struct PermissionOperations {
    static constexpr auto get = getStub;
    static constexpr auto set = setStub;
    using Got = GetResponse;
    using Set = SetResponse;
};

using MAKPermissionOperations =
    PermissionOperations<soap_call_qel__GetMAKPermissions, qel__GetMAKPermissionsResponse,
                         soap_call_qel__SetMAKPermissions, qel__SetMAKPermissionsResponse>;
using MEKSeriesPermissionOperations = PermissionOperations<
    soap_call_qel__GetMEKSeriesPermissions, qel__GetMEKSeriesPermissionsResponse,
    soap_call_qel__SetMEKSeriesPermissions, qel__SetMEKSeriesPermissionsResponse>;
using MSDPermissionOperations =
    PermissionOperations<soap_call_qel__GetMSDPermissions, qel__GetMSDPermissionsResponse,
                         soap_call_qel__SetMSDPermissions, qel__SetMSDPermissionsResponse>;

/// The rules held for one object and the flag that their save reads. A copy keeps the flag and
/// fetches the rules anew.
template <class Operations>
class ObjectPermissions {
public:
    ObjectPermissions() = default;
    ObjectPermissions(const ObjectPermissions& other) : dirty_(other.dirty_) {}
    ObjectPermissions& operator=(const ObjectPermissions&) = delete;

    bool isDirty() const { return dirty_; }
    void setDirty() { dirty_ = true; }

    /// The held rules, asked of the server on first use; lent for the object's life. Throws
    /// SoapException, and then holds nothing.
    PermissionList& peek(Connection& connection, const std::string& uuid)
    {
        if (!rules_) {
            typename Operations::Got answer;
            SoapCall call(connection);
            call(Operations::get, uuid, answer);
            rules_.take(PermissionList(answer.permission));
        }
        return *rules_;
    }

    /// Holds a copy of `rules` aimed at the object `uuid`, to send with the next save.
    void set(const PermissionList& rules, const std::string& uuid)
    {
        PermissionList copy(rules);
        copy.setTargetUUID(uuid);
        rules_.take(std::move(copy));
        dirty_ = true;
    }

    /// Sends the held rules if they changed; the flag ends cleared unless the call fails, which
    /// throws SoapException.
    void save(Connection& connection, const std::string& uuid)
    {
        if (rules_ && dirty_) {
            SoapCall call(connection);
            std::vector<qel__PermissionRule> records;
            rules_->toqel__Permissions(connection.getSOAP(), records);
            typename Operations::Set answer;
            call(Operations::set, uuid, std::move(records), answer);
        }
        dirty_ = false;
    }

private:
    LentPermissions rules_;
    bool dirty_ = false;
};

} // namespace VYR::qel::internal
