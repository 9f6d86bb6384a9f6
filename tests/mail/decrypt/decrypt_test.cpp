// Decrypting and verifying messages that gpg made: inline blocks, clear-signed text and
// multipart/encrypted, with the keys the test makes.

#include "model/vyrMailMIMEModel.h"
#include "tests/mail/model/model_support.h"
#include "tests/support/gpg_home.h"
#include "tests/support/heap/heap_count.h"
#include "tests/support/journal.h"
#include "tests/support/process.h"

#include <vyr/mail/decrypt.h>
#include <vyr/mail/encrypt.h>
#include <vyr/mail/options.h>
#include <vyr/sdk.h>

#include <gtest/gtest.h>
#include <zlib.h>

using namespace VYR::test;

namespace {

using KeyDB = VYR::Owned<VYRKeyDB, VYRFreeKeyDB>;

/// gpg with a scratch home, one key for Bob that the library holds too, and one it does not.
class Peer {
public:
    Peer()
    {
        gpg.generate("Bob <bob@example.org>");
        gpg.generate("Carol <carol@example.org>");
        // Only Bob's secret key is exported, and only it is imported below. Text for Carol
        // therefore stands for text that the library has no key for, while gpg itself can still
        // open both.
        const std::string secret = gpg({"--armor", "--export-secret-keys", "bob@example.org"});
        VYRContext* context = sharedContext();
        VYRImport(context, VYR::out(db_), VYROInputBuffer(context, secret.data(), secret.size()),
                  VYROInputFormat(context, kVYRFormat_OpenPGP), VYROLastOption(context));
    }

    // Encrypts without signing, so an opened block must not be reported as signed. The armor comes
    // back with gpg's own line ends, which is why callers that put it in a mail pass it through
    // crlf() first.
    std::string encryptTo(const std::string& who, std::string_view text) const
    {
        return gpg({"--armor", "--recipient", who, "--encrypt"}, text);
    }

    VYRKeyDB* db() const { return db_.get(); }

    const GpgHome gpg;

private:
    KeyDB db_;
};

const Peer& peer()
{
    // Allocated once and never deleted, so no destructor runs at exit and the reference stays
    // valid for any test. Generating the two keys is paid for once.
    static const Peer* made = new Peer;
    return *made;
}

// Puts a CR before each LF that has none, looking at the output written so far. "a\nb\r\n" becomes
// "a\r\nb\r\n", and an empty line "\n\n" becomes "\r\n\r\n". Text that already has CRLF passes
// unchanged, so calling it twice does no harm.
std::string crlf(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n' && (out.empty() || out.back() != '\r'))
            out += '\r';
        out += c;
    }
    return out;
}

// Carries the result beside the code, because tests read fields such as changed and wasEncrypted
// after a failing call too.
struct Decrypted {
    int32_t code;
    VYRMailDecryptAndVerifyResult result;
};

// Runs the call under test with the library's key for Bob unless another database is given. The
// default argument is evaluated at each call, so the first use may be what builds the peer.
Decrypted decrypt(VYRMailMessage* message, VYRKeyDB* db = peer().db())
{
    VYRMailDecryptAndVerifyOptions options{};
    options.keyDB = db;
    options.skipSpoof = 1;
    // Zeroed before the call, so that a field the call leaves alone reads as zero in the tests.
    VYRMailDecryptAndVerifyResult result{};
    const int32_t code =
        VYRMailDecryptAndVerifyMessage(sharedContext(), message, &options, nullptr, &result);
    return {code, result};
}

/// The annotation of a leaf's section, or null.
const VYRMailAnnotation* sectionAnnotation(VYRMailPart* part, size_t index)
{
    // The range check has to come first, as the second test indexes the vector. Entry 0 is the
    // section's own result; a section inside decrypted text has the outer decryption at entry 1.
    // The pointer belongs to the section and dies with the part.
    if (index >= part->sections.size() || !part->sections[index]->annotations)
        return nullptr;
    return part->sections[index]->annotations->Get(0).get();
}

// One text/plain leaf with the body placed right after the blank line. The body is not converted,
// so the caller must supply CRLF line ends.
std::string textMessage(std::string_view body)
{
    return "From: Alice <alice@example.org>\r\nTo: bob@example.org\r\nSubject: s\r\n"
           "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" +
           std::string(body);
}

} // namespace

TEST(DecryptInline, TextAroundABlockKeepsItsOrderAndOnlyTheBlockIsAnnotated)
{
    // One block the library can open and one it cannot, with plain lines before, between and
    // after, so that each stretch can be found again by its own words.
    const std::string block = crlf(peer().encryptTo("bob@example.org", "the secret line\n"));
    const std::string other = crlf(peer().encryptTo("carol@example.org", "not for bob\n"));
    MessageOwner message =
        parsedMessage(textMessage("Before.\r\n" + block + "Between.\r\n" + other + "After.\r\n"));
    // The code is 0 although Carol's block stays closed: opening Bob's block is enough for the
    // call to succeed.
    const auto [code, result] = decrypt(message.get());
    ASSERT_EQ(code, 0);
    EXPECT_TRUE(result.changed);
    EXPECT_TRUE(result.wasEncrypted);
    VYRMailPart* part = top(message.get());
    const std::string text = body(part, kVYRMailPartData_Decoded);
    const size_t before = text.find("Before.");
    const size_t secret = text.find("the secret line");
    const size_t between = text.find("Between.");
    const size_t armor = text.find("-----BEGIN PGP MESSAGE-----");
    const size_t after = text.find("After.");
    ASSERT_NE(secret, std::string::npos) << text;
    // A missing piece gives npos, the largest size_t, so a lost "Before." fails this first
    // comparison instead of passing unseen.
    EXPECT_LT(before, secret);
    EXPECT_LT(secret, between);
    EXPECT_LT(between, armor);
    EXPECT_LT(armor, after);
    // Compares the armor without its last 40 bytes. The END line with its CRLF takes 27 of them,
    // so a change in how the closing lines are written does not matter, while the header and the
    // data must be unchanged.
    EXPECT_NE(text.find(other.substr(0, other.size() - 40)), std::string::npos)
        << "the other key's armor is intact";
    size_t annotated = 0;
    for (size_t i = 0; i < part->sections.size(); ++i) {
        // The pointer may be null for plain text and for the closed block. The test counts on the
        // two predicates answering false for null.
        const VYRMailAnnotation* annotation = sectionAnnotation(part, i);
        EXPECT_FALSE(VYRMailIsAnnotationSigned(annotation));
        if (VYRMailIsAnnotationEncrypted(annotation))
            ++annotated;
    }
    EXPECT_EQ(annotated, 1u);
}

TEST(DecryptInline, AClearSignedTextVerifiesAndOneChangedByteDoesNot)
{
    const std::string signedText =
        crlf(peer().gpg({"--local-user", "bob@example.org", "--clearsign"}, "signed words\n"));
    std::string forged = signedText;
    // Replaces six characters by six, "signed" by "signeD", so offsets and armor stay as they were
    // and only the signed text differs.
    forged.replace(forged.find("signed words"), 6, "signeD");
    for (const auto& [text, good] : {std::pair{signedText, true}, std::pair{forged, false}}) {
        MessageOwner message = parsedMessage(textMessage(text));
        const auto [code, result] = decrypt(message.get());
        ASSERT_EQ(code, 0) << good;
        // A bad signature still counts as a signature: the code is 0 and wasSigned is set in both
        // runs. Callers have to read the annotation to learn whether it verified.
        EXPECT_TRUE(result.wasSigned);
        VYRMailPart* part = top(message.get());
        ASSERT_EQ(part->sections.size(), 1u);
        const VYRMailAnnotation* annotation = sectionAnnotation(part, 0);
        ASSERT_NE(annotation, nullptr);
        EXPECT_TRUE(VYRMailIsAnnotationSigned(annotation));
        EXPECT_EQ(VYRMailIsAnnotationVerified(annotation) != 0, good);
        // The armor is removed from the shown text in the failing case as well.
        EXPECT_EQ(body(part, kVYRMailPartData_Decoded).find("-----BEGIN PGP"), std::string::npos);
    }
}

TEST(DecryptInline, ABlockInsideADecryptedTextIsOpenedAndCarriesBothResults)
{
    const std::string inner =
        crlf(peer().gpg({"--local-user", "bob@example.org", "--clearsign"}, "inner words\n"));
    // The signed block is inside the plaintext. The outer crlf() touches only the armor lines, as
    // the line ends of the encrypted text were settled before.
    const std::string outer = crlf(peer().encryptTo("bob@example.org", "Outer line.\r\n" + inner));
    MessageOwner message = parsedMessage(textMessage(outer));
    const auto [code, result] = decrypt(message.get());
    ASSERT_EQ(code, 0);
    EXPECT_TRUE(result.wasEncrypted && result.wasSigned);
    VYRMailPart* part = top(message.get());
    const std::string text = body(part, kVYRMailPartData_Decoded);
    EXPECT_NE(text.find("Outer line."), std::string::npos) << text;
    EXPECT_NE(text.find("inner words"), std::string::npos) << text;
    EXPECT_EQ(text.find("-----BEGIN PGP"), std::string::npos) << text;
    // The signed section holds its own signature and a copy of the outer decryption.
    size_t signedSections = 0;
    for (const auto& section : part->sections) {
        if (!section->annotations || !VYRMailIsAnnotationSigned(section->annotations->Get(0).get()))
            continue;
        ++signedSections;
        // Entry 0 is checked as the signature and entry 1 as the encryption. The order matters,
        // since sectionAnnotation() and the loop's own test look at entry 0 alone.
        ASSERT_EQ(section->annotations->annotations.size(), 2u);
        EXPECT_TRUE(VYRMailIsAnnotationVerified(section->annotations->Get(0).get()));
        EXPECT_TRUE(VYRMailIsAnnotationEncrypted(section->annotations->Get(1).get()));
    }
    EXPECT_EQ(signedSections, 1u);
}

TEST(DecryptInline, TheWalkWritesEachPartAsItLeftIt)
{
    const std::string signedText =
        crlf(peer().gpg({"--local-user", "bob@example.org", "--clearsign"}, "journaled words\n"));
    MessageOwner message = parsedMessage(textMessage(signedText));
    // Created after parsing and before decryption, so the parse is not among the recorded nodes
    // and the counts below speak of the call alone.
    Journal journal;
    ASSERT_EQ(decrypt(message.get()).code, 0);

    const auto walks = journal.named("sDecryptAndVerifyPart");
    ASSERT_FALSE(walks.empty());
    // Walks the nodes by index, since the child lookups need the node's number and not only its
    // name. The part recorded under the walk must hold the words without the armor, which shows
    // that it is written after the change and not before.
    for (VYRDBG_Node node = 0; node < journal.nodes.size(); ++node) {
        if (journal.nodes[node].name != "sDecryptAndVerifyPart")
            continue;
        EXPECT_EQ(journal.nodes[node].values.at("changed"), "1");
        const auto parts = childrenNamed(journal, node, "mime-part");
        ASSERT_EQ(parts.size(), 1u);
        EXPECT_TRUE(holdsBytes(journal, parts[0], "journaled words"));
        EXPECT_FALSE(holdsBytes(journal, parts[0], "-----BEGIN PGP"));
    }
    // Every event of the decode is written inside its scope, the signature with its key; the
    // decode of what it gave back finds nothing more.
    std::vector<VYRDBG_Node> decodes;
    for (VYRDBG_Node node = 0; node < journal.nodes.size(); ++node)
        if (journal.nodes[node].name == "VYRDecode")
            decodes.push_back(node);
    // The first decode reads the received text, the second the text that the first gave back. The
    // indexes below rely on nodes being stored in the order in which they were opened.
    ASSERT_EQ(decodes.size(), 2u);
    for (const char* event : {"InitialEvent", "BeginLexEvent", "EndLexEvent", "FinalEvent"})
        EXPECT_EQ(childrenNamed(journal, decodes[0], event).size(), 1u) << event;
    const auto signatures = childrenNamed(journal, decodes[0], "SignatureEvent");
    ASSERT_EQ(signatures.size(), 1u);
    EXPECT_EQ(journal.nodes[signatures[0]].values.at("verified"), "1");
    EXPECT_EQ(childrenNamed(journal, signatures[0], "keyid").size(), 1u);
    EXPECT_TRUE(childrenNamed(journal, decodes[1], "SignatureEvent").empty());
}

