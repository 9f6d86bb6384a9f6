// Encoding and decoding with managed keys: the options that describe an encode or a decode, and
// the results that KMSManager::encodeData and decodeData hand out, walked entry by entry.

#pragma once

#include <vyr/qel/base.hpp>
#include <vyr/qel/lists.hpp>
#include <vyr/qel/mak.hpp>
#include <vyr/qel/mek.hpp>
#include <vyr/qel/values.h>
#include <vyr/sdk.h>

namespace VYR::qel {

namespace internal {
class EncodeOptions;
class DecodeOptions;
class EncodeResult;
class EncodeResultIterator;
struct EncodeEntry;
class DecodeResult;
class DecodeResultIterator;
struct DecodeEntry;
} // namespace internal

/// What an encode does. The setters store what they are given unchecked; the encode refuses what
/// cannot be used. The options refer to the core objects of the MAKs and MEK passed in, which must
/// stay alive until the last encode with these options has returned; custom usage texts are
/// copied. A null UTF-8 text throws Exception (kVYRError_UnknownError).
class VYR_API EncodeOptions {
public:
    enum EncodeOutputFormat : int {
        kVYRqelEncodeOutputFormat_Binary = 0,
        kVYRqelEncodeOutputFormat_Armored = 1,
        kVYRqelEncodeOutputFormat_EmailAuto = 1000,
        kVYRqelEncodeOutputFormat_EmailPartitioned = 1001,
        kVYRqelEncodeOutputFormat_EmailMIME = 1002,
        kVYRqelEncodeOutputFormat_EmailEML = 1003,
        kVYRqelEncodeOutputFormat_EmailSMIME = 1004,
        /// An entry's format only; as the option it gives a result without entries.
        kVYRqelEncodeOutputFormat_EmailNone = 1005
    };

    /// Binary output, no keys, no signer, the crypto layer's default algorithms.
    EncodeOptions();
    EncodeOptions(const EncodeOptions&) = delete;
    EncodeOptions& operator=(const EncodeOptions&) = delete;
    ~EncodeOptions();

    void setHashAlgorithm(VYRHashAlgorithm_ hash);
    void setCipherAlgorithm(VYRCipherAlgorithm_ cipher);
    void setDetachedSignature(bool detached);
    void setEncodeOutputFormat(EncodeOutputFormat format);

    /// Each names the signer in place of any earlier one: the whole key, one subkey, the keys of
    /// a usage, or those of a custom usage (which no encode can use yet).
    void setSignatureCreationMAK(const MAK& mak);
    void setSignatureCreationMAKSubKey(const MAK& mak, const VYRKeyID& keyID);
    void setSignatureCreationMAKUsage(const MAK& mak, unsigned int usage);
    void setSignatureCreationMAKCustomUsage(const MAK& mak, const char* usage);
    void setSignatureCreationMAKCustomUsage(const MAK& mak, const unsigned short* usage);

    /// Encrypts with the MEK, in place of any earlier one.
    void setEncryptionMEK(const MEK& mek);
    /// Each appends a recipient, chosen as the signer setters choose.
    void addEncryptionMAK(const MAK& mak);
    void addEncryptionMAKSubKey(const MAK& mak, const VYRKeyID& keyID);
    void addEncryptionMAKUsage(const MAK& mak, unsigned int usage);
    void addEncryptionMAKCustomUsage(const MAK& mak, const char* usage);
    void addEncryptionMAKCustomUsage(const MAK& mak, const unsigned short* usage);

    internal::EncodeOptions* getImpl() const { return impl; }

private:
    internal::EncodeOptions* impl;
};

/// What a decode may use and how it reads its input, stored unchecked. The options refer to the
/// core objects of the MAKs and MEK passed in, which must stay alive until the last decode with
/// these options has returned; the detached signature is copied.
class VYR_API DecodeOptions {
public:
    enum DecodeInputFormat : int {
        kVYRqelDecodeInputFormat_Data = 0,
        kVYRqelDecodeInputFormat_Email = 1,
        kVYRqelDecodeInputFormat_ESK = 2
    };
    enum AnnotationType : int {
        kVYRqelAnnotationType_None = 0,
        kVYRqelAnnotationType_Full = 1,
        kVYRqelAnnotationType_Compact = 2,
        kVYRqelAnnotationType_ProblemsOnly = 3
    };

    /// Data input, full annotations, no keys.
    DecodeOptions();
    DecodeOptions(const DecodeOptions&) = delete;
    DecodeOptions& operator=(const DecodeOptions&) = delete;
    ~DecodeOptions();

    void setDecryptOnServer(bool onServer);
    void setPassthroughIfUnrecognized(bool pass);
    void setAnnotationType(AnnotationType type);
    void setDecodeInputFormat(DecodeInputFormat format);
    /// A copy of the bytes replaces any earlier signature; the caller may reuse its buffer.
    void setDetachedSignatureData(const unsigned char* bytes, unsigned long size);
    void addSignatureVerificationMAK(const MAK& mak);
    void setDecryptionMEK(const MEK& mek);
    /// Key pairs that may decrypt, tried in the order added.
    void addDecryptionMAK(const MAK& mak);

    internal::DecodeOptions* getImpl() const { return impl; }

private:
    internal::DecodeOptions* impl;
};

/// The entries of one encode. Deleting an owning result deletes its entries, every entry wrapper
/// its iterators handed out, and their views.
class VYR_API EncodeResult {
public:
    /// One encoded output. Its views are made on first use, kept, and deleted with the wrapper.
    class VYR_API EncodeEntry {
    public:
        EncodeEntry(internal::EncodeEntry* impl, bool owns)
            : impl(impl), owns(owns), data(nullptr), recipientMAKs(nullptr), recipients(nullptr),
              signatureMAK(nullptr)
        {}
        EncodeEntry(const EncodeEntry&) = delete;
        EncodeEntry& operator=(const EncodeEntry&) = delete;
        ~EncodeEntry();

