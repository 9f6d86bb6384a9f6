// Threads that each hold their own context and connection use the library side by side: each
// logs in over verified TLS, makes two keys, protects a mail from one to the other and opens it
// again through the server's session key, with notices. Under ThreadSanitizer this shows that
// what the threads share inside the library, its tables and one-time set-ups, is used in order.

#include "common/owned.h"
#include "tests/server/KeyServer.h"

#include <vyr/qel.hpp>
#include <vyr/qel/values.h>
#include <vyr/sdk.h>

#include <gtest/gtest.h>

#include <barrier>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace VYR;
using namespace VYR::test;

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 5;

using Context = Owned<VYRContext, VYRFreeContext>;
using TlsContext = Owned<VYRtlsContext, VYRFreeTLSContext>;

const std::string kPlan = "The plan for Monday, for the two of us alone.";

/// Who a thread logs in as.
struct Account {
    std::string user;
    std::string secret;
};

/// Each thread's own user, or one user for all of them.
Account sAccountOf(int client, bool shared)
{
    const std::string user = shared ? "everyone" : "user" + std::to_string(client);
    return {user, "secret of " + user};
}

std::string sTextOf(qel::Data& data)
{
    return std::string(reinterpret_cast<const char*>(data.peekData()), data.getSize());
}

std::string sUuidOf(qel::MAK& mak)
{
    return mak.getUUID().getUTF8();
}

