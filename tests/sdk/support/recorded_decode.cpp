// A decode job with all that it told recorded.

#include "tests/sdk/support/recorded_decode.h"

#include <thread>
#include <utility>

namespace VYR::test {

namespace {

using Context = Owned<VYRContext, VYRFreeContext>;

// Runs one decode job and writes down what the library reports, as text by which two runs can be
// compared. Decode::in keeps a Handling on its stack and gives its address to the job; the library
// hands it back to sRecord with an event, and sRecord appends to the Told inside and may change
// the job. Result and output are filled in once VYRDecode has returned. Decode::fresh takes the
// same path in a new context.
struct Handling {
    Told told;
    VYRKeyDB* db = nullptr;
    VYRKeyDB* added = nullptr;
    VYRKeyDB* merged = nullptr;
    std::chrono::seconds waits{0};
    VYRKeyDB* forSigner = nullptr;
};

int32_t sRecord(VYRContext* context, VYREvent* event, void* self)
{
    Handling& handling = *static_cast<Handling*>(self);
    Told& told = handling.told;
    told.events += (told.events.empty() ? "" : " ") + std::to_string(event->type);
    // The exchange leaves zero behind, so only the first end of a section waits.
    if (event->type == kVYREventType_EndLex)
        std::this_thread::sleep_for(std::exchange(handling.waits, std::chrono::seconds(0)));
    // The pointer is cleared before the copy, so the merge happens once, into the very database
    // the job was given. An error goes back to the library as the handler's own result.
    if (event->type == kVYREventType_EndLex && handling.merged)
        if (const int32_t result =
                VYRCopyKeys(VYRPeekKeyDBRootKeySet(std::exchange(handling.merged, nullptr)),
                            handling.db, nullptr))
            return result;
    if (event->type == kVYREventType_EndLex && handling.added)
        return VYRAddJobOptions(event->job,
                                VYROKeyDBRef(context, std::exchange(handling.added, nullptr)),
                                VYROLastOption(context));
    if (event->type == kVYREventType_Signature) {
        const VYRSignatureEventData& data = event->data.signature;
        // A signature checked and verified, with its key neither revoked nor expired, reads "1100"
        // and the key ID; one without a signing key has "-" in place of the ID.
        told.signatures += std::to_string(data.checked) + std::to_string(data.verified) +
                           std::to_string(data.keyRevoked) + std::to_string(data.keyExpired) +
                           (data.signingKey ? keyIDText(data.signingKey) : "-") + " ";
        if (!data.signingKey && handling.forSigner)
            return VYRAddJobOptions(
                event->job, VYROKeyDBRef(context, std::exchange(handling.forSigner, nullptr)),
                VYROLastOption(context));
    }
    if (event->type == kVYREventType_Decryption)
        told.decrypted +=
            (event->data.decryption.key ? keyIDText(event->data.decryption.key) : "none") + " ";
    return kVYRError_NoErr;
}

} // namespace

std::ostream& operator<<(std::ostream& stream, const Told& told)
{
    return stream << "result " << told.result << ", events " << told.events << ", signatures ["
                  << told.signatures << "], decrypted by [" << told.decrypted << "], output \""
                  << told.output << "\"";
}

Told Decode::in(VYRContext* context) const
{
    Handling handling{
        .db = db, .added = addedByTheHandler, .merged = mergedByTheHandler, .waits = handlerWaits};
    Told& told = handling.told;
    SdkBlock output;
    told.result =
        VYRDecode(context, VYROInputBuffer(context, message.data(), message.size()),
                  VYROEventHandler(context, sRecord, &handling), VYROKeyDBRef(context, db),
                  passphrase ? VYROPassphrase(context, passphrase) : VYRONullOption(context),
                  signers ? VYROSignerKeyDBRef(context, signers) : VYRONullOption(context),
                  VYROAllocatedOutputBuffer(context, &output.data, SIZE_MAX, &output.size),
                  VYRODataIsASCII(context, 1), VYROLastOption(context));
    told.output = output.str();
    return told;
}

Told Decode::fresh() const
{
    Context context;
    VYRNewContext(out(context));
    // Told holds copies only, so it outlives the context, which is freed on return.
    return in(context.get());
}

} // namespace VYR::test