        /// The encoded bytes.
        Data* peekData();
        /// The crypto layer's code for the encode step; 0 is success.
        int getStatus();
        bool wasEncrypted();
        bool wasSigned();
        /// An EncodeOutputFormat value.
        int getEncodingFormat();
        MAKList* peekRecipientMAKList();
        StringList* peekRecipientList();
        /// The signer; VYRException (kVYRError_BadParams) for an unsigned entry.
        MAK* peekSignatureMAK();

        internal::EncodeEntry* getImpl() const { return impl; }

    private:
        internal::EncodeEntry* impl;
        [[maybe_unused]] bool owns; ///< of the layout: this view never owns its core object
        Data* data;
        MAKList* recipientMAKs;
        StringList* recipients;
        MAK* signatureMAK;
    };

    /// Walks the entries; past either end VYRException (kVYRError_EndOfIteration). Each step makes
    /// a new entry wrapper, which the result owns.
    class VYR_API EncodeResultIterator {
    public:
        explicit EncodeResultIterator(const EncodeResult& result);
        EncodeResultIterator(const EncodeResultIterator&) = delete;
        EncodeResultIterator& operator=(const EncodeResultIterator&) = delete;
        ~EncodeResultIterator();

        bool hasNext();
        bool hasPrevious();
        EncodeEntry* next();
        EncodeEntry* previous();

        internal::EncodeResultIterator* getImpl() const { return impl; }

    private:
        internal::EncodeResultIterator* impl;
    };

    EncodeResult(internal::EncodeResult* impl, bool owns) : impl(impl), owns(owns) {}
    EncodeResult(const EncodeResult&) = delete;
    EncodeResult& operator=(const EncodeResult&) = delete;
    ~EncodeResult();

    internal::EncodeResult* getImpl() const { return impl; }

private:
    internal::EncodeResult* impl;
    bool owns;
};

/// The entries of one decode, owned as those of an EncodeResult.
class VYR_API DecodeResult {
public:
    /// One decoded section. Its views are made on first use, kept, and deleted with the wrapper;
    /// the key IDs it returns live as long as the result.
    class VYR_API DecodeEntry {
    public:
        DecodeEntry(internal::DecodeEntry* impl, bool owns)
            : impl(impl), owns(owns), data(nullptr), decryptionMAK(nullptr), decryptionMEK(nullptr),
              verificationMAK(nullptr), encryptedKeyIDs(nullptr)
        {}
        DecodeEntry(const DecodeEntry&) = delete;
        DecodeEntry& operator=(const DecodeEntry&) = delete;
        ~DecodeEntry();

        /// The decoded bytes.
        Data* peekData();
        bool wasEncrypted();
        bool wasSymmetricEncrypted();
        bool wasSigned();
        KeyIDList* peekEncryptedKeyIDs();
        /// A decryption status.
        int getDecryptionStatus();
        VYRCipherAlgorithm_ getEncryptionCipherAlgorithm();
        /// Taken from the data: outside input, never a safe path as it stands. Empty when none.
        String getSuggestedOutputFilename();
        const VYRKeyID& getDecryptionKeyID();
        /// VYRException (kVYRError_BadParams) unless the entry was encrypted and decrypted.
        const VYRKeyID& getDecryptionSubkeyID();
        /// The MAK that decrypted, or null when none did.
        MAK* peekDecryptionMAK();
        /// The MEK that decrypted; VYRException (kVYRError_BadParams) unless the entry was
        /// symmetric-encrypted.
        MEK* peekDecryptionMEK();
        /// A signature status; 0 on an unsigned entry, and for an e-mail what its worst
        /// signature found, over the parts that it covers.
        int getSignatureVerificationStatus();
        VYRHashAlgorithm_ getSignatureHashAlgorithm();
        int32_t getSignatureCreationTime();
        const VYRKeyID& getSignatureVerificationKeyID();
        const VYRKeyID& getSignatureVerificationSubkeyID();
        /// The MAK that verified, or null when none matched.
        MAK* peekSignatureVerificationMAK();

        internal::DecodeEntry* getImpl() const { return impl; }

    private:
        internal::DecodeEntry* impl;
        [[maybe_unused]] bool owns; ///< of the layout: this view never owns its core object
        Data* data;
        MAK* decryptionMAK;
        MEK* decryptionMEK;
        MAK* verificationMAK;
        KeyIDList* encryptedKeyIDs;
    };

    /// Walks the entries as EncodeResultIterator does.
    class VYR_API DecodeResultIterator {
    public:
        explicit DecodeResultIterator(const DecodeResult& result);
        DecodeResultIterator(const DecodeResultIterator&) = delete;
        DecodeResultIterator& operator=(const DecodeResultIterator&) = delete;
        ~DecodeResultIterator();

        bool hasNext();
        bool hasPrevious();
        DecodeEntry* next();
        DecodeEntry* previous();

        internal::DecodeResultIterator* getImpl() const { return impl; }

    private:
        internal::DecodeResultIterator* impl;
    };

    DecodeResult(internal::DecodeResult* impl, bool owns) : impl(impl), owns(owns) {}
    DecodeResult(const DecodeResult&) = delete;
    DecodeResult& operator=(const DecodeResult&) = delete;
    ~DecodeResult();

    internal::DecodeResult* getImpl() const { return impl; }

private:
    internal::DecodeResult* impl;
    bool owns;
};

} // namespace VYR::qel
