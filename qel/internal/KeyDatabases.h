// The crypto layer's key databases built from managed keys, for the encoders and decoders of the
// key service.

#pragma once

#include "qel/internal/EncodeOptions.h"

#include "common/owned.h"

#include <vyr/sdk.h>

#include <list>
#include <memory>
#include <vector>

namespace VYR::qel::internal {

class MAK;

/// One database, freed with its last user. The key objects taken from it live as long.
using KeyDBHolder = Owned<VYRKeyDB, VYRFreeKeyDB>;
using SharedKeyDB = std::shared_ptr<KeyDBHolder>;

/// The signer's key pair; `*key` becomes the key that signs. A whole key is left without its
/// subkeys, so that the primary key signs. Throws VYRException: kVYRError_BadParams for a null
/// `key`, kVYRError_ItemNotFound for a key ID the key lacks, kVYRError_FeatureNotAvailable for a
/// custom usage, and the crypto layer's and the MAK's codes.
SharedKeyDB buildSignerKeyDB(const EncodeMAK& signer, VYRKeyDBObj** key);

/// Every recipient's whole key; one key object per selector is appended to `keys`, in order.
/// Throws VYRException: kVYRError_BadParams for no recipient, kVYRError_SubkeyNotFound where a
/// subkey or usage selector names the primary key, and as buildSignerKeyDB.
SharedKeyDB buildKeyDBForEncodeMAK(VYRContext* context,
                                   const std::list<std::shared_ptr<EncodeMAK>>& recipients,
                                   std::vector<VYRKeyDBObj*>& keys);

/// The key pairs of the MAKs, to decrypt with; none gives an empty database.
SharedKeyDB buildDecryptionKeyDB(VYRContext* context, const std::list<MAK*>& maks);
/// The public keys of the MAKs, to verify with; none gives an empty database.
SharedKeyDB buildVerificationKeyDB(VYRContext* context, const std::list<MAK*>& maks);

} // namespace VYR::qel::internal
