// Encoding e-mail with managed keys: the signer and the recipients found on the key server from
// the message's address headers, and one protected copy of the message per mail security format.

#include "qel/internal/Connection.h"
#include "qel/internal/Exception.h"
#include "qel/internal/KMSManager.h"
#include "qel/internal/KeyDatabases.h"
#include "qel/internal/SearchManager.h"
#include "qel/internal/SearchResults.h"
#include "qel/internal/VYRsdkUtil.h"

#include "common/ascii.h"

#include <vyr/mail/encrypt.h>
#include <vyr/mail/message.h>
#include <vyr/mail/mime.h>
#include <vyr/sdk/x509.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace VYR::qel::internal {

namespace {

using Message = Owned<VYRMailMessage, VYRMailDeleteMessage>;
using OptionList = Owned<VYROptionList, VYRFreeOptionList>;
using KeySet = Owned<VYRKeySet, VYRFreeKeySet>;
using KeyIter = Owned<VYRKeyIter, VYRFreeKeyIter>;
using AddressList = Owned<VYRMIMEMessageAddress, VYRMIMEMessageFreeAddressList>;
using PropertyData = Owned<void, VYRFreeData>;

/// Addresses in byte-wise order, without duplicates.
using AddressSet = std::set<std::string>;
using MAKList = std::vector<std::unique_ptr<MAK>>;
/// The MAKs found for each address.
using AddressMAKs = std::map<std::string, MAKList>;
using AddressKeyDBs = std::map<std::string, SharedKeyDB>;

constexpr unsigned long kSearchPageSize = 20;
constexpr int kFilterOpRE = 6;
constexpr const char* kRegexSpecials = "\\.^$|?*+()[]{}";

constexpr VYRMailSecurityFormat kFormatEML = 'E';
constexpr VYRMailSecurityFormat kFormatPartitioned = 'L';
constexpr VYRMailSecurityFormat kFormatMIME = 'M';
constexpr VYRMailSecurityFormat kFormatSMIME = 'S';
constexpr VYRMailSecurityFormat kFormatNone = 'c';

/// A mail security format and the output format code of the entries made in it.
struct FormatCode {
    VYRMailSecurityFormat letter;
    int32_t code;
};
constexpr FormatCode kFormatCodes[] = {
    {kFormatEML, kVYRqelEncodeOutputFormat_EmailEML},
    {kFormatPartitioned, kVYRqelEncodeOutputFormat_EmailPartitioned},
    {kFormatMIME, kVYRqelEncodeOutputFormat_EmailMIME},
    {kFormatSMIME, kVYRqelEncodeOutputFormat_EmailSMIME},
    {kFormatNone, kVYRqelEncodeOutputFormat_EmailNone},
};

/// The values of the preferred mail format property of a key.
struct PreferredFormat {
    uint32_t value;
    VYRMailSecurityFormat letter;
};
constexpr PreferredFormat kPreferredFormats[] = {
    {2, kFormatMIME}, {3, kFormatPartitioned}, {4, kFormatEML}, {5, kFormatSMIME}};

constexpr const char* kVisibleRecipientHeaders[] = {"TO", "CC"};
constexpr const char* kBlindRecipientHeader = "BCC";

void sCheck(int32_t code)
{
    if (code != kVYRError_NoErr)
        throw VYRException(code);
}

int32_t sCodeOfFormat(VYRMailSecurityFormat letter)
{
    for (const FormatCode& entry : kFormatCodes)
        if (entry.letter == letter)
            return entry.code;
    throw VYRException(kVYRError_BadParams);
}

VYRMailSecurityFormat sFormatOfCode(int32_t code)
{
    for (const FormatCode& entry : kFormatCodes)
        if (entry.code == code)
            return entry.letter;
    throw VYRException(kVYRError_BadParams);
}

SharedKeyDB sNewKeyDB(VYRContext* context)
{
    auto holder = std::make_shared<KeyDBHolder>();
    sCheck(VYRNewKeyDB(context, out(*holder)));
    return holder;
}

/// Parses the message for reading its headers; it refers to `data`.
Message sReadMessage(VYRContext* context, const unsigned char* data, unsigned long length)
{
    Message message;
    sCheck(VYRMailNewMessageFromData(context, reinterpret_cast<const char*>(data),
                                     static_cast<uint32_t>(length), nullptr, 0, out(message)));
    if (!VYRMailPeekMessageHeaders(message.get()))
        throw Exception("invalid message headers");
    return message;
}

/// Refuses group marks that do not pair up: outside quoted texts, comments and angle addresses a
/// colon opens a group and a semicolon closes it, so that "a@x; b@y" or an open group cannot
/// pass as a single mailbox and lose the addresses after it.
void sCheckGroupMarks(std::string_view value)
{
    bool quoted = false;
    bool angle = false;
    bool group = false;
    int comment = 0;
    for (size_t at = 0; at < value.size(); ++at) {
        const char c = value[at];
        if ((quoted || comment > 0) && c == '\\') {
            ++at;
        } else if (quoted) {
            quoted = c != '"';
        } else if (comment > 0) {
            comment += c == '(' ? 1 : c == ')' ? -1 : 0;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '(') {
            comment = 1;
        } else if (angle) {
            angle = c != '>';
        } else if (c == '<') {
            angle = true;
        } else if (c == ':' || c == ';') {
            if (group == (c == ':'))
                throw VYRException(kVYRError_MIMEHeaderSyntax);
            group = c == ':';
        }
    }
    if (group || quoted || angle || comment > 0)
        throw VYRException(kVYRError_MIMEHeaderSyntax);
}

/// The addresses of an address header value, group members included; an empty group adds none.
/// Text that is no address list throws VYRException(kVYRError_MIMEHeaderSyntax).
AddressSet sParseAddressHeader(const char* value)
{
    AddressSet addresses;
    const size_t length = std::strlen(value);
    if (ascii::trimmed(std::string_view(value, length)).empty())
        return addresses;
    sCheckGroupMarks(std::string_view(value, length));
    AddressList list;
    uint32_t consumed = 0;
    sCheck(VYRMIMEMessageParseAddress_List(value, static_cast<uint32_t>(length), &consumed,
                                           out(list)));
    if (consumed != length)
        throw VYRException(kVYRError_MIMEHeaderSyntax);
    for (const VYRMIMEMessageAddress* address = list.get(); address; address = address->next)
        for (const VYRMIMEMessageMailbox* box = address->mailboxes; box; box = box->next)
            if (box->address && *box->address)
                addresses.insert(box->address);
    return addresses;
}

/// The addresses of every header of that name.
AddressSet sAddressesOfHeaders(const VYRMailHeaders* headers, const char* name)
{
    AddressSet addresses;
    uint32_t index = 0;
    for (uint32_t start = 0;; start = index + 1) {
        const VYRMailHeader* header = VYRMailPeekHeader(headers, name, start, &index);
        if (!header)
            return addresses;
        addresses.merge(sParseAddressHeader(VYRMailPeekHeaderValue_VYRMailHeaderRef(header)));
    }
}

/// The addresses of a sender header; a value that is no address list names none, so that the
/// next header is asked.
AddressSet sSenderAddresses(const char* value)
{
    try {
        return sParseAddressHeader(value);
    } catch (const VYRException& failure) {
        if (failure.err() != kVYRError_MIMEHeaderSyntax)
            throw;
        return {};
    }
}

/// The smallest address of the first of FROM and SENDER that names one.
std::string sSenderAddress(const VYRMailHeaders* headers)
{
    for (const char* name : {"FROM", "SENDER"}) {
        const char* value = VYRMailPeekHeaderValue(headers, name);
        if (!value)
            continue;
        const AddressSet addresses = sSenderAddresses(value);
        if (!addresses.empty())
            return *addresses.begin();
    }
    throw Exception("no email address found in either the FROM or SENDER email headers");
}

/// Every MAK the filter finds, all pages.
MAKList sFetchMAKsFromFilter(Connection& connection, const Filter& filter)
{
    SearchManager searches(connection);
    const std::unique_ptr<MAKSearchResult> result(searches.MAKSearch(filter, kSearchPageSize));
    MAKList maks;
    MAKSearchResultIterator entries(*result);
    while (entries.hasNext())
        maks.emplace_back(entries.next()->getMAK());
    return maks;
}

/// A pattern that matches every text holding the address literally.
std::string sAddressPattern(const std::string& address)
{
    std::string pattern = ".*";
    for (char c : address) {
        if (std::strchr(kRegexSpecials, c))
            pattern += '\\';
        pattern += c;
    }
    return pattern + ".*";
}

/// A data property of a key object as text; empty when the object has none.
std::string sTextProperty(VYRKeyDBObj* object, uint32_t property)
{
    PropertyData data;
    size_t size = 0;
    if (VYRGetKeyDBObjAllocatedDataProperty(object, property, out(data), &size) != kVYRError_NoErr)
        return {};
    return std::string(static_cast<const char*>(data.get()), size);
}

/// Whether one of the addresses that a certificate names (subject and alternative names) is
/// exactly the address, ignoring case.
bool sCertificateNames(VYRKeyDBObj* certificate, const std::string& address)
{
    uint32_t count = 0;
    char* texts = nullptr;
    size_t size = 0;
    if (VYRX509GetEmailsPrintable(certificate, &count, &texts, &size) != kVYRError_NoErr)
        return false;
    const PropertyData held(texts);
    std::string_view rest(texts, size);
    for (uint32_t index = 0; index < count && !rest.empty(); ++index) {
        const std::string_view named = rest.substr(0, rest.find('\0'));
        if (ascii::iequals(named, address))
            return true;
        rest.remove_prefix(std::min(rest.size(), named.size() + 1));
    }
    return false;
}

/// Whether one user ID of the MAK's key, or one of its certificates, is exactly the address,
/// ignoring case. The server matches within user IDs, so a look-alike address that merely
/// contains this one must not pass.
bool sHoldsAddress(const MAK& mak, const std::string& address)
{
    const KeyDBHolder keys(mak.getKeyDB());
    KeyIter walk;
    sCheck(VYRNewKeyIterFromKeyDB(keys.get(), out(walk)));
    VYRKeyDBObj* key = nullptr;
    while (VYRKeyIterNextKeyDBObj(walk.get(), kVYRKeyDBObjKind_Key, &key) == kVYRError_NoErr) {
        VYRKeyDBObj* userID = nullptr;
        while (VYRKeyIterNextKeyDBObj(walk.get(), kVYRKeyDBObjKind_UserID, &userID) ==
               kVYRError_NoErr) {
            if (ascii::iequals(sTextProperty(userID, kVYRUserIDProperty_Address), address))
                return true;
            VYRKeyDBObj* certificate = nullptr;
            while (VYRKeyIterNextKeyDBObj(walk.get(), kVYRKeyDBObjKind_Signature, &certificate) ==
                   kVYRError_NoErr) {
                if (sCertificateNames(certificate, address))
                    return true;
            }
        }
    }
    return false;
}

/// The MAKs of the server for each address, only those that name exactly that address.
AddressMAKs sFetchMAKsForAddresses(Connection& connection, const AddressSet& addresses)
{
    AddressMAKs found;
    for (const std::string& address : addresses) {
        const std::unique_ptr<Filter> userID(Filter::userID(kFilterOpRE, sAddressPattern(address)));
        const std::unique_ptr<Filter> expired(Filter::keyIsExpired(false));
        const std::unique_ptr<Filter> revoked(Filter::keyIsRevoked(false));
        const std::unique_ptr<Filter> filter(Filter::AND3(*userID, *expired, *revoked));
        MAKList& maks = found[address];
        for (auto& mak : sFetchMAKsFromFilter(connection, *filter))
            if (sHoldsAddress(*mak, address))
                maks.push_back(std::move(mak));
    }
    return found;
}

/// Copies the keys of the MAKs into the target, leaving out those known not to encrypt.
void sConsolidateMAKsToKeyDB(const MAKList& maks, VYRKeyDB* target)
{
    for (const auto& mak : maks) {
        const KeyDBHolder keys(mak->getKeyDB());
        unsigned char canEncrypt = 0;
        const int32_t read = VYRGetKeyDBObjBooleanProperty(VYRsdkUtil::firstKeyInKeyDB(keys.get()),
                                                           kVYRKeyProperty_CanEncrypt, &canEncrypt);
        if (read == kVYRError_NoErr && !canEncrypt)
            continue;
        sCheck(VYRCopyKeys(VYRPeekKeyDBRootKeySet(keys.get()), target, nullptr));
    }
}

/// The format a key asks for by its properties; `none` when its properties say nothing.
VYRMailSecurityFormat sPreferredFormat(VYRKeyDBObj* key)
{
    PropertyData data;
    size_t size = 0;
    if (VYRGetKeyDBObjAllocatedDataProperty(key, kVYRKeyProperty_PreferredMailFormat, out(data),
                                            &size) == kVYRError_NoErr &&
        size >= sizeof(uint32_t)) {
        uint32_t value = 0;
        std::memcpy(&value, data.get(), sizeof value);
        for (const PreferredFormat& preferred : kPreferredFormats)
            if (preferred.value == value)
                return preferred.letter;
    }
    PropertyData mime;
    size = 0;
    const int32_t read = VYRGetKeyDBObjAllocatedDataProperty(
        key, kVYRKeyProperty_PrefersOpenPGPMIME, out(mime), &size);
    const bool prefersMIME = read == kVYRError_NoErr && size >= 1 &&
                             static_cast<const unsigned char*>(mime.get())[0] != 0;
    return prefersMIME ? kFormatMIME : kFormatPartitioned;
}

/// The format of one address: the first OpenPGP key decides; keys made from certificates alone
/// ask for S/MIME; no readable key asks for none.
VYRMailSecurityFormat sFormatOfKeys(VYRKeyDB* keys)
{
    KeyIter walk;
    sCheck(VYRNewKeyIterFromKeyDB(keys, out(walk)));
    bool certificateOnly = false;
    VYRKeyDBObj* key = nullptr;
    while (VYRKeyIterNextKeyDBObj(walk.get(), kVYRKeyDBObjKind_Key, &key) == kVYRError_NoErr) {
        unsigned char isCertificate = 0;
        if (VYRGetKeyDBObjBooleanProperty(key, kVYRKeyProperty_IsCertificateOnly, &isCertificate) !=
            kVYRError_NoErr)
            continue;
        if (!isCertificate)
            return sPreferredFormat(key);
        certificateOnly = true;
    }
    return certificateOnly ? kFormatSMIME : kFormatNone;
}

/// The key IDs that the keys of a group ask to be encrypted to as well, each once.
std::vector<VYRKeyID> sAdditionalKeyIDs(VYRKeyDB* group)
{
    std::vector<VYRKeyID> ids;
    KeySet snapshot;
    sCheck(VYRNewKeySet(group, out(snapshot)));
    KeyIter keys;
    sCheck(VYRNewKeyIterFromKeySet(snapshot.get(), out(keys)));
    VYRKeyDBObj* key = nullptr;
    while (VYRKeyIterNextKeyDBObj(keys.get(), kVYRKeyDBObjKind_Key, &key) == kVYRError_NoErr) {
        KeySet requests;
        sCheck(VYRNewEmptyInclusiveKeySet(group, out(requests)));
        sCheck(VYRGetAdditionalRecipientRequests(key, requests.get()));
        KeyIter requested;
        sCheck(VYRNewKeyIterFromKeySet(requests.get(), out(requested)));
        VYRKeyDBObj* request = nullptr;
        while (VYRKeyIterNextKeyDBObj(requested.get(), kVYRKeyDBObjKind_Key, &request) ==
               kVYRError_NoErr) {
            VYRKeyID id{};
            sCheck(VYRGetKeyID(request, &id));
            const bool known = std::ranges::any_of(
                ids, [&](const VYRKeyID& seen) { return VYRCompareKeyIDs(&seen, &id) == 0; });
            if (!known)
                ids.push_back(id);
        }
    }
    return ids;
}

/// Adds to the group the keys of the MAKs that hold the additional decryption keys its keys ask
/// for. The requests of the keys so added are not followed.
void sAddAdditionalDecryptionKeys(Connection& connection, VYRKeyDB* group)
{
    for (const VYRKeyID& id : sAdditionalKeyIDs(group)) {
        const std::unique_ptr<Filter> keyID(Filter::keyID(id));
        const std::unique_ptr<Filter> expired(Filter::keyIsExpired(false));
        const std::unique_ptr<Filter> revoked(Filter::keyIsRevoked(false));
        const std::unique_ptr<Filter> filter(Filter::AND3(*keyID, *expired, *revoked));
        sConsolidateMAKsToKeyDB(sFetchMAKsFromFilter(connection, *filter), group);
    }
}

/// The recipients of one format: their keys, and the addresses they were found for.
struct Group {
    SharedKeyDB keys;
    AddressSet addresses;
};

/// The working state of one e-mail encode.
class EmailEncode {
public:
    EmailEncode(Connection& connection, const EncodeOptions& options, const unsigned char* data,
                unsigned long length)
        : connection_(connection), context_(connection.getVYRContext()), options_(options),
          data_(data), length_(length)
    {
        sCheck(VYRNewOptionList(context_, out(signingOptions_)));
    }

