// Address header values as lists of mailboxes and groups, and the message-level values of the
// parse tree: From, Sender, Message-ID and MIME-Version.

#include "mime/vyrMIMELibParser.h"
#include "mime/vyrMIMELibTree.h"

#include "common/ascii.h"

#include <charconv>
#include <string>

using namespace VYRMail;

namespace {

using Mailboxes = std::unique_ptr<VYRMIMEMessageMailbox, decltype(&VYRMIMEMessageFreeMailboxList)>;
using Addresses = std::unique_ptr<VYRMIMEMessageAddress, decltype(&VYRMIMEMessageFreeAddressList)>;

// VYRMIMEMessagePeekMIME_VersionField gives this out before it reads anything, so a caller whose
// message has no readable field still holds 1.0 next to the error code.
constexpr double kDefaultMIMEVersion = 1.0;

/// The phrase without commas (of the two overloads, the production).
constexpr VYRMIMEParser::Method kPhrase = &VYRMIMEParser::parsePhrase;

/// The productions of an address, which read UTF-8 in names and addresses.
uint32_t sRead(VYRMIMEParser::Method production, const char* data, uint32_t length,
               VYRMIMEParserToken* token = nullptr)
{
    return parseInternational(production, data, length, token);
}

// Returns the count of bytes skipped, so that callers add it to their position. It goes through
// sRead to read blanks and comments in the same way as the address productions do.
uint32_t sSkipCFWS(const char* data, uint32_t length)
{
    return sRead(&VYRMIMEParser::parseCFWS, data, length);
}

/// A token whose text is freed with it.
struct OwnedToken {
    VYRMIMEParserToken token = kVYRMIMEParserTokenInit;

    OwnedToken() = default;
    // A copy would hold the same text pointer, and both destructors would free it.
    OwnedToken(const OwnedToken&) = delete;
    OwnedToken& operator=(const OwnedToken&) = delete;
    ~OwnedToken() { std::free(token.text); }

    VYRMIMEParserToken* get() { return &token; }
    bool empty() const { return token.length == 0; }
    // A token that stored nothing has a null text; it is viewed as an empty string, so callers can
    // pass the result on without a test.
    std::string_view text() const { return view(token.text ? token.text : "", token.length); }
};

Mailboxes sNewMailbox(std::string_view displayName, std::string_view address)
{
    // The record gets its owner before the strings are made, so an exception on the way releases
    // it through the function that also frees whole lists.
    Mailboxes mailbox(newRecord<VYRMIMEMessageMailbox>(), VYRMIMEMessageFreeMailboxList);
    mailbox->displayName = newString(displayName);
    mailbox->address = newString(address);
    return mailbox;
}

/// What one mailbox read gives: the mailbox and the bytes it took.
struct MailboxRead {
    Mailboxes mailbox{nullptr, VYRMIMEMessageFreeMailboxList};
    uint32_t consumed = 0;
};

/// What the items of one list know of the comma phrases read before them. An item that starts
/// after a comma inside the phrase of an earlier item, which no angle address followed, would read
/// a phrase that ends at the same place with the same result; so it is not read again, and a list
/// such as "a,a,a,..." costs linear time.
struct CommaPhraseMemo {
    const char* start = nullptr;
    const char* end = nullptr;

