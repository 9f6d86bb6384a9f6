// What the key server says of itself: its version text and its capabilities.

#pragma once

#include <memory>
#include <string>

namespace VYR::qel::internal {

class Connection;

class ServerCapabilities {
public:
    bool isPasswordAuthenticationAllowed() const { return passwordAuthenticationAllowed_; }
    void setPasswordAuthenticationAllowed(bool allowed)
    {
        passwordAuthenticationAllowed_ = allowed;
    }

private:
    bool passwordAuthenticationAllowed_ = false;
};

/// Holds nothing but its connection, which must outlive it. Failed calls throw SoapException.
class ServerInfoManager {
public:
    explicit ServerInfoManager(Connection& connection) : connection_(connection) {}

    std::string getVersion();
    /// A new record, the caller's. A server that leaves out password-auth allows none.
    std::unique_ptr<ServerCapabilities> getCapabilities();

private:
    Connection& connection_;
};

} // namespace VYR::qel::internal