    void run(EncodeResult* result)
    {
        chooseSigner();
        chooseRecipients();
        formGroups();
        for (auto& [letter, group] : groups_)
            result->addEntry(encodeGroup(letter, group).release());
        for (auto& [letter, group] : blindGroups_)
            result->addEntry(encodeGroup(letter, group).release());
    }

private:
    bool autoFormat() const { return options_.outputFormat == kVYRqelEncodeOutputFormat_EmailAuto; }

    void chooseSigner()
    {
        if (options_.signer) {
            signerKeys_ = buildSignerKeyDB(*options_.signer, &signingKey_);
            signer_ = std::make_unique<MAK>(*options_.signer->mak);
            sCheck(VYRAppendOptionList(signingOptions_.get(), options_.signer->mak->getPassphrase(),
                                       VYROLastOption(context_)));
            return;
        }
        if (!autoFormat())
            return;
        std::string sender;
        {
            const Message message = sReadMessage(context_, data_, length_);
            sender = sSenderAddress(VYRMailPeekMessageHeaders(message.get()));
        }
        AddressMAKs found = sFetchMAKsForAddresses(connection_, {sender});
        MAKList& maks = found[sender];
        if (maks.empty())
            return;
        signer_ = std::move(maks.front());
        signerKeys_ = std::make_shared<KeyDBHolder>(signer_->getKeyDB());
        signingKey_ = VYRsdkUtil::firstKeyInKeyDB(signerKeys_->get());
    }