const unsigned char* sBytesOf(const std::string& text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

/// Turns a false check into an exception that names it, so that a thread stops at its first
/// failure and the main thread reports it.
void sExpect(bool holds, const std::string& what)
{
    if (!holds)
        throw std::runtime_error(what);
}

/// The code of the server's refusal of `request`.
int32_t sRefusal(auto&& request)
{
    try {
        request();
    } catch (const qel::SoapException& refusal) {
        return refusal.errorCode();
    }
    return kVYRError_NoErr;
}

/// One thread's own context, TLS context and connection, opened and logged in; a wrong secret is
/// tried first.
struct Client {
    Client(const KeyServer& server, const Account& account)
    {
        sExpect(VYRNewContext(out(context)) == kVYRError_NoErr, "a context is made");
        sExpect(VYRNewTLSContext(context.get(), out(tls)) == kVYRError_NoErr,
                "a TLS context is made");
        const std::string& pem = server.certificatePem();
        sExpect(VYRtlsAddTrustedCertificates(tls.get(), pem.data(), pem.size()) == kVYRError_NoErr,
                "the server's authority is trusted");
        connection =
            std::make_unique<qel::Connection>(context.get(), tls.get(), "localhost", server.port());
        connection->connect();
        sExpect(std::string(qel::ServerInfoManager(*connection).getVersion().getUTF8()) == "1.0.0",
                "the server tells its version");
        qel::AuthenticationManager login(*connection);
        sExpect(sRefusal([&] { login.authenticatePassphrase(account.user.c_str(), "wrong"); }) ==
                    kVYRError_BadPassphrase,
                "a wrong secret is refused");
        login.authenticatePassphrase(account.user.c_str(), account.secret.c_str());
    }

    Context context;
    TlsContext tls;
    std::unique_ptr<qel::Connection> connection;
};

/// The user IDs of one round's two keys, which no other thread or round uses.
struct Pair {
    std::string sender;
    std::string recipient;
};

Pair sPairOf(int client, int round)
{
    const std::string tag = std::to_string(client) + "." + std::to_string(round);
    return {"Alice <alice." + tag + "@example.com>", "Bob <bob." + tag + "@example.com>"};
}

std::string sMailOf(const Pair& pair)
{
    return "From: " + pair.sender + "\r\nTo: " + pair.recipient +
           "\r\nSubject: Plans\r\nMIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\n" + kPlan +
           "\r\n";
}

/// Signs and encrypts the mail from `sender` to `recipient`, and checks that the plan is hidden.
std::string sProtect(qel::KMSManager& kms, const qel::MAK& sender, const qel::MAK& recipient,
                     const std::string& mail)
{
    qel::EncodeOptions options;
    options.setEncodeOutputFormat(qel::EncodeOptions::kVYRqelEncodeOutputFormat_EmailMIME);
    options.setSignatureCreationMAK(sender);
    options.addEncryptionMAK(recipient);
    const std::unique_ptr<qel::EncodeResult> result(
        kms.encodeData(options, sBytesOf(mail), mail.size()));
    qel::EncodeResult::EncodeResultIterator entries(*result);
    sExpect(entries.hasNext(), "the encode has an entry");
    qel::EncodeResult::EncodeEntry& entry = *entries.next();
    sExpect(!entries.hasNext(), "the encode has one entry");
    sExpect(entry.getStatus() == kVYRError_NoErr, "the encode succeeds");
    sExpect(entry.wasSigned() && entry.wasEncrypted(), "the mail is signed and encrypted");
    std::string sent = sTextOf(*entry.peekData());
    sExpect(sent.find("multipart/encrypted") != std::string::npos, "the mail is PGP/MIME");
    sExpect(sent.find(kPlan) == std::string::npos, "the plan is hidden");
    return sent;
}

/// Opens the mail with no key pair of its own, the server decrypting its session key, and checks
/// the plan and the notices, which name the signer by `signer`, its user ID.
void sOpen(qel::KMSManager& kms, qel::MAK& sender, qel::MAK& recipient, const std::string& sent,
           const std::string& signer)
{
    qel::DecodeOptions options;
    options.setDecodeInputFormat(qel::DecodeOptions::kVYRqelDecodeInputFormat_Email);
    options.setAnnotationType(qel::DecodeOptions::kVYRqelAnnotationType_Full);
    options.setDecryptOnServer(true);
    options.addSignatureVerificationMAK(sender);
    const std::unique_ptr<qel::DecodeResult> result(
        kms.decodeData(options, sBytesOf(sent), sent.size()));
    qel::DecodeResult::DecodeResultIterator entries(*result);
    sExpect(entries.hasNext(), "the decode has an entry");
    qel::DecodeResult::DecodeEntry& entry = *entries.next();
    sExpect(entry.getDecryptionStatus() == kVYRqelDecryptionStatus_Decrypted, "it decrypts");
    sExpect(entry.getSignatureVerificationStatus() == kVYRqelSignatureStatus_Good,
            "its signature is good");
    qel::MAK* opener = entry.peekDecryptionMAK();
    sExpect(opener && sUuidOf(*opener) == sUuidOf(recipient),
            "the recipient's key on the server opened it");
    qel::MAK* verifier = entry.peekSignatureVerificationMAK();
    sExpect(verifier && sUuidOf(*verifier) == sUuidOf(sender), "the sender's key verified it");
    const std::string opened = sTextOf(*entry.peekData());
    sExpect(opened.find(kPlan) != std::string::npos, "the plan is back");
    sExpect(opened.find("* VYR Signed: ") != std::string::npos &&
                opened.find(", Decrypted\r\n") != std::string::npos,
            "the notice tells of the signature and the decryption");
    sExpect(opened.find("* " + signer + "\r\n") != std::string::npos,
            "the notice names this thread's signer");
}

/// Everything one thread does; the barrier lets all threads start their work at once.
void sRun(const KeyServer& server, int index, const Account& account, std::barrier<>& start)
{
    start.arrive_and_wait();
    Client client(server, account);
    qel::KMSManager kms(*client.connection);
    for (int round = 0; round < kRounds; ++round) {
        const Pair pair = sPairOf(index, round);
        const std::unique_ptr<qel::MAK> sender(kms.createMAK(pair.sender.c_str()));
        const std::unique_ptr<qel::MAK> recipient(kms.createMAK(pair.recipient.c_str()));
        const std::string sent = sProtect(kms, *sender, *recipient, sMailOf(pair));
        sOpen(kms, *sender, *recipient, sent, pair.sender);
    }
}

size_t sCount(const KeyServer& server, const std::string& operation)
{
    size_t found = 0;
    for (const std::string& request : server.requests())
        found += request.find("<qel:" + operation + ">") != std::string::npos ||
                 request.find("<qel:" + operation + " ") != std::string::npos;
    return found;
}

} // namespace

TEST(Threads, EachWithItsOwnContextAndConnectionRunsTheWholeRoundTripSideBySide)
{
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "one user for all threads" : "a user for each thread");
        KeyServer server;
        std::vector<Account> accounts;
        for (int index = 0; index < kThreads; ++index) {
            accounts.push_back(sAccountOf(index, shared));
            server.addUser(accounts.back().user, accounts.back().secret);
        }

        std::vector<std::string> failures(kThreads);
        std::barrier start(kThreads);
        {
            std::vector<std::jthread> threads;
            threads.reserve(kThreads);
            for (int index = 0; index < kThreads; ++index)
                threads.emplace_back([&, index] {
                    try {
                        sRun(server, index, accounts[index], start);
                    } catch (const qel::Exception& failure) {
                        failures[index] = failure.what();
                    } catch (const std::exception& failure) {
                        failures[index] = failure.what();
                    }
                });
        }
        for (int index = 0; index < kThreads; ++index)
            EXPECT_EQ(failures[index], "") << "thread " << index;
        EXPECT_EQ(sCount(server, "CreateMAK"), size_t{kThreads * kRounds * 2});
        EXPECT_EQ(sCount(server, "DecodeESK"), size_t{kThreads * kRounds});
    }
}
