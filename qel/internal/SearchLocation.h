// The search locations that the server knows, and the names that an external MAK search takes.

#pragma once

#include "qel/internal/Iterator.h"
#include "qel/internal/IteratorListManager.h"
#include "qel/protocol/records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace VYR::qel::internal {

class SearchLocation {
public:
    explicit SearchLocation(const qel__SearchLocation& record)
        : name_(record.name), host_(record.host), baseDN_(record.basedn), port_(record.port),
          ssl_(record.isSSL), authRequired_(record.auth_required), trusted_(record.trusted),
          type_(record.type)
    {}

    const std::string& getName() const { return name_; }
    const std::string& getHost() const { return host_; }
    const std::string& getBaseDN() const { return baseDN_; }
    int32_t getPort() const { return port_; }
    bool isSSL() const { return ssl_; }
    bool authRequired() const { return authRequired_; }
    bool isTrusted() const { return trusted_; }
    /// A code of qel__SearchLocationType; a code the client does not know is kept as it came.
    int32_t getType() const { return type_; }

private:
    std::string name_;
    std::string host_;
    std::string baseDN_;
    int32_t port_;
    bool ssl_;
    bool authRequired_;
    bool trusted_;
    int32_t type_;
};

/// Owns its locations, in the order of the server's answer.
class SearchLocationList : public OwnedList<SearchLocation> {
public:
    /// Takes the location.
    void addSearchLocation(SearchLocation* location)
    {
        add(std::unique_ptr<SearchLocation>(location));
    }
};

class SearchLocationListIterator : public Iterator<SearchLocationList, SearchLocation*> {
public:
    explicit SearchLocationListIterator(SearchLocationList& list) : Iterator(list) {}
};

/// The names of the locations that an external MAK search asks, in order, duplicates kept.
class SearchLocationNamesList {
public:
    void addSearchLocation(const std::string& name) { names_.push_back(name); }
    const std::vector<std::string>& getNames() const { return names_; }

private:
    std::vector<std::string> names_;
};

} // namespace VYR::qel::internal