    void chooseRecipients()
    {
        if (!options_.encryptionMAKs.empty()) {
            std::vector<VYRKeyDBObj*> unused;
            keyDBs_[""] = buildKeyDBForEncodeMAK(context_, options_.encryptionMAKs, unused);
            MAKList& maks = maks_[""];
            for (const auto& recipient : options_.encryptionMAKs)
                maks.push_back(std::make_unique<MAK>(*recipient->mak));
            return;
        }
        if (!autoFormat()) {
            keyDBs_[""] = sNewKeyDB(context_);
            maks_[""];
            return;
        }
        AddressSet addresses;
        {
            const Message message = sReadMessage(context_, data_, length_);
            const VYRMailHeaders* headers = VYRMailPeekMessageHeaders(message.get());
            for (const char* name : kVisibleRecipientHeaders)
                addresses.merge(sAddressesOfHeaders(headers, name));
            // An address that the message also shows is served with the others.
            for (const std::string& address : sAddressesOfHeaders(headers, kBlindRecipientHeader))
                if (!addresses.contains(address))
                    blind_.insert(address);
            hideBlindCopies_ = VYRMailPeekHeader(headers, "Bcc", 0, nullptr) != nullptr;
        }
        addresses.insert(blind_.begin(), blind_.end());
        maks_ = sFetchMAKsForAddresses(connection_, addresses);
        for (const auto& [address, maks] : maks_) {
            SharedKeyDB keys = sNewKeyDB(context_);
            sConsolidateMAKsToKeyDB(maks, keys->get());
            keyDBs_[address] = std::move(keys);
        }
    }