    // Both bounds are excluded. With a phrase over bytes 0 to 9, start is 0 and end is 10: items
    // at 1 to 9 are covered, while an item at 10 begins new text and gets its own phrase read. The
    // default pair of null pointers covers nothing.
    bool covers(const char* at) const { return at > start && at < end; }
};

/// Reads one mailbox.
MailboxRead sMailbox(const char* data, uint32_t length, bool allowCommas,
                     CommaPhraseMemo* memo = nullptr)
{
    // The pointer comparison has a meaning because the items of one list are positions in one
    // buffer; a memo must not be carried over to another buffer.
    const bool phraseHasNoAddress = memo && allowCommas && memo->covers(data);
    OwnedToken phrase;
    uint32_t phraseBytes = 0;
    // The phrase is needed at one of two points: before the angle address or, when the memo lets
    // that step be skipped, as the last resort below. It is read at most once per call.
    const auto readPhrase = [&] {
        phraseBytes = sRead(allowCommas ? &VYRMIMEParser::parseComma_Phrase : kPhrase, data, length,
                            phrase.get());
        if (phrase.token.error)
            fail(phrase.token.error, "phrase");
    };

    MailboxRead read;
    if (!phraseHasNoAddress) {
        readPhrase();
        OwnedToken angle;
        // The angle address must follow the phrase directly. With no phrase, phraseBytes is 0 and
        // the angle address is looked for at the very start, which gives a mailbox with an empty
        // display name.
        const uint32_t angleBytes = sRead(&VYRMIMEParser::parseAngle_Addr, data + phraseBytes,
                                          length - phraseBytes, angle.get());
        if (angle.token.error)
            fail(angle.token.error, "angle address");
        // An angle address that took bytes but left no text is not accepted; the bare address is
        // then tried from the start of the data.
        if (angleBytes && !angle.empty()) {
            read.mailbox = sNewMailbox(phrase.text(), angle.text());
            read.consumed = phraseBytes + angleBytes;
            return read;
        }
        // Recorded only when the phrase took bytes and no usable angle address came after it,
        // which is the fact that later items rely on through covers().
        if (memo && allowCommas && phraseBytes)
            *memo = {data, data + phraseBytes};
    }

    OwnedToken address;
    // Read from data again and not from behind the phrase, because the phrase may already have
    // taken the part before the '@' as a word.
    const uint32_t addressBytes =
        sRead(&VYRMIMEParser::parseAddr_Spec, data, length, address.get());
    if (address.token.error)
        fail(address.token.error, "address");
    if (addressBytes && !address.empty()) {
        read.mailbox = sNewMailbox("", address.text());
        read.consumed = addressBytes;
        return read;
    }

    // The phrase that the memo let us skip is needed after all, for its text and its length.
    if (phraseHasNoAddress)
        readPhrase();
    if (phrase.empty())
        fail(kVYRError_MIMEEmptyToken, "no mailbox");
    // A lone phrase stands as the address itself: the value "root" gives the address "root" and an
    // empty display name.
    read.mailbox = sNewMailbox("", phrase.text());
    read.consumed = phraseBytes;
    return read;
}

/// Skips the commas before an item of a list, with the white space and comments around them:
/// an empty item is no item.
uint32_t sSkipSeparators(const char* data, uint32_t length, uint32_t at)
{
    // Tells two results apart. Without a comma the position comes back unchanged, in front of any
    // blanks; after a comma it comes back behind the blanks too. For " , ,b" from 0 the commas at
    // 1 and 3 are passed and the result is 4. A text that ends after its commas gives length.
    bool afterComma = false;
    for (;;) {
        const uint32_t space = sSkipCFWS(data + at, length - at);
        if (at + space >= length || data[at + space] != ',')
            return afterComma ? at + space : at;
        at += space + 1;
        afterComma = true;
    }
}

Mailboxes sMailboxList(const char* data, uint32_t length, uint32_t& consumed,
                       bool allowTrailingText, bool allowCommas)
{
    // The list owns all linked mailboxes through its head, and tail is a plain pointer to the last
    // one, so a failure at the end of the function frees what was read.
    Mailboxes list(nullptr, VYRMIMEMessageFreeMailboxList);
    VYRMIMEMessageMailbox* tail = nullptr;
    uint32_t at = 0;
    CommaPhraseMemo memo;
    const auto readItem = [&](uint32_t start) {
        MailboxRead read;
        // A failed item adds nothing and leaves the position where it was. Whether that spoils the
        // list is decided by the text left over at the end.
        try {
            read = sMailbox(data + start, length - start, allowCommas, &memo);
        } catch (const VYRException&) {
            return false;
        }
        VYRMIMEMessageMailbox* mailbox = read.mailbox.release();
        if (tail)
            tail->next = mailbox;
        else
            list.reset(mailbox);
        tail = mailbox;
        at = start + read.consumed;
        return true;
    };

    readItem(sSkipSeparators(data, length, 0));
    for (;;) {
        // next looks beyond the blanks, but at follows it only at the end of the value or past a
        // comma. When other text follows a mailbox, the blanks between them are not counted as
        // consumed.
        const uint32_t next = at + sSkipCFWS(data + at, length - at);
        if (next >= length) {
            // Blanks and comments that end the value belong to its last mailbox:
            // "root@host (Cron Daemon)" is one whole mailbox.
            at = next;
            break;
        }
        if (data[next] != ',')
            break;
        const uint32_t start = sSkipSeparators(data, length, next);
        // The position moves behind the commas before the item is read, so a failed item cannot
        // bring the loop back to the same comma. It also lets a value end in commas: in "a@b,,"
        // the position reaches 5, the end, and the list keeps its one mailbox.
        at = start;
        readItem(start);
    }
    // A list without a mailbox fails in either mode. Text left over fails only when the caller
    // does not allow it; sAddress allows it for the members of a group, since the ';' comes after
    // them.
    if (!list || (at < length && !allowTrailingText))
        fail(kVYRError_MIMEHeaderSyntax, "2", Site::here("VYRMIMEMessageParseMailbox_List"));
    consumed = at;
    return list;
}

/// One address: a group "name: mailboxes;" or one mailbox.
Addresses sAddress(const char* data, uint32_t length, uint32_t& consumed,
                   CommaPhraseMemo* memo = nullptr)
{
    Addresses address(newRecord<VYRMIMEMessageAddress>(), VYRMIMEMessageFreeAddressList);
    OwnedToken phrase;
    // The group name is tried first, with the phrase that stops at commas, so a name cannot reach
    // over a comma to a colon further on.
    const uint32_t phraseBytes = sRead(kPhrase, data, length, phrase.get());
    if (phrase.token.error)
        fail(phrase.token.error, "phrase");
    if (phraseBytes < length && data[phraseBytes] == ':') {
        uint32_t at = phraseBytes + 1;
        Mailboxes members(nullptr, VYRMIMEMessageFreeMailboxList);
        try {
            uint32_t read = 0;
            // The position moves only if the members parse. For "list:;" the phrase takes 4 bytes,
            // at becomes 5, the member list throws, and the ';' at 5 still closes the group:
            // consumed is 6 and mailboxes is null.
            members = sMailboxList(data + at, length - at, read, true, true);
            at += read;
        } catch (const VYRException&) {
            // A group whose members do not parse is empty.
        }
        at += sSkipCFWS(data + at, length - at);
        // The ';' is what makes it a group. Without it nothing has been stored in address yet, and
        // the whole text is read again below as a mailbox.
        if (at < length && data[at] == ';') {
            ++at;
            at += sSkipCFWS(data + at, length - at);
            address->groupName = newString(phrase.text());
            address->mailboxes = members.release();
            consumed = at;
            return address;
        }
    }
    // Starts again at the first byte, now with commas allowed in the name, so "Doe, Jane <j@host>"
    // comes out as one mailbox.
    MailboxRead read = sMailbox(data, length, true, memo);
    address->mailboxes = read.mailbox.release();
    consumed = read.consumed;
    return address;
}

Addresses sAddressList(const char* data, uint32_t length)
{
    Addresses list(nullptr, VYRMIMEMessageFreeAddressList);
    VYRMIMEMessageAddress* tail = nullptr;
    const auto append = [&](Addresses address) {
        // Nothing between the release and the linking can throw, so the node is never without an
        // owner.
        VYRMIMEMessageAddress* node = address.release();
        if (tail)
            tail->next = node;
        else
            list.reset(node);
        tail = node;
    };
    CommaPhraseMemo memo;
    const auto readItem = [&](uint32_t start) -> uint32_t {
        // On failure the start of the unread item comes back. For a later item the second loop
        // below then finds text that is not a comma and fails the list; a first item that cannot
        // be read is passed over instead.
        try {
            uint32_t consumed = 0;
            Addresses address = sAddress(data + start, length - start, consumed, &memo);
            append(std::move(address));
            return start + consumed;
        } catch (const VYRException&) {
            return start;
        }
    };

    uint32_t at = readItem(sSkipSeparators(data, length, 0));
    // Whatever follows the first address up to the next comma is passed over. That comma may lie
    // inside a quoted string of the first item's phrase, so what the memo knows no longer holds.
    for (;;) {
        // Comments are skipped whole, so a comma inside one, as in "(a, b)", does not end the
        // search.
        at += sSkipCFWS(data + at, length - at);
        if (at >= length || data[at] == ',')
            break;
        ++at;
    }
    memo = {};
    while (at < length) {
        // Later items must reach a comma or the end of the value. sSkipSeparators passes at least
        // this comma, so each turn moves forward, and a trailing comma brings at to length and
        // ends the loop.
        if (data[at] != ',')
            fail(kVYRError_MIMEHeaderSyntax, "null start",
                 Site::here("VYRMIMEMessageParseAddress_List"));
        at = readItem(sSkipSeparators(data, length, at));
        at += sSkipCFWS(data + at, length - at);
    }
    if (!list)
        fail(kVYRError_MIMEHeaderSyntax, "no address");
    return list;
}

int32_t sParseMailboxList(const char* data, uint32_t length, uint32_t* consumed,
                          unsigned char allowTrailingText, bool allowCommas,
                          VYRMIMEMessageMailbox** list)
{
    return guarded([&] {
        clearOut(consumed, list);
        require(data, "null data");
        uint32_t read = 0;
        Mailboxes parsed = sMailboxList(data, length, read, allowTrailingText, allowCommas);
        give(consumed, read);
        // Ownership passes to the caller here. If no list is wanted, parsed frees the mailboxes
        // and the call serves to check the text and measure it.
        if (list)
            *list = parsed.release();
    });
}

VYRMIMEPart& sTopPart(VYRMIMEMessage& message)
{
    VYRMIMEPart* top = nullptr;
    check(VYRMIMEMessagePeekTopPart(&message, &top), "top part");
    return *top;
}

/// The raw value of a field of the top part; kVYRError_MatchNotFound without it.
std::string_view sTopField(VYRMIMEMessage& message, const char* name)
{
    VYRMIMEHeaderField* field = findHeaderField(sTopPart(message), name);
    if (!field)
        fail(kVYRError_MatchNotFound, "no such field");
    return valueData(*field);
}

VYRMIMEMessageMailbox* sFrom(VYRMIMEMessage& message)
{
    // The parsed list is stored in the message, and later calls return it without looking at the
    // field. A failed parse stores nothing, so the next call parses again.
    if (!message.from) {
        const std::string_view value = sTopField(message, "From");
        uint32_t consumed = 0;
        message.from =
            sMailboxList(value.data(), static_cast<uint32_t>(value.size()), consumed, false, true)
                .release();
    }
    return message.from;
}

VYRMIMEMessageMailbox* sSender(VYRMIMEMessage& message)
{
    if (!message.sender) {
        const std::string_view value = sTopField(message, "Sender");
        // Reads one mailbox and drops the consumed count, so text that follows it in the value is
        // ignored, whereas sFrom fails on such text.
        message.sender =
            sMailbox(value.data(), static_cast<uint32_t>(value.size()), true).mailbox.release();
    }
    return message.sender;
}

constexpr const char* kMessageIDField = "VYRMIMEMessagePeekMessage_IDField";
constexpr const char* kMIMEVersionField = "VYRMIMEMessagePeekMIME_VersionField";

/// Reads one piece of a Message-ID or fails with its label.
uint32_t sRequirePiece(uint32_t bytes, const char* label)
{
    // Zero bytes means that the piece is missing. Otherwise the count is passed through, so the
    // caller can add it to its position in one step.
    if (!bytes)
        fail(kVYRError_MIMEHeaderSyntax, label, Site::here(kMessageIDField));
    return bytes;
}

const char* sMessageID(VYRMIMEMessage& message)
{
    if (message.messageID)
        return message.messageID;
    const std::string_view value = sTopField(message, "Message-ID");
    const char* data = value.data();
    const auto length = static_cast<uint32_t>(value.size());
    // Blanks and comments are skipped here before the '<' only, and text after the '>' is not
    // looked at.
    uint32_t at = skipCFWS(data, length);
    const auto expect = [&](char c, const char* label) {
        if (at >= length || data[at] != c)
            fail(kVYRError_MIMEHeaderSyntax, label, Site::here(kMessageIDField));
        ++at;
    };
    expect('<', "<");
    OwnedToken left;
    at += sRequirePiece(VYRMIMEParseID_Left(data + at, length - at, left.get()), "id_left");
    expect('@', "@");
    OwnedToken right;
    at += sRequirePiece(VYRMIMEParseID_Right(data + at, length - at, right.get()), "id_right");
    expect('>', ">");
    // A piece can report bytes taken and still lack its text, so the errors are checked before the
    // text is used.
    if (left.token.error || right.token.error)
        fail(kVYRError_OutOfMemory, "message id");
    // Put together from the tokens, so "(x) <1@host> y" is kept as "<1@host>". The message holds
    // the string, and the next call returns the same pointer.
    message.messageID =
        newString("<" + std::string(left.text()) + "@" + std::string(right.text()) + ">");
    return message.messageID;
}

double sMIMEVersion(VYRMIMEMessage& message)
{
    // 0.0 stands for "not read yet", so a field that says 0.0 is parsed anew on each call.
    if (message.mimeVersion != 0.0)
        return message.mimeVersion;
    const std::string_view value = sTopField(message, "MIME-Version");
    const char* data = value.data();
    const auto length = static_cast<uint32_t>(value.size());
    std::string number;
    uint32_t at = skipCFWS(data, length);
    // Each side of the point needs at least one digit, and blanks or comments may stand around the
    // point: "1 (x) . 0" collects "1.0" and gives 1.0.
    const auto digits = [&](const char* label) {
        OwnedToken run;
        const uint32_t n = VYRMIMEParseRepetition(data + at, length - at, run.get(),
                                                  VYRMIMEParseDIGIT, 1, UINT32_MAX);
        if (!n)
            fail(kVYRError_MIMEHeaderSyntax, label, Site::here(kMIMEVersionField));
        number += run.text();
        at += n;
    };
    digits("major digit sequence");
    at += skipCFWS(data + at, length - at);
    if (at >= length || data[at] != '.')
        fail(kVYRError_MIMEHeaderSyntax, "point", Site::here(kMIMEVersionField));
    ++at;
    number += '.';
    at += skipCFWS(data + at, length - at);
    digits("minor digit sequence");
    double version = 0.0;
    // std::from_chars ignores the locale, so the point is read as a decimal point everywhere. For
    // a number out of range it leaves version at 0.0.
    std::from_chars(number.data(), number.data() + number.size(), version);
    message.mimeVersion = version;
    return version;
}

enum class AddressState { Start, Local, LocalDot, Domain, DomainDot };

bool sIsAddressChar(char c)
{
    return VYR::ascii::isAlnum(c) || c == '_' || c == '-';
}

constexpr uint32_t kShortestLastLabel = 2;
constexpr uint32_t kLongestLastLabel = 7;

} // namespace