TEST(DecryptMIME, AMultipartEncryptedBecomesTheEntityItHeld)
{
    const std::string inner = "Content-Type: multipart/mixed; boundary=\"in\"\r\n\r\n"
                              "--in\r\nContent-Type: text/plain\r\n\r\nHello inside.\r\n"
                              "--in\r\nContent-Type: application/octet-stream\r\n"
                              "Content-Disposition: attachment; filename=\"a.bin\"\r\n"
                              "Content-Transfer-Encoding: base64\r\n\r\nAAEC\r\n--in--\r\n";
    // Encrypts a whole MIME entity, headers included, which is what the second part of a
    // multipart/encrypted holds. The outer message has boundary "out" and the inner one "in", so
    // the two levels cannot be confused.
    const std::string payload = crlf(peer().encryptTo("bob@example.org", inner));
    MessageOwner message = parsedMessage(
        "From: alice@example.org\r\nSubject: m\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/encrypted; protocol=\"application/pgp-encrypted\"; "
        "boundary=\"out\"\r\n\r\n--out\r\nContent-Type: application/pgp-encrypted\r\n\r\n"
        "Version: 1\r\n\r\n--out\r\nContent-Type: application/octet-stream\r\n\r\n" +
        payload + "\r\n--out--\r\n");
    const auto [code, result] = decrypt(message.get());
    ASSERT_EQ(code, 0);
    EXPECT_TRUE(result.wasEncrypted);
    VYRMailPart* part = top(message.get());
    // The envelope is gone: the top part is now the inner multipart with its two children, not a
    // multipart holding it.
    ASSERT_TRUE(VYRMailIsPartMultipartMixed(part));
    ASSERT_EQ(VYRMailGetPartMultipartCount(part), 2u);
    // No line end here, because the CRLF before a boundary line belongs to the boundary.
    EXPECT_EQ(body(child(part, 0), kVYRMailPartData_Decoded), "Hello inside.");
    EXPECT_STREQ(VYRMailPeekPartFilenameUTF8(child(part, 1)), "a.bin");
    // Base64 "AAEC" is the bytes 0, 1 and 2. The length is given because the string starts with a
    // NUL, at which a plain literal would end.
    EXPECT_EQ(body(child(part, 1), kVYRMailPartData_Decoded), std::string("\0\1\2", 3));
}

TEST(DecryptMIME, AMultipartEncryptedReshapedByAMailProgramIsRepairedOnlyWhenUnambiguous)
{
    const std::string payload =
        crlf(peer().encryptTo("bob@example.org", "Content-Type: text/plain"
                                                 "\r\n\r\nHello inside.\r\n"));
    // The spaces around "Version: 1" are deliberate: the first two cases are repaired with this
    // form of the control part, so the comparison has to ignore them.
    const std::string control = "Content-Type: application/pgp-encrypted\r\n\r\n Version: 1 \r\n";
    const std::string otherControl =
        "Content-Type: application/pgp-encrypted\r\n\r\nVersion: 2\r\n";
    const std::string data = "Content-Type: application/octet-stream\r\n\r\n" + payload;
    const std::string note = "Content-Type: text/plain\r\n\r\nSee the attachment.\r\n";
    // Repair needs exactly one control part that reads as version 1, exactly one data part, and no
    // further control part. A text note beside them does no harm. The third case fails although
    // only one of its two controls is readable.
    const struct {
        const char* label;
        std::vector<std::string> children;
        bool repaired;
    } cases[] = {
        {"control and data", {control, data}, true},
        {"with a note", {note, control, data}, true},
        {"two controls, one readable", {control, otherControl, data}, false},
        {"two readable controls", {control, control, data}, false},
        {"another version", {otherControl, data}, false},
        {"two data parts", {control, data, data}, false},
        {"no data part", {note, control}, false},
    };
    for (const auto& c : cases) {
        std::string text = "From: alice@example.org\r\nSubject: m\r\nMIME-Version: 1.0\r\n"
                           "Content-Type: multipart/mixed; boundary=\"out\"\r\n\r\n";
        for (const std::string& child : c.children)
            text += "--out\r\n" + child + "\r\n";
        MessageOwner message = parsedMessage(text + "--out--\r\n");
        // Read before decryption, as that replaces the envelope. The format is recognised from the
        // shape of the children, while the outer type still says multipart/mixed.
        VYRMailSecurityFormat format = 0;
        ASSERT_EQ(VYRMailGetPartSecurityFormat(top(message.get()), &format), 0) << c.label;
        EXPECT_EQ(format == kVYRMailSecurityFormat_MIME, c.repaired) << c.label;
        const auto [code, result] = decrypt(message.get());
        // An envelope that is not repaired is no error: the code is 0, nothing counts as
        // encrypted, and the children stay as many as they were.
        ASSERT_EQ(code, 0) << c.label;
        EXPECT_EQ(result.wasEncrypted != 0, c.repaired) << c.label;
        VYRMailPart* part = top(message.get());
        if (c.repaired) {
            // The line end stays here, since the entity is now the whole body and no boundary line
            // follows to claim the CRLF.
            EXPECT_EQ(body(part, kVYRMailPartData_Decoded), "Hello inside.\r\n") << c.label;
        } else {
            EXPECT_TRUE(VYRMailIsPartMultipartMixed(part)) << c.label;
            EXPECT_EQ(VYRMailGetPartMultipartCount(part), c.children.size()) << c.label;
        }
    }
}

TEST(DecryptMIME, TheEntitysHeadersJoinTheMessagesWhereItHasNoneOfTheirName)
{
    const std::string inner = "Subject: inner\r\nX-MS-TNEF-Correlator: <abc>\r\nX-New: 1\r\n"
                              "Subject: inner again\r\nContent-Type: text/plain\r\n\r\nHi.\r\n";
    MessageOwner message = parsedMessage(
        "From: alice@example.org\r\nSubject: m\r\nX-MS-TNEF-Correlator:\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/encrypted; protocol=\"application/pgp-encrypted\"; "
        "boundary=\"out\"\r\n\r\n--out\r\nContent-Type: application/pgp-encrypted\r\n\r\n"
        "Version: 1\r\n\r\n--out\r\nContent-Type: application/octet-stream\r\n\r\n" +
        crlf(peer().encryptTo("bob@example.org", inner)) + "\r\n--out--\r\n");
    ASSERT_EQ(decrypt(message.get()).code, 0);
    std::vector<std::string> headers;
    for (const auto& header : VYRMailPeekMessageHeaders(message.get())->items)
        headers.push_back(header->name + ": " + header->value);
    // Both inner Subjects are dropped, as the message has one. The message's correlator is empty
    // and counts as absent, so the inner one is used and stands after MIME-Version, not at the old
    // place. X-New had no counterpart and goes last.
    EXPECT_EQ(headers, (std::vector<std::string>{"From: alice@example.org", "Subject: m",
                                                 "MIME-Version: 1.0", "X-MS-TNEF-Correlator: <abc>",
                                                 "X-New: 1"}));
    std::vector<std::string> kept;
    for (const auto& header : VYRMailPeekPartHeaders(top(message.get()))->items)
        kept.push_back(header->name);
    // The headers that joined the message, or lost to one of its own, are no longer on the part.
    // Only the one describing its content remains.
    EXPECT_EQ(kept, std::vector<std::string>{"Content-Type"});
}

// A text part and one base64 file whose name is given both in Content-Type and in
// Content-Disposition. The base64 output ends in a line end, so the closing boundary can follow it
// directly.
std::string attachmentMessage(const std::string& name, std::string_view data)
{
    return "From: alice@example.org\r\nSubject: a\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
           "Content-Type: text/plain\r\n\r\nSee the file.\r\n--b\r\n"
           "Content-Type: application/octet-stream; name=\"" +
           name +
           "\"\r\n"
           "Content-Disposition: attachment; filename=\"" +
           name +
           "\"\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n" +
           crlf(outputOf({"base64"}, data)) + "--b--\r\n";
}

TEST(DecryptAttachments, AnEncryptedFileIsOpenedAndLosesItsProtectedName)
{
    // Binary output, without armor. The payload starts with a NUL and ends in 0xFF, and its length
    // of 7 is passed explicitly, so a path that treats the data as a C string or as text would
    // lose bytes.
    const std::string sealed =
        peer().gpg({"--recipient", "bob@example.org", "--encrypt"}, std::string("\0bytes\xFF", 7));
    MessageOwner message = parsedMessage(attachmentMessage("report.doc.gpg", sealed));
    const auto [code, result] = decrypt(message.get());
    ASSERT_EQ(code, 0);
    EXPECT_TRUE(result.changed);
    VYRMailPart* file = child(top(message.get()), 1);
    ASSERT_NE(file, nullptr);
    // Only the last suffix goes: "report.doc.gpg" becomes "report.doc", the name the file had
    // before it was encrypted.
    EXPECT_STREQ(VYRMailPeekPartFilenameUTF8(file), "report.doc");
    EXPECT_EQ(body(file, kVYRMailPartData_Decoded), std::string("\0bytes\xFF", 7));
    EXPECT_TRUE(VYRMailIsAnnotationEncrypted(sectionAnnotation(file, 0)));
    // The sibling that held nothing protected keeps its text and its place.
    EXPECT_EQ(body(child(top(message.get()), 0), kVYRMailPartData_Decoded), "See the file.");
}

