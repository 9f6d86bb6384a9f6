// Making consumers on the key server.

#pragma once

#include "qel/internal/Consumer.h"
#include "qel/internal/CreateConsumerOptions.h"

#include <cstdint>
#include <string>

namespace VYR::qel::internal {

/// Holds nothing but its connection, which must outlive it and what it makes.
class ConsumerManager {
public:
    explicit ConsumerManager(Connection& connection) : connection_(connection) {}

    /// Makes a consumer of a qel__ConsumerType code (sent as the number given) with the options'
    /// names, addresses and the public part of their key, armored; without a key the key text
    /// is empty. Returns a new consumer that the caller deletes. Throws VYRException when the
    /// key cannot be exported, SoapException when the server refuses.
    Consumer* createConsumer(const std::string& name, int32_t type,
                             const CreateConsumerOptions& options);

private:
    Connection& connection_;
};

} // namespace VYR::qel::internal
