// What an encode with managed keys made.

#include "qel/internal/EncodeResult.h"

#include "qel/internal/Exception.h"

namespace VYR::qel::internal {

MAK* EncodeEntry::peekSignatureMAK() const
{
    if (!signatureMAK)
        throw VYRException(kVYRError_BadParams);
    return signatureMAK.get();
}

void EncodeResult::addEntry(EncodeEntry* entry)
{
    if (!entry)
        throw VYRException(kVYRError_BadParams);
    add(std::unique_ptr<EncodeEntry>(entry));
}

} // namespace VYR::qel::internal