TEST(DecryptAttachments, ABlockForAnotherKeyKeepsItsArmorAndItsError)
{
    const std::string other = crlf(peer().encryptTo("carol@example.org", "for carol only\n"));
    const std::string notes =
        "Notes:\r\n" + crlf(peer().encryptTo("bob@example.org", "for bob\n")) + other;
    const std::string text = "From: alice@example.org\r\nMIME-Version: 1.0\r\n"
                             "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
                             "Content-Type: text/plain\r\nContent-Disposition: attachment; "
                             "filename=\"notes.txt\"\r\n\r\n" +
                             notes + "\r\n--b--\r\n";
    // The same notes travel twice, once as a text attachment with the armor in plain view and once
    // as base64 data, so both ways of reading an attachment are covered.
    for (const std::string& mail : {text, attachmentMessage("notes.asc", notes)}) {
        MessageOwner message = parsedMessage(mail);
        const auto [code, result] = decrypt(message.get());
        ASSERT_EQ(code, 0);
        // The call as a whole succeeded because Bob's block was opened. The failure on Carol's
        // block is reported through deferredError, so a caller that looks at the code alone does
        // not learn of it.
        EXPECT_EQ(result.deferredError, kVYRError_NoDecryptionKey);
        const std::string out = written(message.get(), 1);
        EXPECT_NE(out.find("for bob"), std::string::npos) << out;
        // A multipart left with one child is that child.
        VYRMailPart* file = top(message.get());
        if (!VYRMailIsPartLeaf(file))
            file = child(file, 1);
        ASSERT_TRUE(VYRMailGetPartIsAttachmentFlag(file)) << out;
        EXPECT_NE(body(file, kVYRMailPartData_Decoded).find(other.substr(0, other.size() - 40)),
                  std::string::npos)
            << out;
    }
}

TEST(DecryptFailures, WhatCannotBeOpenedStaysAsItCame)
{
    std::string damaged =
        peer().gpg({"--recipient", "bob@example.org", "--encrypt"}, "damaged plaintext\n");
    // Flips one bit in the fifth byte from the end, inside the encrypted data. The packets before
    // it are unchanged, so the key still fits and the failure comes from the content.
    damaged[damaged.size() - 5] ^= 0x01;
    const std::string cases[] = {
        textMessage(crlf(peer().encryptTo("carol@example.org", "for carol only\n"))),
        attachmentMessage("damaged.gpg", damaged),
    };
    for (const std::string& original : cases) {
        MessageOwner message = parsedMessage(original);
        const auto [code, result] = decrypt(message.get());
        // Here nothing at all could be opened, so the error is the call's own result, unlike a
        // message where one block succeeds. The message must then be written back byte for byte.
        EXPECT_NE(code, 0);
        EXPECT_FALSE(result.changed);
        EXPECT_EQ(written(message.get()), original);
    }
    MessageOwner plain = parsedMessage(textMessage("Nothing here.\r\n"));
    const auto [code, result] = decrypt(plain.get());
    // A message without protected content is no failure: code 0 and changed not set.
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(result.changed);
}

TEST(Recipients, AreListedWithAnEmptyKeyDatabase)
{
    const std::string both = crlf(peer().gpg({"--armor", "--recipient", "bob@example.org",
                                              "--recipient", "carol@example.org", "--encrypt"},
                                             "to both\n"));
    const std::string bobOnly = crlf(peer().encryptTo("bob@example.org", "to bob\n"));
    MessageOwner message =
        parsedMessage("From: alice@example.org\r\nMIME-Version: 1.0\r\n"
                      "Content-Type: multipart/mixed; boundary=\"m\"\r\n\r\n--m\r\n"
                      "Content-Type: text/plain\r\n\r\n" +
                      both +
                      "--m\r\n"
                      "Content-Type: application/octet-stream; name=\"a.txt.asc\"\r\n"
                      "Content-Disposition: attachment; filename=\"a.txt.asc\"\r\n\r\n" +
                      bobOnly + "--m--\r\n");
    // Written out before and compared after, because listing recipients has to read the encrypted
    // blocks without altering the message.
    const std::string before = written(message.get(), 1);
    VYRKeyID* all = nullptr;
    uint32_t allCount = 0;
    ASSERT_EQ(VYRMailGetEncryptedRecipientKeyIDs(sharedContext(), message.get(), &all, &allCount),
              0);
    VYRKeyID* full = nullptr;
    uint32_t fullCount = 0;
    ASSERT_EQ(
        VYRMailGetFullyEncryptedRecipientKeyIDs(sharedContext(), message.get(), &full, &fullCount),
        0);
    // The text is for Bob and Carol, the file for Bob alone. The first list has everyone named by
    // some block, 2 in all; the second has those who can open every block, which leaves 1.
    EXPECT_EQ(allCount, 2u);
    EXPECT_EQ(fullCount, 1u);
    EXPECT_EQ(written(message.get(), 1), before);
    // Each list was allocated by the library for the caller and goes back through its own release
    // function.
    VYRMailFreeEncryptedRecipientKeyIDs(all);
    VYRMailFreeEncryptedRecipientKeyIDs(full);
}

TEST(DecryptMIME, AMultipartSignedIsVerifiedOverTheBytesAsReceived)
{
    // The signed part is written in an unusual way that a rebuilt part would not reproduce.
    const std::string content = "Content-Type: text/plain;   charset=\"us-ascii\"\r\n"
                                "Content-Transfer-Encoding: 7bit\r\n\r\n"
                                "Signed body.\r\n";
    // The detached signature covers exactly content, including its last CRLF. signedMessage() adds
    // a further CRLF before the boundary, and that one belongs to the boundary and is not signed.
    const std::string signature =
        crlf(peer().gpg({"--armor", "--local-user", "bob@example.org", "--detach-sign"}, content));
    const auto signedMessage = [&](const std::string& body) {
        return "From: Bob <bob@example.org>\r\nSubject: s\r\nMIME-Version: 1.0\r\n"
               "Content-Type: multipart/signed; micalg=pgp-sha256;\r\n"
               " protocol=\"application/pgp-signature\"; boundary=\"s\"\r\n\r\n--s\r\n" +
               body + "\r\n--s\r\nContent-Type: application/pgp-signature\r\n\r\n" + signature +
               "\r\n--s--\r\n";
    };
    std::string altered = content;
    // Changes the case of one letter. The search for "igned body." further down then matches both
    // variants.
    altered.replace(altered.find("Signed"), 6, "signed");
    for (const auto& [signedBody, good] : {std::pair{content, true}, std::pair{altered, false}}) {
        MessageOwner message = parsedMessage(signedMessage(signedBody));
        const auto [code, result] = decrypt(message.get());
        ASSERT_EQ(code, 0);
        EXPECT_TRUE(result.wasSigned);
        VYRMailPart* part = top(message.get());
        // The multipart/signed has been replaced by the part it signed, and the signature part no
        // longer stands in the message.
        ASSERT_TRUE(VYRMailIsPartTextPlain(part, nullptr)) << written(message.get());
        EXPECT_NE(written(message.get()).find("igned body."), std::string::npos) << good;
        // The result may be kept in a list on the part or on its first section, so both places are
        // tried before the annotation is called missing.
        const VYRMailAnnoList* list = VYRMailPeekPartAnnoListIfSingle(part);
        const VYRMailAnnotation* annotation =
            list ? VYRMailPeekAnnoListAnnotation(list, 0) : sectionAnnotation(part, 0);
        ASSERT_NE(annotation, nullptr);
        EXPECT_TRUE(VYRMailIsAnnotationSigned(annotation));
        EXPECT_EQ(VYRMailIsAnnotationVerified(annotation) != 0, good);
        EXPECT_EQ(VYRMailGetAnnotationEncodingFormat(annotation), kVYRMailSecurityFormat_MIME);
    }
}

namespace {

/// Armor in the viewer format: the whole message, encrypted, with the viewer's armor header.
std::string viewerArmor(const std::string& recipient, const std::string& inner)
{
    // The line ends must be converted first, as the BEGIN line searched for below includes its
    // CRLF; on gpg's raw output the search could miss.
    std::string armor = crlf(peer().encryptTo(recipient, inner));
    const std::string begin = "-----BEGIN PGP MESSAGE-----\r\n";
    // Armor headers stand between the BEGIN line and the blank line, outside the encrypted data.
    // The marker can therefore be added afterwards without disturbing the encryption.
    armor.insert(armor.find(begin) + begin.size(), "Content: VYR-EML\r\n");
    return armor;
}

// A cover text followed by the armored message as a file. From is a parameter because the tests
// turn on whether it matches the sender inside. The closing "--w--" appears once at the end, where
// further parts can be inserted before it.
std::string viewerWrapper(const std::string& from, const std::string& armor)
{
    return "Received: by relay.example.org; Mon, 1 Jan 2024 00:00:00 +0000\r\n"
           "From: " +
           from +
           "\r\nSubject: Protected message\r\nMessage-ID: <wrapper@x>\r\n"
           "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"w\"\r\n\r\n"
           "--w\r\nContent-Type: text/plain\r\n\r\nThis message is protected.\r\n"
           "--w\r\nContent-Type: application/octet-stream; name=\"Message.asc\"\r\n"
           "Content-Disposition: attachment; filename=\"Message.asc\"\r\n\r\n" +
           armor + "\r\n--w--\r\n";
}

// Each header serves a check: Received is kept beside the wrapper's, Subject replaces it, the two
// Cc lines must both survive, and the Message-ID must give way to the wrapper's.
const std::string kInnerMessage =
    "Received: by inner.example.org; Mon, 1 Jan 2024 00:00:00 +0000\r\n"
    "From: Alice <alice@example.org>\r\nSubject: The real subject\r\n"
    "Cc: one@example.org\r\nCc: two@example.org\r\n"
    "Message-ID: <inner@x>\r\nMIME-Version: 1.0\r\n"
    "Content-Type: text/plain\r\n\r\nThe protected body.\r\n";

} // namespace

TEST(DecryptViewer, AViewerMessageFromTheSameSenderTakesTheWrappersPlace)
{
    MessageOwner message = parsedMessage(
        viewerWrapper("alice@example.org", viewerArmor("bob@example.org", kInnerMessage)));
    const auto [code, result] = decrypt(message.get());
    ASSERT_EQ(code, 0);
    const std::string out = written(message.get(), 1);
    VYRMailPart* part = top(message.get());
    ASSERT_TRUE(VYRMailIsPartTextPlain(part, nullptr)) << out;
    EXPECT_EQ(body(part, kVYRMailPartData_Decoded), "The protected body.\r\n");
    VYRMailHeaders* headers = VYRMailPeekMessageHeaders(message.get());
    EXPECT_STREQ(VYRMailPeekHeaderValue(headers, "Subject"), "The real subject");
    // The Message-ID is the exception among the replaced headers: the wrapper's stays, so the
    // message keeps the identity under which it arrived.
    EXPECT_STREQ(VYRMailPeekHeaderValue(headers, "Message-ID"), "<wrapper@x>");
    EXPECT_NE(out.find("Cc: one@example.org"), std::string::npos) << out;
    EXPECT_NE(out.find("Cc: two@example.org"), std::string::npos) << out;
    EXPECT_NE(out.find("by relay.example.org"), std::string::npos) << out;
    EXPECT_NE(out.find("by inner.example.org"), std::string::npos) << out;
    EXPECT_EQ(out.find("This message is protected."), std::string::npos) << out;
    // Inner headers take the places of the wrapper's; new names and the new Received go last.
    std::vector<std::string> order;
    // Keeps the name and the first 8 characters of each value, enough to tell the sources apart:
    // "Received: by relay" against "Received: by inner". Shorter values such as "1.0" are taken
    // whole.
    for (const auto& header : headers->items)
        order.push_back(header->name + ": " + header->value.substr(0, 8));
    EXPECT_EQ(order,
              (std::vector<std::string>{"Received: by relay", "From: Alice <a", "Subject: The real",
                                        "Message-ID: <wrapper", "MIME-Version: 1.0", "Cc: one@exam",
                                        "Cc: two@exam", "Received: by inner"}))
        << out;
}

