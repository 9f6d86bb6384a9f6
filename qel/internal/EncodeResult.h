// What an encode with managed keys made: one entry per encoded output.

#pragma once

#include "qel/internal/Data.h"
#include "qel/internal/EncodeOptions.h"
#include "qel/internal/Iterator.h"
#include "qel/internal/IteratorListManager.h"
#include "qel/internal/MAK.h"
#include "qel/internal/StringList.h"

#include <memory>

namespace VYR::qel::internal {

/// One encoded output, which owns everything it holds: the bytes, copies of the MAKs that took
/// part and the addresses it is meant for.
struct EncodeEntry {
    /// Borrowed views, valid while the entry lives.
    Data* peekData() { return &data; }
    MAKList* peekRecipientMAKList() { return &recipientMAKs; }
    StringList* peekRecipientList() { return &recipients; }
    /// The copy of the signing MAK; VYRException(kVYRError_BadParams) for an unsigned entry.
    MAK* peekSignatureMAK() const;

    int32_t getStatus() const { return status; }
    bool wasEncrypted() const { return encrypted; }
    bool wasSigned() const { return signedEntry; }
    int32_t getEncodingFormat() const { return encodingFormat; }

    Data data;
    /// The crypto layer's code for the step that made the entry; a failed encode is a status.
    int32_t status = 0;
    bool encrypted = false;
    int32_t encodingFormat = kVYRqelEncodeOutputFormat_EmailNone;
    MAKList recipientMAKs;
    StringList recipients;
    bool signedEntry = false;
    std::shared_ptr<MAK> signatureMAK;
};

/// The entries of one encode, owned, in the order they were made; the caller of the encode owns
/// the result.
class EncodeResult : public OwnedList<EncodeEntry> {
public:
    /// Takes the entry; VYRException(kVYRError_BadParams) for null.
    void addEntry(EncodeEntry* entry);
};

class EncodeResultIterator : public Iterator<EncodeResult, EncodeEntry*> {
public:
    using Iterator::Iterator;
};

} // namespace VYR::qel::internal
