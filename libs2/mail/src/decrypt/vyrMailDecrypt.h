// What the pieces of decrypt-and-verify share: the walk's context, decode runs and their sections,
// and the walk, shape handlers and rebuilders that call each other.

#pragma once

#include "annotations/vyrMailAnnotations.h"

#include <vyr/mail/decrypt.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace VYRMail {

/// The named parts of one message in walk order, depth first, so that each detached signature
/// file finds its part without a walk of the tree.
struct NamedParts {
    /// The parts of one name, and where the first that no signature file has taken may be.
    struct Queue {
        std::vector<VYRMailPart*> parts;
        size_t next = 0;
    };
    std::unordered_map<std::string, Queue> byName;
    /// Signature files deleted since the index was built; their entries are skipped.
    std::unordered_set<const VYRMailPart*> deleted;
};

/// The state that one decrypt-and-verify call shares between its levels.
struct DecryptContext {
    VYRContext* context = nullptr;
    std::optional<std::string> sender;
    VYRKeySet* decryptionKeys = nullptr; // the keys that decrypted the message, owned
    VYRMailDecryptAndVerifyOptions* options = nullptr;
    VYRMailDecryptAndVerifyResult* result = nullptr;
    int32_t recursionBudget = 0;
    /// What decoding has released so far, against the decompression cap.
    uint64_t decodedTotal = 0;
    /// The key work of the call so far, against its bound: one for each protected section, and
    /// what the crypto layer counts of its OpenPGP decodes (each passphrase tried and each
    /// session-key packet opened, nested ones too), or of S/MIME one for each recipient that the
    /// call's keys hold at each try to open it.
    uint64_t keyWork = 0;
    /// The call passed its cap or its bound: no further decode starts.
    bool overBound = false;
    /// The parts that a detached signature file has already been checked against, by serial: a
    /// part freed later must not pass its mark on to a new part at its address.
    std::unordered_set<uint64_t> signatureTaken;
    /// The named parts of each message searched so far; dropped whenever the walk edits the tree
    /// in a way that the signature file handler has not recorded in it.
    std::unordered_map<const VYRMailMessage*, NamedParts> namedParts;
    /// Set by a handler whose edits, if any, left `namedParts` valid.
    bool namedPartsKept = false;
    /// How many errors the walk has deferred; a deferred error may leave an edit half done.
    uint64_t deferrals = 0;

    const char* senderOrNull() const { return sender ? sender->c_str() : nullptr; }
};

/// One section of a decode's input: passed-through text, an armored block, binary data.
struct DecryptSection {
    DecryptSection() = default;
    DecryptSection(const DecryptSection&) = delete;
    DecryptSection& operator=(const DecryptSection&) = delete;
    ~DecryptSection();

    std::optional<std::string> name; // file name the data suggested
    void* output = nullptr;          // block of the crypto layer, or the run's signed data
    size_t outputLength = 0;
    bool outputIsSignedData = false; // then not owned
    size_t inputOffset = 0;
    bool undecrypted = false;
    bool passedThrough = false; // plain input, copied: it counts against no cap
    bool counted = false;       // the output counts against the call's cap
    std::optional<std::string> charset;
    VYRMailAnnotationRef annotation;

    void releaseOutput();
    std::string_view outputView() const
    {
        return {static_cast<const char*>(output), output ? outputLength : 0};
    }
    bool secured() const { return annotation && (annotation->encrypted || annotation->isSigned); }
};

/// One run of the decoder over one piece of protected data, and what its events told.
struct DecryptRun {
    DecryptRun(DecryptContext& walk, uint32_t format);
    DecryptRun(const DecryptRun&) = delete;
    DecryptRun& operator=(const DecryptRun&) = delete;
    ~DecryptRun();

    DecryptContext& walk;
    uint32_t format;
    std::vector<std::unique_ptr<DecryptSection>> sections;
    bool secured = false;
    std::string_view signedData;         // what a detached signature covers; not owned
    VYRKeyDB* recipientsKeyDB = nullptr; // one reference held
    bool inSection = false;
    std::string_view input; // the input of a text run
    bool hasInput = false;
    int32_t eventBudget = 0;
    uint32_t sectionKeyPackets = 0; // of the current section, that the call's keys hold
    bool smime = false;             // the run decodes CMS, whose key work the handler counts