TEST(DecryptViewer, AWrapperFromAnotherSenderIsKeptBesideTheContent)
{
    MessageOwner message = parsedMessage(
        viewerWrapper("mallory@example.org", viewerArmor("bob@example.org", kInnerMessage)));
    const auto [code, result] = decrypt(message.get());
    ASSERT_EQ(code, 0);
    const std::string out = written(message.get(), 1);
    VYRMailPart* part = top(message.get());
    // With mallory outside and alice inside, the senders differ, so the wrapper must not vanish.
    // The opened content comes first and the wrapper follows as "Original.eml", where its cover
    // text can still be read.
    ASSERT_TRUE(VYRMailIsPartMultipartMixed(part)) << out;
    ASSERT_EQ(VYRMailGetPartMultipartCount(part), 2u) << out;
    EXPECT_EQ(body(child(part, 0), kVYRMailPartData_Decoded), "The protected body.\r\n");
    EXPECT_STREQ(VYRMailPeekPartFilenameUTF8(child(part, 1)), "Original.eml");
    EXPECT_NE(out.find("This message is protected."), std::string::npos) << out;
}

TEST(DecryptViewer, AWrapperWithOtherProtectedOrEmbeddedContentIsNotPromoted)
{
    // Each extra begins with its own "--w" line and ends in CRLF, so it can be inserted as it is
    // just before the closing boundary.
    const auto attachment = [](const std::string& name, const std::string& armor) {
        return "--w\r\nContent-Type: application/octet-stream; name=\"" + name +
               "\"\r\nContent-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n" + armor +
               "\r\n";
    };
    const struct {
        const char* label;
        std::string extra;
    } cases[] = {
        {"second viewer part",
         attachment("Second.asc", viewerArmor("bob@example.org", kInnerMessage))},
        {"encrypted attachment",
         attachment("other.asc", crlf(peer().encryptTo("bob@example.org", "other file\n")))},
        {"forwarded message", "--w\r\nContent-Type: message/rfc822\r\n\r\nFrom: c@example.org\r\n"
                              "Subject: fwd\r\n\r\nForwarded.\r\n"},
    };
    for (const auto& [label, extra] : cases) {
        std::string text =
            viewerWrapper("alice@example.org", viewerArmor("bob@example.org", kInnerMessage));
        // rfind takes the last "--w--", the closing delimiter, so the extra becomes the third part
        // of the wrapper.
        text.insert(text.rfind("--w--"), extra);
        MessageOwner message = parsedMessage(text);
        const auto [code, result] = decrypt(message.get());
        ASSERT_EQ(code, 0) << label;
        // The content is still opened in each case. What must not happen is the exchange of
        // headers and body: the wrapper's Subject, its cover text and its multipart stay.
        EXPECT_TRUE(result.changed) << label;
        const std::string out = written(message.get(), 1);
        EXPECT_TRUE(VYRMailIsPartMultipartMixed(top(message.get()))) << label << out;
        EXPECT_NE(out.find("This message is protected."), std::string::npos) << label << out;
        EXPECT_STREQ(VYRMailPeekHeaderValue(VYRMailPeekMessageHeaders(message.get()), "Subject"),
                     "Protected message")
            << label;
    }
}

TEST(DecryptViewer, TextAfterAnUnopenedViewerArmorIsNotPromoted)
{
    const std::string signedBlock =
        crlf(peer().gpg({"--local-user", "bob@example.org", "--clearsign"}, "real words\n"));
    // Written like a message header and body, and placed after an armor that the library's key
    // cannot open. If it were taken for that armor's content, it would replace the Subject.
    const std::string forged = "From: bank@example.org\r\nSubject: forged\r\n\r\nForged text.\r\n";
    MessageOwner message = parsedMessage(
        textMessage(signedBlock + viewerArmor("carol@example.org", "stolen\n") + forged));
    const auto [code, result] = decrypt(message.get());
    // The clear-signed block in front was opened, so the call succeeds and goes on to the question
    // whether anything is to be promoted.
    ASSERT_EQ(code, 0);
    VYRMailPart* part = top(message.get());
    ASSERT_TRUE(VYRMailIsPartTextPlain(part, nullptr));
    const std::string text = body(part, kVYRMailPartData_Decoded);
    // The closed armor is still in the text with its marker line, so the words behind it are read
    // as ordinary body text.
    EXPECT_NE(text.find("Content: VYR-EML"), std::string::npos) << text;
    EXPECT_STRNE(VYRMailPeekHeaderValue(VYRMailPeekMessageHeaders(message.get()), "Subject"),
                 "forged");
}

namespace {

std::string htmlMessage(const std::string& html, const std::string& charset = "us-ascii")
{
    return "From: Alice <alice@example.org>\r\nSubject: h\r\nMIME-Version: 1.0\r\n"
           "Content-Type: text/html; charset=" +
           charset + "\r\n\r\n" + html;
}

} // namespace

TEST(DecryptHTML, ABlockInAnHTMLBodyIsOpenedAndAStolenOneInsideMarkupIsShownAsText)
{
    const std::string block = crlf(peer().encryptTo("bob@example.org", "html secret\n"));
    MessageOwner shown =
        parsedMessage(htmlMessage("<html><body><pre>\r\n" + block + "</pre></body></html>\r\n"));
    ASSERT_EQ(decrypt(shown.get()).code, 0);
    EXPECT_NE(written(shown.get(), 1).find("html secret"), std::string::npos);

    // The block sits inside an open src attribute. Put back as HTML, the decrypted words would
    // become part of an image address that a reader requests from a server. The part must
    // therefore become text/plain, where nothing is loaded.
    MessageOwner stolen = parsedMessage(
        htmlMessage("<p>Look</p><img src=\"http://x.example/\r\n" + block + "\">\r\n"));
    ASSERT_EQ(decrypt(stolen.get()).code, 0);
    VYRMailPart* part = top(stolen.get());
    EXPECT_TRUE(VYRMailIsPartTextPlain(part, nullptr)) << written(stolen.get(), 1);
    EXPECT_FALSE(VYRMailIsPartTextHTML(part, nullptr));
}

TEST(DecryptHTML, TextReadFromUTF7IsLabelledUTF8)
{
    // "Caf+AOk-" is "Café" in UTF-7, where a plus sign is written "+-".
    std::string block;
    // Armor is base64 and may contain "+", which opens a shifted run in UTF-7. Writing it as "+-"
    // makes the block come out whole once the part's charset is decoded: "a+b" travels as "a+-b".
    for (char c : crlf(peer().encryptTo("bob@example.org", "secret\n")))
        block += c == '+' ? std::string("+-") : std::string(1, c);
    MessageOwner message =
        parsedMessage("From: Alice <alice@example.org>\r\nMIME-Version: 1.0\r\n"
                      "Content-Type: text/plain; charset=utf-7\r\n\r\nCaf+AOk-\r\n" +
                      block);
    const auto [code, result] = decrypt(message.get());
    ASSERT_EQ(code, 0);
    ASSERT_TRUE(result.changed);
    VYRMailPart* part = top(message.get());
    ASSERT_NE(VYRMailPeekPartCharset(part), nullptr);
    // The label has to follow the text. After decryption the body is UTF-8, with "é" as the two
    // bytes C3 A9, and the old label would make a reader decode it wrongly.
    EXPECT_STRCASEEQ(VYRMailPeekPartCharset(part), "UTF-8");
    EXPECT_NE(body(part, kVYRMailPartData_Decoded).find("Caf\xC3\xA9"), std::string::npos);
}

TEST(DecryptHTML, ThePluginsHTMLAttachmentReplacesTheHTMLAlternative)
{
    const std::string html = "<html><body><p>The protected HTML.</p></body></html>\r\n";
    // The sealed file has no HTML of the message around it; its name alone ties it to the HTML
    // alternative in the neighbouring multipart.
    const std::string sealed = crlf(peer().encryptTo("bob@example.org", html));
    MessageOwner message = parsedMessage(
        "From: Alice <alice@example.org>\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"m\"\r\n\r\n"
        "--m\r\nContent-Type: multipart/alternative; boundary=\"a\"\r\n\r\n"
        "--a\r\nContent-Type: text/plain\r\n\r\nPlain cover.\r\n"
        "--a\r\nContent-Type: text/html\r\n\r\n<p>HTML cover.</p>\r\n--a--\r\n"
        "\r\n--m\r\nContent-Type: application/octet-stream; name=\"VYRexch.htm.asc\"\r\n"
        "Content-Disposition: attachment; filename=\"VYRexch.htm.asc\"\r\n\r\n" +
        sealed + "\r\n--m--\r\n");
    const auto [code, result] = decrypt(message.get());
    ASSERT_EQ(code, 0);
    const std::string out = written(message.get(), 1);
    // Three things have to be true together: the cover page is gone, the decrypted page is there,
    // and the attachment no longer appears under its name.
    EXPECT_EQ(out.find("HTML cover."), std::string::npos) << out;
    EXPECT_NE(out.find("The protected HTML."), std::string::npos) << out;
    EXPECT_EQ(out.find("VYRexch.htm"), std::string::npos) << out;
}

namespace {

// A complete multipart/encrypted message around the payload. Two later tests cut pieces out of it
// by its exact text, one by the length of the first two header lines and one by searching for the
// Content-Type, so change those lines together with the tests.
std::string encryptedMIME(const std::string& payload)
{
    return "From: alice@example.org\r\nSubject: m\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/encrypted; protocol=\"application/pgp-encrypted\"; "
           "boundary=\"out\"\r\n\r\n--out\r\nContent-Type: application/pgp-encrypted\r\n\r\n"
           "Version: 1\r\n\r\n--out\r\nContent-Type: application/octet-stream\r\n\r\n" +
           payload + "\r\n--out--\r\n";
}

} // namespace

TEST(DecryptFailures, AnEnvelopeThatHoldsNoEntityStaysAndFails)
{
    const std::string original =
        encryptedMIME(crlf(peer().encryptTo("bob@example.org", "no header, no blank line\n")));
    MessageOwner message = parsedMessage(original);
    const auto [code, result] = decrypt(message.get());
    // The decryption itself works, which is why wasEncrypted is set. The plaintext has neither a
    // header nor a blank line, so it cannot take the envelope's place, and the received bytes
    // stay.
    EXPECT_EQ(code, kVYRError_MIMEStructure);
    EXPECT_TRUE(result.wasEncrypted);
    EXPECT_FALSE(result.changed);
    EXPECT_EQ(written(message.get()), original);
}

