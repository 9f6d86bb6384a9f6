// The MAKs, MEK series, MEKs and MSDs that the test server keeps.

#pragma once

#include "tests/server/Filter.h"
#include "tests/server/ManagedKeys.h"
#include "tests/server/Xml.h"

#include <cstdint>
#include <string>
#include <vector>

namespace VYR::test::keyserver {

struct StoredCertificateRequest {
    std::string request;
    std::string certificate;
};

struct StoredMAK : Searchable {
    std::string uuid;
    std::string name;
    KeyFacts key; ///< an empty text for a MAK without key
    int64_t created = 0;
    std::vector<StoredCertificateRequest> requests;

    std::vector<std::string> values(std::string_view keyword) const override;
    /// The children of a `qel:MAK` record: the keyblock as the mode shows it, public only in CKM.
    void write(xml::Writer& record) const;
};

struct StoredMEKSeries : Searchable {
    std::string uuid;
    std::string name;
    std::string parentMakUuid;
    int64_t created = 0;
    int64_t validityDuration = 0;
    int64_t endOfLife = 0;
    int32_t mekCount = 0;

    std::vector<std::string> values(std::string_view keyword) const override;
    void write(xml::Writer& record) const;
};

/// Key bytes or data as the server holds them: plain, or opaque bytes encrypted to the MAK.
struct StoredBytes {
    std::string data;
    bool encrypted = false;
    int32_t plainSize = 0;
};

struct StoredMEK : Searchable {
    std::string uuid;
    std::string parentMakUuid;
    std::string parentSeriesUuid;
    int64_t created = 0;
    int64_t validAfter = 0;
    int64_t validBefore = 0;
    StoredBytes bytes;

    std::vector<std::string> values(std::string_view keyword) const override;
    void write(xml::Writer& record) const;
};

struct StoredMSD : Searchable {
    std::string uuid;
    std::string name;
    std::string mimeType;
    std::string parentMakUuid;
    StoredBytes bytes;

    std::vector<std::string> values(std::string_view keyword) const override;
    /// The children of a `qel:MSD` record, with the full data.
    void write(xml::Writer& record) const;
};

} // namespace VYR::test::keyserver