extern "C" {

int32_t VYRMIMEMessageParseMailbox(const char* data, uint32_t length, uint32_t* consumed,
                                   unsigned char allowCommas, VYRMIMEMessageMailbox** mailbox)
{
    return guarded([&] {
        clearOut(consumed, mailbox);
        require(data, "null data");
        // Text after the mailbox is no error; the caller learns from consumed where it begins.
        MailboxRead read = sMailbox(data, length, allowCommas);
        give(consumed, read.consumed);
        if (mailbox)
            *mailbox = read.mailbox.release();
    });
}

int32_t VYRMIMEMessageParseMailbox_List(const char* data, uint32_t length, uint32_t* consumed,
                                        unsigned char allowTrailingText,
                                        VYRMIMEMessageMailbox** list)
{
    return sParseMailboxList(data, length, consumed, allowTrailingText, true, list);
}

// Here a comma ends a name. "Doe, Jane <j@host>" gives two mailboxes, the address "Doe" and then
// Jane with j@host, where VYRMIMEMessageParseMailbox_List gives one named "Doe, Jane".
int32_t VYRMIMEMessageParseMailboxNoComma_List(const char* data, uint32_t length,
                                               uint32_t* consumed, unsigned char allowTrailingText,
                                               VYRMIMEMessageMailbox** list)
{
    return sParseMailboxList(data, length, consumed, allowTrailingText, false, list);
}

int32_t VYRMIMEMessageParseAddress(const char* data, uint32_t length, uint32_t* consumed,
                                   VYRMIMEMessageAddress** address)
{
    return guarded([&] {
        clearOut(consumed, address);
        require(data, "null data");
        uint32_t read = 0;
        Addresses parsed = sAddress(data, length, read);
        give(consumed, read);
        if (address)
            *address = parsed.release();
    });
}

int32_t VYRMIMEMessageParseAddress_List(const char* data, uint32_t length, uint32_t* consumed,
                                        VYRMIMEMessageAddress** list)
{
    return guarded([&] {
        clearOut(consumed, list);
        require(data, "null data");
        Addresses parsed = sAddressList(data, length);
        // sAddressList either reaches the end of the value or throws, so success means that all
        // bytes were consumed.
        give(consumed, length);
        if (list)
            *list = parsed.release();
    });
}

// Accepts null and frees the chain from the given node on, reading next before the node goes. A
// list that a message still holds must not be passed.
void VYRMIMEMessageFreeMailboxList(VYRMIMEMessageMailbox* list)
{
    while (list) {
        VYRMIMEMessageMailbox* next = list->next;
        std::free(list->displayName);
        std::free(list->address);
        std::free(list);
        list = next;
    }
}

// Frees the mailboxes of each address as well, so a mailbox reached through an address must not be
// freed separately. An empty group has a null mailbox list, which is fine here.
void VYRMIMEMessageFreeAddressList(VYRMIMEMessageAddress* list)
{
    while (list) {
        VYRMIMEMessageAddress* next = list->next;
        std::free(list->groupName);
        VYRMIMEMessageFreeMailboxList(list->mailboxes);
        std::free(list);
        list = next;
    }
}

int32_t VYRMIMEMessagePeekFromField(VYRMIMEMessage* message, VYRMIMEMessageMailbox** list)
{
    return guarded([&] {
        clearOut(list);
        require(message, "null message");
        // The list stays with the message: this is the pointer cached in message.from, and freeing
        // it would leave the message with a dangling one.
        give(list, sFrom(*message));
    });
}

int32_t VYRMIMEMessagePeekSenderField(VYRMIMEMessage* message, VYRMIMEMessageMailbox** mailbox)
{
    return guarded([&] {
        clearOut(mailbox);
        require(message, "null message");
        give(mailbox, sSender(*message));
    });
}

int32_t VYRMIMEMessagePeekSender(VYRMIMEMessage* message, const char** displayName,
                                 const char** address)
{
    return guarded([&] {
        clearOut(displayName, address);
        require(message, "null message");
        VYRMIMEMessageMailbox* mailbox = nullptr;
        try {
            mailbox = sSender(*message);
        } catch (const VYRException& failure) {
            // Only a missing Sender leads on to From. A Sender that is there but does not parse is
            // reported, not hidden behind another address.
            if (failure.code() != kVYRError_MatchNotFound)
                throw;
            try {
                mailbox = sFrom(*message);
            } catch (const VYRException& fromFailure) {
                // Keeps the code of the From failure, so a missing From comes out as
                // kVYRError_MatchNotFound and a malformed one as its own error.
                fail(fromFailure.code(), "no sender, no from");
            }
        }
        // From may hold several mailboxes; the head of the list, the first one read, stands for
        // the sender.
        give(displayName, mailbox->displayName);
        give(address, mailbox->address);
    });
}

int32_t VYRMIMEMessagePeekMessage_IDField(VYRMIMEMessage* message, const char** messageID)
{
    return guarded([&] {
        clearOut(messageID);
        require(message, "null message");
        give(messageID, sMessageID(*message));
    });
}

int32_t VYRMIMEMessagePeekMIME_VersionField(VYRMIMEMessage* message, double* version)
{
    // Set outside the guarded part, so it also holds when message is null or the field is missing
    // or malformed. A successful read replaces it.
    give(version, kDefaultMIMEVersion);
    return guarded([&] {
        require(message, "null message");
        give(version, sMIMEVersion(*message));
    });
}

unsigned char VYRMIMEIsEmailAddressValid(const char* address)
{
    if (!address)
        return 0;
    // The string is walked once as a state machine, apart from the parser used above. It accepts
    // less than mail syntax does: quoted names and characters such as '+' are refused.
    AddressState state = AddressState::Start;
    uint32_t label = 0;
    for (const char* at = address; *at; ++at) {
        const char c = *at;
        switch (state) {
        case AddressState::Start:
            // The first character may not be '-', though later ones may.
            if (!VYR::ascii::isAlnum(c) && c != '_')
                return 0;
            state = AddressState::Local;
            break;
        case AddressState::Local:
            if (c == '.')
                state = AddressState::LocalDot;
            else if (c == '@')
                state = AddressState::Domain;
            else if (!sIsAddressChar(c))
                return 0;
            break;
        case AddressState::LocalDot:
            if (!sIsAddressChar(c))
                return 0;
            state = AddressState::Local;
            break;
        case AddressState::Domain:
            if (c == '.') {
                label = 0;
                state = AddressState::DomainDot;
            } else if (sIsAddressChar(c)) {
                ++label;
            } else {
                return 0;
            }
            break;
        case AddressState::DomainDot:
            if (!sIsAddressChar(c))
                return 0;
            ++label;
            state = AddressState::Domain;
            break;
        }
    }
    // label grows only after the '@', so this test also refuses an empty string and a text without
    // '@', whose count is still 0. A domain that ends in a dot fails in the same way.
    return label >= kShortestLastLabel && label <= kLongestLastLabel;
}

} // extern "C"