TEST(DecryptFailures, SavedMultipartHeadersTakeOneEntityAndIgnoreBlankText)
{
    // The plaintext is a bare multipart body. Its boundary "p" is named only in the saved
    // Content-Type header outside the encryption, so both are needed to rebuild the part.
    const std::string entity = "--p\r\nContent-Type: text/plain\r\n\r\nInside.\r\n--p--\r\n";
    const auto partitioned = [&](const std::string& after) {
        return "From: alice@example.org\r\nMIME-Version: 1.0\r\n"
               "Content-Type: multipart/mixed; boundary=\"m\"\r\n\r\n--m\r\n"
               "Content-Type: text/plain\r\n\r\nCover.\r\n--m\r\n"
               "Content-Type: application/octet-stream; name=\"part.asc\"\r\n"
               "Content-Disposition: attachment; filename=\"part.asc\"\r\n"
               "X-Content-VYR-Korvanthe-Saved-Content-Type: multipart/mixed; boundary=\"p\"\r\n"
               "\r\n" +
               crlf(peer().encryptTo("bob@example.org", entity)) + after + "\r\n--m--\r\n";
    };
    // Spaces and line ends after the block carry nothing that could be lost, so they do not keep
    // the part from being opened.
    MessageOwner blank = parsedMessage(partitioned("\r\n  \r\n"));
    ASSERT_EQ(decrypt(blank.get()).code, 0);
    EXPECT_NE(written(blank.get(), 1).find("Inside."), std::string::npos);

    // A line of words after the block would have no place in the rebuilt multipart. The call fails
    // and leaves the message as it was, so the line is not dropped silently.
    const std::string footer = partitioned("A footer line.\r\n");
    MessageOwner message = parsedMessage(footer);
    const auto [code, result] = decrypt(message.get());
    EXPECT_EQ(code, kVYRError_MIMEStructure);
    EXPECT_EQ(written(message.get()), footer);
}

namespace {

/// Sets mail options for one scope and puts the defaults back after it.
class OptionsForScope {
public:
    // The setting call takes no context or message, so the options hold for whatever runs next,
    // not for one call. That is why they are tied to a scope.
    explicit OptionsForScope(const char* text) { VYRMailSetEsotericOptions(text); }
    ~OptionsForScope()
    {
        // Writes all the defaults back, not the previous values. A scope inside another would
        // therefore end the outer one's settings too, and an option that a new test changes has to
        // be listed here. The last value is 2 to the power 30, or 1 GiB.
        VYRMailSetEsotericOptions("infinite-loop-guard=100;decryption-recursion-guard=50;"
                                  "preserve-encoded=0;preserve-smime=0;"
                                  "max-decompression-size=1073741824");
    }
};

} // namespace

TEST(DecryptLimits, TheEventBudgetCountsEventsBetweenSectionEvents)
{
    // A clear-signed section reports three events between its begin and its end.
    const std::string signedText =
        crlf(peer().gpg({"--local-user", "bob@example.org", "--clearsign"}, "counted\n"));
    const struct {
        const char* guard;
        int32_t expected;
    } cases[] = {{"infinite-loop-guard=2", kVYRError_EventLoopLimit}, {"infinite-loop-guard=3", 0}};
    // Three events fit a budget of 3 and exceed a budget of 2, so the limit itself is still
    // allowed. The options object is made anew in each round, which puts the defaults back between
    // the cases.
    for (const auto& [guard, expected] : cases) {
        const OptionsForScope options(guard);
        MessageOwner message = parsedMessage(textMessage(signedText));
        EXPECT_EQ(decrypt(message.get()).code, expected) << guard;
    }
}

TEST(DecryptLimits, ProtectedPartsNestedTooDeeplyStopTheWalk)
{
    // Each round wraps the text in one more forwarded message, so depth is the number of
    // message/rfc822 levels above the last text part.
    const auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "Content-Type: message/rfc822\r\n\r\n";
        return "From: a@example.org\r\n" + text + "Content-Type: text/plain\r\n\r\nDeep.\r\n";
    };
    // The default recursion guard is 50. Depth 45 stays under it and 60 goes past it, with some
    // room on both sides so that the test does not depend on how the outermost levels are counted.
    MessageOwner shallow = parsedMessage(nested(45));
    EXPECT_EQ(decrypt(shallow.get()).code, 0);
    MessageOwner deep = parsedMessage(nested(60));
    EXPECT_EQ(decrypt(deep.get()).code, kVYRError_MIMERecursionLimit);
    // The budget is given back on the way out: siblings do not use each other's.
    std::string siblings =
        "From: a@example.org\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n";
    // Three branches of 40 levels make 120 in all, well over 50, while no single path is that
    // deep. The From line is cut off, since inside a multipart each part starts at its
    // Content-Type.
    for (int i = 0; i < 3; ++i)
        siblings += "--b\r\n" + nested(40).substr(std::string("From: a@example.org\r\n").size());
    siblings += "--b--\r\n";
    MessageOwner wide = parsedMessage(siblings);
    EXPECT_EQ(decrypt(wide.get()).code, 0);
}

TEST(DecryptCopies, TheMessageAsReceivedIsAttachedWhenAsked)
{
    const OptionsForScope options("preserve-encoded=1");
    const std::string block = crlf(peer().encryptTo("bob@example.org", "kept both ways\n"));
    MessageOwner message = parsedMessage(textMessage(block));
    ASSERT_EQ(decrypt(message.get()).code, 0);
    VYRMailPart* part = top(message.get());
    // The single text part has become a multipart: first the opened text, then the message as it
    // arrived, as message/rfc822 with its armor.
    ASSERT_TRUE(VYRMailIsPartMultipartMixed(part)) << written(message.get(), 1);
    ASSERT_EQ(VYRMailGetPartMultipartCount(part), 2u);
    EXPECT_NE(body(child(part, 0), kVYRMailPartData_Decoded).find("kept both ways"),
              std::string::npos);
    EXPECT_TRUE(VYRMailIsPartRFC822Message(child(part, 1)));
    EXPECT_NE(written(message.get(), 1).find("-----BEGIN PGP MESSAGE-----"), std::string::npos);
}

// A binary detached signature over exactly these bytes, without armor; attachment() encodes it as
// base64 for the mail.
std::string signatureOf(const std::string& data)
{
    return peer().gpg({"--local-user", "bob@example.org", "--detach-sign"}, data);
}

/// One base64 attachment of a multipart with that boundary.
std::string attachment(const std::string& name, const std::string& data,
                       const std::string& boundary = "m")
{
    // Starts with the boundary line and ends with the line end of the base64 output, so several
    // can be strung together and closed with the final boundary. The boundary must be the one that
    // the enclosing Content-Type names.
    return "--" + boundary + "\r\nContent-Type: application/octet-stream; name=\"" + name +
           "\"\r\nContent-Disposition: attachment; filename=\"" + name +
           "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + crlf(outputOf({"base64"}, data));
}

TEST(DecryptAttachments, EachSignatureFileChecksItsOwnFileOfThatName)
{
    const std::string first = "first report\n";
    const std::string second = "second report\n";
    // Both pairs use the same names but different contents. A signature checked against the wrong
    // "report.pdf" would fail, so two good results prove the pairing.
    MessageOwner message = parsedMessage(
        "From: Bob <bob@example.org>\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"m\"\r\n\r\n" +
        attachment("report.pdf", first) + attachment("report.pdf.sig", signatureOf(first)) +
        attachment("report.pdf", second) + attachment("report.pdf.sig", signatureOf(second)) +
        "--m--\r\n");
    const auto [code, result] = decrypt(message.get());
    ASSERT_EQ(code, 0);
    VYRMailPart* part = top(message.get());
    // Four parts have become two: a signature file that has been used for its check is taken out
    // of the message.
    ASSERT_EQ(VYRMailGetPartMultipartCount(part), 2u) << written(message.get(), 1);
    for (uint32_t i = 0; i < 2; ++i) {
        VYRMailPart* file = child(part, i);
        EXPECT_STREQ(VYRMailPeekPartFilenameUTF8(file), "report.pdf");
        EXPECT_EQ(body(file, kVYRMailPartData_Decoded), i == 0 ? first : second);
        const VYRMailAnnotation* annotation = sectionAnnotation(file, 0);
        EXPECT_TRUE(VYRMailIsAnnotationSigned(annotation)) << i;
        EXPECT_TRUE(VYRMailIsAnnotationVerified(annotation)) << i;
    }
}

TEST(DecryptHTML, AnHTMLPartWithoutCharsetInsideAMultipartIsReadWhole)
{
    const std::string page = "<html><body><p>The page.</p></body></html>";
    const std::string block = crlf(peer().encryptTo("bob@example.org", "page secret\n"));
    const std::string head = "From: Bob <bob@example.org>\r\nMIME-Version: 1.0\r\n"
                             "Content-Type: multipart/mixed; boundary=\"m\"\r\n\r\n";
    // A page beside its signature file is checked over its bytes and kept.
    MessageOwner signedPage =
        parsedMessage(head +
                      "--m\r\nContent-Type: text/html\r\nContent-Disposition: attachment; "
                      "filename=\"page.html\"\r\n\r\n" +
                      page + "\r\n" + attachment("page.html.sig", signatureOf(page)) + "--m--\r\n");
    ASSERT_EQ(decrypt(signedPage.get()).code, 0);
    VYRMailPart* file = top(signedPage.get());
    // Once the signature file is gone the multipart has a single child, and it is replaced by that
    // child. The page is therefore the top part.
    ASSERT_TRUE(VYRMailIsPartLeaf(file)) << written(signedPage.get(), 1);
    EXPECT_EQ(body(file, kVYRMailPartData_Decoded), page);
    EXPECT_TRUE(VYRMailIsAnnotationVerified(sectionAnnotation(file, 0)));
    // A block in such a body is opened.
    MessageOwner sealed = parsedMessage(head + "--m\r\nContent-Type: text/html\r\n\r\n<pre>\r\n" +
                                        block + "</pre>\r\n--m--\r\n");
    const auto [code, result] = decrypt(sealed.get());
    ASSERT_EQ(code, 0);
    EXPECT_TRUE(result.wasEncrypted);
    EXPECT_NE(written(sealed.get(), 1).find("page secret"), std::string::npos);
}

TEST(DecryptAttachments, ASignatureFileFindsAFileThatTheWalkOpenedBeforeIt)
{
    // The first pair sits in a multipart that the walk replaces by its one remaining child; the
    // second file exists under its name only once the walk has decrypted it.
    const std::string first = "first notes\n";
    const std::string second = "second notes\n";
    const std::string sealed = peer().gpg({"--recipient", "bob@example.org", "--encrypt"}, second);
    MessageOwner message = parsedMessage(
        "From: Bob <bob@example.org>\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"m\"\r\n\r\n"
        "--m\r\nContent-Type: multipart/mixed; boundary=\"n\"\r\n\r\n" +
        attachment("a.txt", first, "n") + attachment("a.txt.sig", signatureOf(first), "n") +
        "--n--\r\n" + attachment("b.txt.gpg", sealed) +
        attachment("b.txt.sig", signatureOf(second)) + "--m--\r\n");
    const auto [code, result] = decrypt(message.get());
    ASSERT_EQ(code, 0);
    VYRMailPart* part = top(message.get());
    ASSERT_EQ(VYRMailGetPartMultipartCount(part), 2u) << written(message.get(), 1);
    for (uint32_t i = 0; i < 2; ++i) {
        VYRMailPart* file = child(part, i);
        // The first file was one level deeper on arrival. It is now a direct child, because its
        // multipart lost the signature file and gave way to what was left.
        EXPECT_STREQ(VYRMailPeekPartFilenameUTF8(file), i == 0 ? "a.txt" : "b.txt");
        EXPECT_EQ(body(file, kVYRMailPartData_Decoded), i == 0 ? first : second);
        const VYRMailAnnotation* annotation = sectionAnnotation(file, 0);
        EXPECT_TRUE(VYRMailIsAnnotationSigned(annotation)) << i;
        EXPECT_TRUE(VYRMailIsAnnotationVerified(annotation)) << i;
    }
}