    DecryptSection* current() const { return sections.empty() ? nullptr : sections.back().get(); }
};

/// Which standard decode a run makes.
enum class DecodeKind { Text, Attachment, MIME, SMIME };

/// Decodes `data` with the run's event handler; gives the crypto layer's code.
int32_t decodeData(DecryptRun& run, std::string_view data, DecodeKind kind);

/// Stores a part's error in the result when it is the first, and gives 0 so the walk goes on;
/// running out of memory is given back.
int32_t deferError(DecryptContext& walk, int32_t code, const char* reason);

/// The walk: decrypts and verifies `*part` and what is below it, replacing parts as it goes.
int32_t decryptAndVerifyPart(DecryptContext& walk, VYRMailPart** part, uint8_t* changed);

// Shape handlers; each sets *changed and gives a code, with decode errors deferred.
int32_t decryptAttachmentPart(DecryptContext& walk, VYRMailPart** part, uint8_t* changed);
int32_t decryptTextPart(DecryptContext& walk, VYRMailPart** part, uint8_t* changed);
int32_t decryptSMIMEPart(DecryptContext& walk, VYRMailPart** part, bool multipartSigned,
                         uint8_t* changed);
int32_t decryptMIMEPart(DecryptContext& walk, VYRMailPart** part, bool isSigned, uint8_t* changed);
int32_t decryptAlternativePart(DecryptContext& walk, VYRMailPart** part, uint8_t* changed);
int32_t decryptMixedPart(DecryptContext& walk, VYRMailPart** part, uint8_t* changed);
int32_t decryptDetachedSignaturePart(DecryptContext& walk, VYRMailPart** part, uint8_t* changed);

// HTML bodies and the mail server plug-in's shapes.
bool isEncodedSpecialHTMLAttachment(const VYRMailPart* part);
/// Whether a multipart/mixed is the shape the plug-in leaves of a multipart/encrypted: exactly one
/// control part, which reads "Version: 1", and exactly one application/octet-stream among other
/// children. A control part that cannot be read answers no.
bool isExchangePluginModifiedMultipartEncrypted(VYRMailPart* part);
/// A visit callback: a decoded special HTML attachment becomes an inline part.
int32_t makeSpecialHTMLAttachmentInline(VYRMailPart* part, void* unused);
/// Repairs the shapes the plug-in leaves behind; throws.
void normalizeSpecialShapes(DecryptContext& walk, VYRMailPart* part);
int32_t decryptHTMLBodyPart(DecryptContext& walk, VYRMailPart** part, uint8_t* changed);
int32_t decryptSpecialHTMLAttachment(DecryptContext& walk, VYRMailPart** part, uint8_t* changed);

/// The sender of a message: the address of its one From field's one mailbox, read with nothing
/// left over. None without such a field, when it cannot be read, names several mailboxes, or shows
/// in its display name or comments an address other than its own.
std::optional<std::string> firstSenderOf(VYRMailMessage* message);

/// A signature that covers a whole embedded message was checked against the sender of the layer
/// that held it, while the reader sees the message's own From: it stays a match only when its
/// signer is that sender. Marks the others of the tree mismatched.
void mismatchForeignEmbeddedSigners(VYRMailPart* top);

/// Lifts the one decrypted viewer message of `message` into its place; `sender` (optional)
/// stands for the message's sender.
int32_t promoteViewerParts(DecryptContext& walk, VYRMailMessage* message, const char* sender);

/// Rebuilds a protected leaf from a run; throws. Gives the part that now stands in its place.
VYRMailPart* replacePartWithDecryptData(DecryptContext& walk, VYRMailPart* part, DecryptRun& run);

/// Replaces a part by the complete MIME entities a run released; throws. *part becomes the
/// replacement, or stays (detached) when the replacement was spliced into the parent.
void replacePartWithFullPartDecryptData(DecryptContext& walk, VYRMailPart** part, DecryptRun& run);

} // namespace VYRMail