    void formGroups()
    {
        for (const auto& [address, keys] : keyDBs_) {
            const VYRMailSecurityFormat letter =
                autoFormat() ? sFormatOfKeys(keys->get()) : sFormatOfCode(options_.outputFormat);
            // Each blind copy goes to its own recipient alone, so that no other learns of it.
            Group& group = blind_.contains(address)
                               ? blindGroups_.emplace_back(letter, Group{}).second
                               : groups_[letter];
            if (!group.keys)
                group.keys = sNewKeyDB(context_);
            sCheck(VYRCopyKeys(VYRPeekKeyDBRootKeySet(keys->get()), group.keys->get(), nullptr));
            group.addresses.insert(address);
        }
    }

    std::unique_ptr<EncodeEntry> encodeGroup(VYRMailSecurityFormat letter, Group& group)
    {
        sAddAdditionalDecryptionKeys(connection_, group.keys->get());
        const bool hasRecipients = VYRsdkUtil::countKeysInKeyDB(group.keys->get()) > 0;
        VYRMailSecurityFormat format = letter;
        if (autoFormat() && letter == kFormatNone && signingKey_ && !hasRecipients)
            format = kFormatPartitioned;

        VYRMailEncryptAndSignOptions mail{};
        mail.format = format;
        mail.recipients = hasRecipients ? VYRPeekKeyDBRootKeySet(group.keys->get()) : nullptr;
        mail.signingKey = signingKey_;
        mail.skipIfSecured = 1;
        mail.signingKeyOptions = signingOptions_.get();

        Message copy;
        sCheck(VYRMailNewMessageFromData(context_, reinterpret_cast<const char*>(data_),
                                         static_cast<uint32_t>(length_), nullptr, 1, out(copy)));
        if (hideBlindCopies_)
            VYRMailDeleteHeader(VYRMailPeekMessageHeaders(copy.get()), "Bcc");
        VYRMailEncryptAndSignResult outcome{};
        sCheck(VYRMailEncryptAndSignMessage(context_, copy.get(), &mail, &outcome));

        auto entry = std::make_unique<EncodeEntry>();
        const char* bytes = nullptr;
        uint32_t size = 0;
        sCheck(VYRMailPeekMessageData(copy.get(), &bytes, &size));
        entry->data.setData(reinterpret_cast<const unsigned char*>(bytes), size);
        entry->status = outcome.error;
        entry->encodingFormat = sCodeOfFormat(format);
        entry->encrypted = outcome.encrypted != 0;
        entry->signedEntry = outcome.signed_ != 0;
        if (signer_)
            entry->signatureMAK = std::make_shared<MAK>(*signer_);
        for (const std::string& address : group.addresses) {
            if (!address.empty())
                entry->recipients.addString(address);
            MAKList& maks = maks_[address];
            while (!maks.empty()) {
                entry->recipientMAKs.add(std::move(maks.back()));
                maks.pop_back();
            }
        }
        return entry;
    }

    Connection& connection_;
    VYRContext* context_;
    const EncodeOptions& options_;
    const unsigned char* data_;
    unsigned long length_;
    OptionList signingOptions_;
    SharedKeyDB signerKeys_;
    VYRKeyDBObj* signingKey_ = nullptr;
    std::unique_ptr<MAK> signer_;
    AddressMAKs maks_;
    AddressKeyDBs keyDBs_;
    std::map<VYRMailSecurityFormat, Group> groups_;
    /// The Bcc addresses that To and Cc do not name, and their groups of one, in address order.
    AddressSet blind_;
    std::vector<std::pair<VYRMailSecurityFormat, Group>> blindGroups_;
    /// Whether the copies lose their Bcc header: the recipients were taken from the headers.
    bool hideBlindCopies_ = false;
};

} // namespace

void KMSManager::encodeEmailData(EncodeResult* result, const EncodeOptions& options,
                                 const unsigned char* data, unsigned long length)
{
    // The mail engine reads a message of 32-bit length; a longer one is refused, never cut.
    if (length > UINT32_MAX)
        throw VYRException(kVYRError_BadParams);
    EmailEncode(connection_, options, data, length).run(result);
}

} // namespace VYR::qel::internal