TEST(DecryptViewer, ASignatureByTheWrappersSenderDoesNotVouchForAnotherInnerSender)
{
    // Bob signs a viewer message whose inner From claims to be the bank.
    const std::string inner = "From: The Bank <bank@example.org>\r\nSubject: Pay now\r\n"
                              "Content-Type: text/plain\r\n\r\nPay now.\r\n";
    // Signs and encrypts in one step, which viewerArmor() does not do, so the marker line is
    // inserted by hand here.
    std::string armor = crlf(peer().gpg({"--armor", "--local-user", "bob@example.org",
                                         "--recipient", "bob@example.org", "--sign", "--encrypt"},
                                        inner));
    const std::string begin = "-----BEGIN PGP MESSAGE-----\r\n";
    armor.insert(armor.find(begin) + begin.size(), "Content: VYR-EML\r\n");
    MessageOwner message =
        parsedMessage("From: Bob <bob@example.org>\r\nMIME-Version: 1.0\r\n"
                      "Content-Type: application/octet-stream; name=\"Message.asc\"\r\n"
                      "Content-Disposition: attachment; filename=\"Message.asc\"\r\n\r\n" +
                      armor);
    const auto [code, result] = decrypt(message.get());
    ASSERT_EQ(code, 0);
    // The content does take the wrapper's place, Subject included. The protection is not in
    // refusing that but in how the signature is marked below.
    EXPECT_STREQ(VYRMailPeekHeaderValue(VYRMailPeekMessageHeaders(message.get()), "Subject"),
                 "Pay now");
    VYRMailPart* part = top(message.get());
    const VYRMailAnnoList* list = VYRMailPeekPartAnnoListIfSingle(part);
    ASSERT_NE(list, nullptr) << written(message.get(), 1);
    // Without this flag the loop would pass just as well on a list that holds no signature at all.
    bool sawSignature = false;
    for (uint32_t i = 0; i < VYRMailGetAnnoListCount(list); ++i) {
        const VYRMailAnnotation* annotation = VYRMailPeekAnnoListAnnotation(list, i);
        if (VYRMailIsAnnotationSigned(annotation)) {
            sawSignature = true;
            // Bob's signature covers the content, but the sender now shown is the inner From. The
            // key does not belong to that address, and the annotation has to say so, even though
            // it matches the wrapper's sender.
            EXPECT_TRUE(VYRMailIsAnnotationMismatchedKey(annotation));
        }
    }
    EXPECT_TRUE(sawSignature);
}

TEST(DecryptMIME, APayloadWithBareLineFeedsIsRead)
{
    const std::string inner = "Content-Type: text/plain\n\nLine one.\nLine two.\n";
    // crlf() works on the armor only. The bare line feeds are inside the encryption and reach the
    // MIME parser as they are, including the empty line that ends the header.
    MessageOwner message =
        parsedMessage(encryptedMIME(crlf(peer().encryptTo("bob@example.org", inner))));
    const auto [code, result] = decrypt(message.get());
    ASSERT_EQ(code, 0);
    VYRMailPart* part = top(message.get());
    ASSERT_TRUE(VYRMailIsPartTextPlain(part, nullptr)) << written(message.get(), 1);
    const std::string text = body(part, kVYRMailPartData_Decoded);
    // The line ends have been brought to CRLF in the resulting text, as mail needs them.
    EXPECT_NE(text.find("Line one.\r\nLine two."), std::string::npos) << text;
}

TEST(DecryptMIME, AForwardedMessageInsideTheSignedPartIsVerifiedAndKept)
{
    const std::string content = "Content-Type: multipart/mixed; boundary=\"f\"\r\n\r\n"
                                "--f\r\nContent-Type: text/plain\r\n\r\nSee below.\r\n"
                                "--f\r\nContent-Type: message/rfc822\r\n\r\n"
                                "From: carol@example.org\r\nSubject: Forwarded\r\n\r\n"
                                "The forwarded body.\r\n--f--\r\n";
    const std::string signature =
        crlf(peer().gpg({"--armor", "--local-user", "bob@example.org", "--detach-sign"}, content));
    MessageOwner message =
        parsedMessage("From: Bob <bob@example.org>\r\nMIME-Version: 1.0\r\n"
                      "Content-Type: multipart/signed; micalg=pgp-sha256;\r\n"
                      " protocol=\"application/pgp-signature\"; boundary=\"s\"\r\n\r\n--s\r\n" +
                      content + "\r\n--s\r\nContent-Type: application/pgp-signature\r\n\r\n" +
                      signature + "\r\n--s--\r\n");
    const auto [code, result] = decrypt(message.get());
    ASSERT_EQ(code, 0);
    VYRMailPart* part = top(message.get());
    // The signed multipart/mixed now stands at the top with its two children. The forwarded
    // message is still a message/rfc822 part and has not been merged into the one around it.
    ASSERT_TRUE(VYRMailIsPartMultipartMixed(part)) << written(message.get(), 1);
    ASSERT_EQ(VYRMailGetPartMultipartCount(part), 2u);
    // The signed multipart was dissolved into its children: each carries the signature.
    const VYRMailAnnotation* annotation = sectionAnnotation(child(part, 0), 0);
    ASSERT_NE(annotation, nullptr);
    EXPECT_TRUE(VYRMailIsAnnotationSigned(annotation));
    EXPECT_TRUE(VYRMailIsAnnotationVerified(annotation));
    VYRMailPart* forwarded = child(part, 1);
    ASSERT_TRUE(VYRMailIsPartRFC822Message(forwarded));
    EXPECT_NE(written(message.get(), 1).find("The forwarded body."), std::string::npos);
}

TEST(DecryptLimits, TheDecompressionCapBoundsWhatOneCallOpens)
{
    // Each block opens to 60 characters. Under the cap of 100 one fits and two, 120 together, do
    // not.
    const auto sealed = [](char c) {
        return crlf(peer().encryptTo("bob@example.org", std::string(60, c)));
    };
    const std::string first = sealed('a');
    const std::string second = sealed('b');
    const OptionsForScope options("max-decompression-size=100");
    // One run that opens more than the cap keeps none of it.
    const std::string together = textMessage(first + second);
    MessageOwner one = parsedMessage(together);
    // Both blocks are in one text, so they are opened in one run. The error fails the whole run,
    // and even the first block, which would have fitted, is given back closed.
    EXPECT_EQ(decrypt(one.get()).code, kVYRError_BufferTooSmall);
    EXPECT_EQ(written(one.get()), together);
    // Parts opened one by one count together: the second is refused.
    MessageOwner two =
        parsedMessage("From: a@example.org\r\nMIME-Version: 1.0\r\n"
                      "Content-Type: multipart/mixed; boundary=\"m\"\r\n\r\n--m\r\n"
                      "Content-Type: text/plain\r\n\r\n" +
                      first + "--m\r\nContent-Type: text/plain\r\n\r\n" + second + "--m--\r\n");
    // In separate parts the first keeps its result and the call succeeds. The cap is not renewed
    // for the second part: 60 are already used, so its block stays closed.
    ASSERT_EQ(decrypt(two.get()).code, 0);
    const std::string out = written(two.get(), 1);
    EXPECT_NE(out.find(std::string(60, 'a')), std::string::npos) << out;
    EXPECT_EQ(out.find(std::string(60, 'b')), std::string::npos) << out;
}

namespace {

/// What the crypto layer reported to the host during one call.
struct Counts {
    uint32_t opened = 0;      // protected sections that came to their end
    uint32_t decryptions = 0; // sections decrypted
    // An end event does not say what kind of section it ends, so the kind from the last analyze
    // event is remembered here.
    bool inProtected = false;

    // Static, so that it can be passed as a plain function pointer; the object comes in through
    // userValue, which must point to a Counts.
    static int32_t count(VYRContext*, VYREvent* event, void* userValue)
    {
        auto& counts = *static_cast<Counts*>(userValue);
        if (event->type == kVYREventType_Analyze)
            counts.inProtected = event->data.analyze.sectionType != kVYRSectionType_Text;
        // Counted at the end of a section, not at its start. A section that is refused partway
        // does not get here, which is how the tests tell opened blocks from stopped ones.
        if (event->type == kVYREventType_EndLex && counts.inProtected)
            ++counts.opened;
        if (event->type == kVYREventType_Decryption)
            ++counts.decryptions;
        return kVYRError_NoErr;
    }
};

// The same call as decrypt(), with the counting handler added. counts is passed by address, so it
// must outlive the call, and it adds up over several calls if it is used again.
Decrypted decryptCounting(VYRMailMessage* message, Counts& counts)
{
    VYRMailDecryptAndVerifyOptions options{};
    options.keyDB = peer().db();
    options.skipSpoof = 1;
    options.eventHandler = &Counts::count;
    options.eventHandlerData = &counts;
    VYRMailDecryptAndVerifyResult result{};
    const int32_t code =
        VYRMailDecryptAndVerifyMessage(sharedContext(), message, &options, nullptr, &result);
    return {code, result};
}

// One text part for each body. A body has to end in CRLF, because the next boundary line is
// appended directly behind it.
std::string mixedOf(const std::vector<std::string>& bodies)
{
    std::string mail = "From: a@example.org\r\nMIME-Version: 1.0\r\n"
                       "Content-Type: multipart/mixed; boundary=\"m\"\r\n\r\n";
    for (const std::string& body : bodies)
        mail += "--m\r\nContent-Type: text/plain\r\n\r\n" + body;
    return mail + "--m--\r\n";
}

/// The length of the OpenPGP packet at the front of `bytes`.
size_t firstPacketLength(std::string_view bytes)
{
    // The bytes are made unsigned before any arithmetic, since a plain char above 0x7F could be
    // negative. at() throws when the data is too short for the header.
    const auto byte = [&](size_t at) { return static_cast<unsigned char>(bytes.at(at)); };
    const unsigned char tag = byte(0);
    if ((tag & 0x40) == 0) { // the old format: the low two bits say how long the length is
        // The low two bits 0, 1 and 2 mean a length of 1, 2 or 4 bytes, most significant first.
        // For the bytes 84 5E that is one length byte with the value 94, so the packet takes 1 + 1
        // + 94 = 96 bytes.
        const size_t lengthBytes = size_t{1} << (tag & 3);
        size_t length = 0;
        for (size_t i = 1; i <= lengthBytes; ++i)
            length = length << 8 | byte(i);
        return 1 + lengthBytes + length;
    }
    // New format: a first length byte below 192 is the length itself, and the 2 added are the tag
    // and that byte.
    if (byte(1) < 192)
        return 2 + byte(1);
    // The two-byte form. Length bytes C1 05 give (193 - 192) * 256 + 5 + 192 = 453, and 456 with
    // the three header bytes. The longer forms are not read here, so the packet must have a length
    // of at most two bytes.
    return 3 + ((byte(1) - 192) << 8) + byte(2) + 192;
}

} // namespace

