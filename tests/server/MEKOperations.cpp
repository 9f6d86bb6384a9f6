// MEK series and their MEKs, whose bytes the server makes and resizes itself under an SKM or SCKM
// MAK and keeps as opaque bytes from the client under any other.

#include "tests/server/Consumers.h"
#include "tests/server/Managed.h"
#include "tests/server/Operations.h"
#include "tests/server/Search.h"

#include <ctime>

namespace VYR::test::keyserver {

namespace {

/// The bytes of a MEK that the server makes.
constexpr size_t kMadeMEKSize = 32;

/// Whether the client alone can read MEK bytes under this MAK.
bool sOpaque(const StoredMAK& mak)
{
    // In these two modes the server treats MEK bytes as encrypted by the client; under any other
    // mode it handles them in plain form.
    return mak.key.mode == "CKM" || mak.key.mode == "GKM";
}

// The one way a MEK comes into being, for made and imported bytes alike, so the series' count is
// raised here. The new MEK is valid from its creation, and `validBefore` stays 0 until the client
// saves a value. The reference returned is to the stored MEK.
StoredMEK& sAddMEK(Call& call, StoredMEKSeries& series, StoredBytes bytes)
{
    StoredMEK mek;
    mek.uuid = State::newUuid();
    mek.parentMakUuid = series.parentMakUuid;
    mek.parentSeriesUuid = series.uuid;
    mek.created = std::time(nullptr);
    mek.validAfter = mek.created;
    mek.bytes = std::move(bytes);
    ++series.mekCount;
    return call.state.meks.add(std::move(mek));
}

// Walks all MEKs and lets each match replace the one before, so the last in the store's order
// wins; the validity times play no part. Null when the series has no MEK.
StoredMEK* sCurrentMEK(const State& state, const std::string& seriesUuid)
{
    StoredMEK* current = nullptr;
    for (const auto& mek : state.meks.all()) {
        if (mek->parentSeriesUuid == seriesUuid)
            current = mek.get();
    }
    return current;
}

} // namespace

// These are the keywords a filter can test on a series. Any other gives no values.
std::vector<std::string> StoredMEKSeries::values(std::string_view keyword) const
{
    if (keyword == "NAME")
        return {name};
    if (keyword == "UUID")
        return {uuid};
    if (keyword == "PARENT_MAK_UUID")
        return {parentMakUuid};
    return {};
}

void StoredMEKSeries::write(xml::Writer& record) const
{
    record.text("uuid", uuid);
    record.text("name", name);
    record.integer("num-meks", mekCount);
    record.time("created", created);
    record.time("validity-duration", validityDuration);
    record.time("end-of-life", endOfLife);
    record.text("parent-mak-uuid", parentMakUuid);
    writeAttributes(record, attributes);
}

std::vector<std::string> StoredMEK::values(std::string_view keyword) const
{
    if (keyword == "UUID")
        return {uuid};
    if (keyword == "PARENT_MAK_UUID")
        return {parentMakUuid};
    if (keyword == "PARENT_MEK_SERIES_UUID")
        return {parentSeriesUuid};
    return {};
}

// The record tells about the MEK but leaves its bytes out; serveGetMEKData hands those over.
void StoredMEK::write(xml::Writer& record) const
{
    record.text("uuid", uuid);
    record.time("created", created);
    record.time("valid-after", validAfter);
    record.time("valid-before", validBefore);
    record.text("parent-mak-uuid", parentMakUuid);
    record.text("parent-mek-series-uuid", parentSeriesUuid);
    writeAttributes(record, attributes);
}

void serveCreateMEKSeries(Call& call)
{
    StoredMEKSeries series;
    series.uuid = State::newUuid();
    series.name = call.request.text("name");
    // The lookup makes sure the MAK exists before a series is filed under it.
    series.parentMakUuid = call.state.maks.at(call.request.text("mak-uuid")).uuid;
    series.created = std::time(nullptr);
    writeRecord(call.answer, "mek-series", call.state.mekSeries.add(std::move(series)));
}

void serveSaveMEKSeriesChanges(Call& call)
{
    const auto record = call.request.child("mek-series");
    if (!record)
        throw xml::Fault(kKeyServerFault_BadRequest, "No MEK series");
    auto& series = call.state.mekSeries.at(record->text("uuid"));
    // An empty name keeps the old one, whereas the times and attributes below are overwritten with
    // what the record holds. A client therefore has to send them all back, even those it did not
    // change.
    if (auto name = record->text("name"); !name.empty())
        series.name = std::move(name);
    series.validityDuration = record->time("validity-duration");
    series.endOfLife = record->time("end-of-life");
    series.attributes = readAttributes(*record);
}

void serveRemoveMEKSeries(Call& call)
{
    call.state.mekSeries.remove(call.request.text("uuid"));
}

void serveMEKSeriesSearch(Call& call)
{
    serveSearchOf(call, call.state.mekSeries, "mek-series");
}

/// The server makes plain bytes only where it may read them.
void serveCreateMEK(Call& call)
{
    auto& series = call.state.mekSeries.at(call.request.text("mek-series-uuid"));
    if (sOpaque(call.state.maks.at(series.parentMakUuid)))
        throw xml::Fault(kKeyServerFault_BadRequest, "The client makes this MAK's MEKs");
    writeRecord(
        call.answer, "mek",
        sAddMEK(call, series,
                {KeyMaker::randomBytes(kMadeMEKSize), false, static_cast<int32_t>(kMadeMEKSize)}));
}

void serveImportMEK(Call& call)
{
    auto& series = call.state.mekSeries.at(call.request.text("mek-series-uuid"));
    // The MAK's mode decides whether the bytes count as encrypted; the client does not state it.
    // Since encrypted bytes differ in length from the plain ones, the plain size is taken from the
    // request.
    const bool opaque = sOpaque(call.state.maks.at(series.parentMakUuid));
    writeRecord(
        call.answer, "mek",
        sAddMEK(call, series,
                {call.request.bytes("data"), opaque, call.request.integer("unencrypted-size")}));
}

void serveGetCurrentMEK(Call& call)
{
    const auto uuid = call.request.text("uuid");
    // The result is dropped: the lookup is there so that an unknown series is told apart from one
    // that has no MEK yet.
    call.state.mekSeries.at(uuid);
    const StoredMEK* current = sCurrentMEK(call.state, uuid);
    if (!current)
        throw xml::Fault(kKeyServerFault_NotFound, "No MEK in " + uuid);
    writeRecord(call.answer, "mek", *current);
}

void serveGetAllMEKs(Call& call)
{
    const auto uuid = call.request.text("uuid");
    call.state.mekSeries.at(uuid);
    // Adds one "meks" element for each MEK, so a series without MEKs gives an answer with none.
    for (const auto& mek : call.state.meks.all()) {
        if (mek->parentSeriesUuid == uuid)
            writeRecord(call.answer, "meks", *mek);
    }
}

void serveGetMEKData(Call& call)
{
    const auto& mek = call.state.meks.at(call.request.text("uuid"));
    call.answer.bytes("data", mek.bytes.data);
    call.answer.boolean("encrypted-to-mak", mek.bytes.encrypted);
}

/// New bytes from the client, which must name the size it started from.
void serveSaveMEKData(Call& call)
{
    auto& mek = call.state.meks.at(call.request.text("uuid"));
    // Guards against overwriting another client's change. If two clients both start from 32 bytes
    // and the first saves 48, the second still names 32, which no longer equals the stored 48, and
    // is refused. Sizes are compared in plain form, as the length of opaque bytes says little to
    // the client.
    if (call.request.integer("original-data-size") != mek.bytes.plainSize)
        throw xml::Fault(kKeyServerFault_BadRequest, "The MEK has changed meanwhile");
    mek.bytes.data = call.request.bytes("data");
    mek.bytes.plainSize = call.request.integer("new-data-size");
}

void serveSaveMEKChanges(Call& call)
{
    const auto record = call.request.child("mek");
    if (!record)
        throw xml::Fault(kKeyServerFault_BadRequest, "No MEK");
    auto& mek = call.state.meks.at(record->text("uuid"));
    // Both times and the attributes are replaced as a whole; the key bytes are left alone.
    mek.validAfter = record->time("valid-after");
    mek.validBefore = record->time("valid-before");
    mek.attributes = readAttributes(*record);
}

/// Grows plain bytes with random ones; opaque bytes only their owner can grow.
void serveResizeMEK(Call& call)
{
    auto& mek = call.state.meks.at(call.request.text("uuid"));
    const auto size = call.request.integer("new-data-size");
    if (mek.bytes.encrypted)
        throw xml::Fault(kKeyServerFault_BadRequest, "The client resizes this MEK");
    // The comparison is signed, so a negative size is refused too. It also keeps the subtraction
    // below from wrapping around, as the new size is larger from here on.
    if (size <= static_cast<int64_t>(mek.bytes.data.size()))
        throw xml::Fault(kKeyServerFault_BadRequest, "A MEK only grows");
    // The old bytes stay in front, so data encrypted with them keeps its key: going from 32 to 48
    // appends 16 random bytes.
    mek.bytes.data += KeyMaker::randomBytes(static_cast<size_t>(size) - mek.bytes.data.size());
    mek.bytes.plainSize = size;
}

void serveMEKSearch(Call& call)
{
    serveSearchOf(call, call.state.meks, "mek");
}

} // namespace VYR::test::keyserver