TEST(DecryptLimits, EveryOpenedSectionCountsAgainstTheCapAsItArrives)
{
    // gpg compresses without a key: each block opens to 1.5 MiB, and the cap is 4 MiB.
    const std::string block =
        crlf(peer().gpg({"--armor", "--store", "-z", "9", "--compress-algo", "zlib"},
                        std::string(size_t{3} << 19, 'x')));
    const OptionsForScope options("max-decompression-size=4194304");
    // In one part the call fails for the cap; in three, with the first part's error, for a
    // block that holds no protection opens nothing of its own.
    const struct {
        std::string mail;
        int32_t code;
    } layouts[] = {{textMessage(block + block + block), kVYRError_BufferTooSmall},
                   {mixedOf({block, block, block}), kVYRError_CorruptData}};
    for (const auto& [mail, expected] : layouts) {
        SCOPED_TRACE(expected);
        // The mail itself is tiny because the repeated letter compresses so well. The cap has to
        // act on what comes out, as the size of the input gives no warning.
        ASSERT_LT(mail.size(), 16u * 1024);
        MessageOwner message = parsedMessage(mail);
        Counts counts;
        EXPECT_EQ(decryptCounting(message.get(), counts).code, expected);
        // Two blocks fit under the cap; the third is refused as it arrives and none is kept.
        EXPECT_EQ(counts.opened, 2u);
        EXPECT_EQ(written(message.get()), mail);
    }
}

namespace {

/// Binary OpenPGP data armored by gpg as a message.
std::string armoredMessage(const std::string& bytes)
{
    // gpg labels such data as "PGP ARMORED FILE", so both the BEGIN and the END line are rewritten
    // for the library to see a message. The position is looked up again for each label, since the
    // first replacement shortens the text.
    std::string text = peer().gpg({"--enarmor"}, bytes);
    for (const std::string_view label : {"BEGIN ", "END "}) {
        const size_t at = text.find(std::string(label) + "PGP ARMORED FILE");
        text.replace(at + label.size(), std::string_view("PGP ARMORED FILE").size(), "PGP MESSAGE");
    }
    const size_t comment = text.find("Comment:");
    // Removes the whole header line with its line feed: the count runs from the start of
    // "Comment:" to one past the next "\n". This happens before crlf(), so no stray CR is left
    // behind.
    if (comment != std::string::npos)
        text.erase(comment, text.find('\n', comment) + 1 - comment);
    return crlf(text);
}

/// A compressed packet of ZLIB data around packets, with a new-format header.
std::string compressedPacket(const std::string& inner)
{
    // compressBound gives the largest size that the output can need. The body has one byte more,
    // the leading 2 that names ZLIB as the method. compress2 then puts the true length in size,
    // and the body is cut to it.
    uLongf size = compressBound(inner.size());
    std::string body(size + 1, '\x02');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(body.data() + 1), &size,
                        reinterpret_cast<const Bytef*>(inner.data()), inner.size(), 9),
              Z_OK);
    body.resize(size + 1);
    std::string packet = "\xC8";
    // Lengths below 192 fit in one byte. Others use the marker FF and four bytes, highest first:
    // 300 is written FF 00 00 01 2C.
    if (body.size() < 192) {
        packet += static_cast<char>(body.size());
    } else {
        packet += '\xFF';
        for (const int shift : {24, 16, 8, 0})
            packet += static_cast<char>(body.size() >> shift);
    }
    return packet + body;
}

/// Counts the protected sections that came to their end, and watches what the call holds from
/// the start of one of them.
struct HeapFrom {
    uint32_t watchFrom = 0; ///< the protected section, counted from 0
    uint32_t begun = 0;
    uint32_t opened = 0;
    bool inProtected = false;
    HeapWatch heap;

    static int32_t handle(VYRContext*, VYREvent* event, void* self)
    {
        auto& watch = *static_cast<HeapFrom*>(self);
        if (event->type == kVYREventType_Analyze) {
            watch.inProtected = event->data.analyze.sectionType != kVYRSectionType_Text;
            // The index is compared before it is raised, and only for protected sections. With
            // watchFrom at 2 the measurement restarts when the third such section begins, so
            // memory taken for the first two is left out.
            if (watch.inProtected && watch.begun++ == watch.watchFrom)
                watch.heap.restart();
        }
        if (event->type == kVYREventType_EndLex && watch.inProtected)
            ++watch.opened;
        return kVYRError_NoErr;
    }
};

} // namespace

TEST(DecryptLimits, ASectionPastWhatIsLeftOfTheCapStopsAsItInflates)
{
    // Two blocks of 1.5 MiB fit under the cap of 4 MiB, and leave 1 MiB. The third holds
    // compressed data inside compressed data: 64 MiB of zeros in well under 4 KB.
    const std::string block =
        crlf(peer().gpg({"--armor", "--store", "-z", "9", "--compress-algo", "zlib"},
                        std::string(size_t{3} << 19, 'x')));
    const std::string stored = peer().gpg({"--store", "-z", "9", "--compress-algo", "zlib"},
                                          std::string(size_t{64} << 20, '\0'));
    // gpg has already reduced the 64 MiB once, and that output still repeats enough to shrink
    // again. Wrapping it in a second compressed packet is what brings it under 4 KB.
    const std::string bomb = armoredMessage(compressedPacket(stored));
    ASSERT_LT(bomb.size(), 4096u);
    // Confirms with gpg that the armored data is valid and really opens to the full 64 MiB.
    // Otherwise a malformed block could make the expectations below pass for the wrong reason.
    ASSERT_EQ(peer().gpg({"--decrypt"}, bomb).size(), size_t{64} << 20);
    const OptionsForScope options("max-decompression-size=4194304");
    const struct {
        std::string mail;
        int32_t code;
    } layouts[] = {{textMessage(block + block + bomb), kVYRError_BufferTooSmall},
                   {mixedOf({block, block, bomb}), kVYRError_CorruptData},
                   {mixedOf({block, bomb, block}), kVYRError_CorruptData}};
    for (const auto& [mail, expected] : layouts) {
        SCOPED_TRACE(expected);
        MessageOwner message = parsedMessage(mail);
        HeapFrom watch{.watchFrom = 2};
        VYRMailDecryptAndVerifyOptions decryptOptions{};
        decryptOptions.keyDB = peer().db();
        decryptOptions.skipSpoof = 1;
        decryptOptions.eventHandler = &HeapFrom::handle;
        decryptOptions.eventHandlerData = &watch;
        VYRMailDecryptAndVerifyResult result{};
        EXPECT_EQ(VYRMailDecryptAndVerifyMessage(sharedContext(), message.get(), &decryptOptions,
                                                 nullptr, &result),
                  expected);
        // In all three layouts the message is written back as received, including the blocks that
        // did fit under the cap.
        EXPECT_EQ(written(message.get()), mail);
        if (watch.begun == 3) {
            // Both blocks fit; the bomb stopped at the 1 MiB left, with the run's own buffers.
            EXPECT_EQ(watch.opened, 2u);
            // The growth is measured from the start of the third section. At most 1 MiB of output
            // may be held, plus buffers, so 2 MiB is a generous bound, yet far below the 64 MiB
            // that inflating first and checking later would need.
            EXPECT_LT(watch.heap.grown(), size_t{2} << 20);
        } else {
            // The bomb came second: it stopped at what the first left, and the call opened no
            // more.
            EXPECT_EQ(watch.opened, 1u);
            // The block after the stopped one is not even begun, so the rest of the message costs
            // nothing once the cap has been reached.
            EXPECT_EQ(watch.begun, 2u);
        }
    }
}

TEST(DecryptLimits, ACallDecryptsABoundedNumberOfSections)
{
    // A decrypted text that holds 300 copies of one block for the same key.
    const std::string inner = crlf(peer().encryptTo("bob@example.org", "a copy\n"));
    std::string copies;
    for (int i = 0; i < 300; ++i)
        copies += inner;
    const std::string mail = textMessage(crlf(peer().encryptTo("bob@example.org", copies)));
    // The 300 copies are identical, so compression inside the outer encryption keeps the mail
    // small while the number of sections to open is large.
    ASSERT_LT(mail.size(), 8u * 1024);
    MessageOwner message = parsedMessage(mail);
    Counts counts;
    const auto [code, result] = decryptCounting(message.get(), counts);
    // The outer block was opened, so the call succeeds and the limit met inside it is only
    // reported as the deferred error.
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(result.wasEncrypted);
    EXPECT_EQ(result.deferredError, kVYRError_BufferTooSmall);
    // Each costs the call two units of its key work: the section, and the packet for the key.
    EXPECT_GE(counts.decryptions, 1u);
    EXPECT_LE(counts.decryptions, 128u);

    // One block whose session key is sent to the same key many times over costs a try for each
    // packet that differs; copies of one packet cost one.
    const std::string sealed = peer().gpg({"--recipient", "bob@example.org", "--encrypt"}, "x\n");
    // With a single recipient the first packet is the one that carries the session key. Cutting
    // here lets it be repeated in front of the unchanged encrypted data.
    const size_t first = firstPacketLength(sealed);
    const auto armored = [&](int packets, bool differ) {
        std::string bytes;
        for (int i = 0; i < packets; ++i) {
            std::string packet = sealed.substr(0, first);
            // Gives each packet its own change: i % 16 picks one of the last 16 bytes and 1 + i /
            // 16 the bits to flip. Packet 0 has its last byte changed by 1, packet 17 its
            // second-last by 2. The mask is never 0, so no packet stays intact.
            if (differ)
                packet[packet.size() - 1 - i % 16] ^= static_cast<char>(1 + i / 16); // refused
            bytes += packet;
        }
        bytes += sealed.substr(first);
        std::string text = peer().gpg({"--enarmor"}, bytes);
        for (const std::string_view label : {"BEGIN ", "END "}) {
            const size_t at = text.find(std::string(label) + "PGP ARMORED FILE");
            text.replace(at + label.size(), std::string_view("PGP ARMORED FILE").size(),
                         "PGP MESSAGE");
        }
        const size_t comment = text.find("Comment:");
        if (comment != std::string::npos)
            text.erase(comment, text.find('\n', comment) + 1 - comment);
        return crlf(text);
    };
    // Many equal packets must open like two, as they cost one try. 300 different ones, none of
    // them right, use up the bound before the list ends.
    const struct {
        int packets;
        bool differ;
        int32_t code;
    } cases[] = {{2, false, 0}, {300, false, 0}, {300, true, kVYRError_BufferTooSmall}};
    for (const auto& [packets, differ, expected] : cases) {
        MessageOwner repeated = parsedMessage(textMessage(armored(packets, differ)));
        Counts tries;
        EXPECT_EQ(decryptCounting(repeated.get(), tries).code, expected) << packets;
        // Decryptions are counted per section and not per packet: one where the key was found,
        // none where the tries ran out.
        EXPECT_EQ(tries.decryptions, expected == 0 ? 1u : 0u) << packets;
    }
}

TEST(DecryptLimits, SessionKeyPacketsInsideCompressedDataCountAgainstTheBound)
{
    // Blocks of compressed data, each holding a packet that the call's key refuses: each is a
    // section and a try of the key, which together pass the bound.
    const std::string sealed = peer().gpg(
        {"--recipient", "bob@example.org", "--compress-algo", "none", "--encrypt"}, "x\n");
    const size_t first = firstPacketLength(sealed);
    std::string refused = sealed.substr(0, first);
    // One changed bit in the packet's last byte is enough for the key to be refused, while its
    // length and its recipient stay readable, so the key is still tried.
    refused.back() ^= 0x01;
    const std::string block = armoredMessage(compressedPacket(refused + sealed.substr(first)));
    std::string blocks;
    // 200 blocks make 200 sections and 200 tries. The tries happen inside the compressed data, so
    // a bound that only saw the outer packets would miss half of the work.
    for (int i = 0; i < 200; ++i)
        blocks += block;
    MessageOwner message = parsedMessage(textMessage(blocks));
    Counts counts;
    EXPECT_EQ(decryptCounting(message.get(), counts).code, kVYRError_BufferTooSmall);
    EXPECT_EQ(counts.decryptions, 0u);
}

TEST(DecryptLimits, ADecompressionSizeOfZeroMeansTheDefaultCap)
{
    const std::string text(60, 'z');
    const std::string sealed = textMessage(crlf(peer().encryptTo("bob@example.org", text)));
    // Taken literally, a cap of 0 would refuse even these 60 characters. That the text is opened
    // shows that 0 selects the default.
    const OptionsForScope options("max-decompression-size=0");
    MessageOwner message = parsedMessage(sealed);
    ASSERT_EQ(decrypt(message.get()).code, 0);
    EXPECT_NE(written(message.get()).find(text), std::string::npos);
}

TEST(DecryptCharsets, TextOfAServerThatSaysUSASCIIGetsTheCharsetItDecryptsTo)
{
    const std::string shiftJIS = "\x93\xFA\x96\x7B\r\n"; // two characters of Japanese
    // crlf() changes the armor only, so the Shift-JIS bytes inside reach the library as they were
    // encrypted.
    const std::string block = crlf(peer().encryptTo("bob@example.org", shiftJIS));
    MessageOwner message =
        parsedMessage("From: Alice <alice@example.org>\r\nX-MIMETrack: Itemize by SMTP Server\r\n"
                      "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=US-ASCII\r\n\r\n" +
                      block);
    ASSERT_EQ(decrypt(message.get()).code, 0);
    ASSERT_NE(VYRMailPeekPartCharset(top(message.get())), nullptr);
    // The message said US-ASCII, which was true of the armor but not of the text inside. The label
    // is replaced by the charset that the decrypted bytes are in, so a reader can show them.
    EXPECT_STRCASEEQ(VYRMailPeekPartCharset(top(message.get())), "SHIFT-JIS");
}

TEST(DecryptCharsets, AClearSignedTextIsCheckedAgainInTheCharsetItsArmorNames)
{
    // Signed in Latin-1, then carried as UTF-8 by a gateway that converted the whole text.
    const std::string latin1 =
        peer().gpg({"--local-user", "bob@example.org", "--clearsign"}, "Caf\xE9 au lait\n");
    std::string armored = crlf(latin1);
    const std::string signatureLine = "-----BEGIN PGP SIGNATURE-----\r\n";
    // The charset is named in an armor header of the signature block, which the signature does not
    // cover. It can therefore be added after signing.
    armored.insert(armored.find(signatureLine) + signatureLine.size(), "Charset: ISO-8859-1\r\n");
    // Converts the whole text, so the signed byte E9 arrives as C3 A9. Checked over these bytes
    // the signature fails; it holds only once the text is turned back into ISO-8859-1.
    const std::string utf8 = outputOf({"iconv", "-f", "ISO-8859-1", "-t", "UTF-8"}, armored);
    MessageOwner message = parsedMessage(
        "From: Bob <bob@example.org>\r\nMIME-Version: 1.0\r\n"
        "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" +
        utf8);
    ASSERT_EQ(decrypt(message.get()).code, 0);
    VYRMailPart* part = top(message.get());
    const VYRMailAnnotation* annotation = sectionAnnotation(part, 0);
    ASSERT_NE(annotation, nullptr);
    EXPECT_TRUE(VYRMailIsAnnotationVerified(annotation));
    // The part keeps the text in the form that verified, so its label changes from UTF-8 to the
    // charset named in the armor.
    EXPECT_STRCASEEQ(VYRMailPeekPartCharset(part), "ISO-8859-1");
}

TEST(DecryptAlternatives, TheDecryptedAlternativeStaysAndThePlainOnesGo)
{
    const std::string sealed = crlf(peer().encryptTo("bob@example.org", "the real text\n"));
    const auto alternative = [](const std::string& first, const std::string& second) {
        return "From: a@example.org\r\nMIME-Version: 1.0\r\n"
               "Content-Type: multipart/alternative; boundary=\"a\"\r\n\r\n--a\r\n" +
               first + "\r\n--a\r\n" + second + "\r\n--a--\r\n";
    };
    const std::string cover = "Content-Type: text/plain\r\n\r\nEncrypted message.";
    const std::string secret = "Content-Type: text/plain\r\n\r\n" + sealed;
    MessageOwner one = parsedMessage(alternative(cover, secret));
    ASSERT_EQ(decrypt(one.get()).code, 0);
    // The cover is removed, for a reader could otherwise choose it over the decrypted text. Unlike
    // a mixed multipart, the alternative stays in place with its one child, so the kept part is
    // child 0 and not the top.
    ASSERT_EQ(VYRMailGetPartMultipartCount(top(one.get())), 1u) << written(one.get(), 1);
    VYRMailPart* kept = child(top(one.get()), 0);
    EXPECT_NE(body(kept, kVYRMailPartData_Decoded).find("the real text"), std::string::npos);

    // Of two encrypted alternatives both are kept.
    MessageOwner both = parsedMessage(alternative(secret, secret));
    ASSERT_EQ(decrypt(both.get()).code, 0);
    EXPECT_EQ(VYRMailGetPartMultipartCount(top(both.get())), 2u) << written(both.get(), 1);
}

TEST(DecryptMIME, AMixedPayloadInsideAMixedParentIsSplicedIntoIt)
{
    const std::string inner = "Content-Type: multipart/mixed; boundary=\"in\"\r\n\r\n"
                              "--in\r\nContent-Type: text/plain\r\n\r\nOne.\r\n"
                              "--in\r\nContent-Type: text/plain\r\n\r\nTwo.\r\n--in--\r\n";
    const std::string encrypted = encryptedMIME(crlf(peer().encryptTo("bob@example.org", inner)));
    // Drops the message's own headers and starts at the Content-Type, so that the envelope can be
    // used as a part of another multipart.
    const std::string entity = encrypted.substr(encrypted.find("Content-Type: multipart/enc"));
    MessageOwner message =
        parsedMessage("From: alice@example.org\r\nMIME-Version: 1.0\r\n"
                      "Content-Type: multipart/mixed; boundary=\"p\"\r\n\r\n--p\r\n"
                      "Content-Type: text/plain\r\n\r\nBefore.\r\n--p\r\n" +
                      entity +
                      "\r\n--p\r\n"
                      "Content-Type: text/plain\r\n\r\nAfter.\r\n--p--\r\n");
    ASSERT_EQ(decrypt(message.get()).code, 0);
    VYRMailPart* part = top(message.get());
    // The envelope was one of three parts. Its two children take its place between the neighbours,
    // giving 2 + 2 = 4 parts and no nested multipart.
    ASSERT_EQ(VYRMailGetPartMultipartCount(part), 4u) << written(message.get(), 1);
    const char* expected[] = {"Before.", "One.", "Two.", "After."};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(body(child(part, i), kVYRMailPartData_Decoded), expected[i]);
}

TEST(DecryptHeaders, AChangedMessageGetsTheDecryptedContentsHeaders)
{
    const std::string inner = "Content-Type: text/plain\r\nSubject: Inner copy\r\n"
                              "X-MS-TNEF-Correlator: <inner@x>\r\n"
                              "X-Inner: moved up\r\n\r\nBody.\r\n";
    // Builds the outer headers by hand and appends the envelope without its first two lines, From
    // and Subject, so that neither appears twice.
    const std::string original =
        "From: alice@example.org\r\nSubject: Outer\r\nX-VYR-Korvanthe-Decrypted: TRUE\r\n"
        "X-MS-TNEF-Correlator:\r\nX-VYR-Encoding-Format: M\r\n" +
        encryptedMIME(crlf(peer().encryptTo("bob@example.org", inner)))
            .substr(std::string("From: alice@example.org\r\nSubject: m\r\n").size());
    MessageOwner message = parsedMessage(original);
    VYRMailDecryptAndVerifyOptions options{};
    options.keyDB = peer().db();
    options.skipSpoof = 1;
    // The message arrives with a "Decrypted" mark already on it. One option removes such a mark
    // and the other adds a fresh one, so exactly one must be left at the end.
    options.stripDecrypted = 1;
    options.addDecrypted = 1;
    VYRMailDecryptAndVerifyResult result{};
    ASSERT_EQ(
        VYRMailDecryptAndVerifyMessage(sharedContext(), message.get(), &options, nullptr, &result),
        0);
    const std::string out = written(message.get(), 1);
    const std::string headers = out.substr(0, out.find("\r\n\r\n"));
    EXPECT_NE(headers.find("Subject: Outer"), std::string::npos) << out;
    EXPECT_EQ(out.find("Inner copy"), std::string::npos) << out;
    EXPECT_NE(headers.find("X-Inner: moved up"), std::string::npos) << out;
    // A correlator of the content replaces an empty one of the message.
    const size_t correlator = headers.find("X-MS-TNEF-Correlator");
    ASSERT_NE(correlator, std::string::npos) << out;
    // 31 is the length of the expected header line: 20 for the name, 2 for the colon and the
    // space, 9 for the value.
    EXPECT_EQ(headers.substr(correlator, 31), "X-MS-TNEF-Correlator: <inner@x>") << out;
    EXPECT_EQ(headers.find("X-MS-TNEF-Correlator", correlator + 1), std::string::npos) << out;
    // This header described the encoded form of the message. The content has been opened, so it
    // has to go.
    EXPECT_EQ(headers.find("X-VYR-Encoding-Format"), std::string::npos) << out;
    const size_t first = headers.find("X-VYR-Korvanthe-Decrypted: TRUE");
    EXPECT_NE(first, std::string::npos) << out;
    // Searching from one past the first match finds only a second mark.
    EXPECT_EQ(headers.find("X-VYR-Korvanthe-Decrypted", first + 1), std::string::npos) << out;
}

TEST(DecryptHeaders, AnUnchangedMessageKeepsItsHeaders)
{
    const std::string original =
        "From: a@example.org\r\nX-VYR-Encoding-Format: M\r\nMIME-Version: 1.0\r\n"
        "Content-Type: text/plain\r\n\r\nx\r\n";
    MessageOwner message = parsedMessage(original);
    VYRMailDecryptAndVerifyOptions options{};
    options.keyDB = peer().db();
    // Asked for, but tied to a change: nothing was opened here, so no mark may be added, and the
    // X-VYR-Encoding-Format header stays as well.
    options.addDecrypted = 1;
    options.noHomogenize = 1;
    VYRMailDecryptAndVerifyResult result{};
    ASSERT_EQ(
        VYRMailDecryptAndVerifyMessage(sharedContext(), message.get(), &options, nullptr, &result),
        0);
    EXPECT_FALSE(result.changed);
    EXPECT_EQ(written(message.get(), 1), original);
}
