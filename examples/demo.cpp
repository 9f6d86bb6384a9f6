// The whole road through the C++ interface: connect over verified TLS, log in, have the server make
// two keys, sign and encrypt a mail from one to the other, then decode it through the session key
// that the server opens, and show the annotated result.
//
//     demo HOST PORT TRUST_ANCHOR_FILE USER      with the passphrase in VYR_DEMO_PASSPHRASE

#include <vyr/qel.hpp>
#include <vyr/qel/values.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

namespace qel = VYR::qel;

namespace {

const std::string kMail = "From: Alice <alice@example.org>\r\n"
                          "To: Bob <bob@example.org>\r\n"
                          "Subject: The plan\r\n"
                          "MIME-Version: 1.0\r\n"
                          "Content-Type: text/plain; charset=UTF-8\r\n"
                          "\r\n"
                          "Bob, we meet at the north gate on Monday at nine.\r\n";

/// The crypto layer's English text for an error code.
std::string sErrorText(int32_t code)
{
    char text[256] = {};
    VYRGetErrorString(code, sizeof text, text);
    return text;
}

struct Arguments {
    std::string host;
    int port = 0;
    std::string anchorFile;
    std::string user;
    const char* passphrase = nullptr; ///< the environment's, never copied
};

/// The crypto layer's context, and a TLS context that trusts the anchor that the server's
/// certificate chains to.
struct Contexts {
    explicit Contexts(const std::string& anchorPem)
    {
        check(VYRNewContext(&context), "make a context");
        check(VYRNewTLSContext(context, &tls), "make a TLS context");
        check(VYRtlsAddTrustedCertificates(tls, anchorPem.data(), anchorPem.size()),
              "trust the anchor");
    }
    Contexts(const Contexts&) = delete;
    Contexts& operator=(const Contexts&) = delete;
    ~Contexts()
    {
        VYRFreeTLSContext(tls);
        VYRFreeContext(context);
    }

    static void check(int32_t error, const char* what)
    {
        if (error != kVYRError_NoErr)
            throw std::runtime_error(std::string("cannot ") + what + ": " + sErrorText(error));
    }

    VYRContext* context = nullptr;
    VYRtlsContext* tls = nullptr;
};

void sStep(const char* name, const std::string& line)
{
    std::printf("%-9s %s\n", name, line.c_str());
    std::fflush(stdout);
}

std::string sText(const qel::Data& data)
{
    return std::string(reinterpret_cast<const char*>(data.peekData()), data.getSize());
}

/// Prints a mail indented under its step, its CRLF line ends as plain line ends.
void sShow(const qel::Data& mail)
{
    std::istringstream lines(sText(mail));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::printf("          | %s\n", line.c_str());
    }
}

std::string sReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    if (!file)
        throw std::runtime_error("cannot read " + path);
    return text.str();
}

Arguments sArguments(int argc, char** argv)
{
    constexpr int kLastPort = 65535;
    const char* passphrase = std::getenv("VYR_DEMO_PASSPHRASE");
    if (argc != 5 || passphrase == nullptr)
        throw std::runtime_error("usage: demo HOST PORT TRUST_ANCHOR_FILE USER, with the "
                                 "passphrase in VYR_DEMO_PASSPHRASE");
    const std::string portText = argv[2];
    int port = 0;
    const auto [end, error] =
        std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (error != std::errc() || end != portText.data() + portText.size() || port < 1 ||
        port > kLastPort)
        throw std::runtime_error("the port is not a number from 1 to 65535: " + portText);
    return {argv[1], port, argv[3], argv[4], passphrase};
}

/// The one entry of a result, which the caller does not delete.
template <class Iterator, class Result>
auto* sOnlyEntry(const Result& result)
{
    Iterator entries(result);
    if (!entries.hasNext())
        throw std::runtime_error("the result has no entry");
    return entries.next();
}

/// Opens the connection: the handshake fails unless the server shows a certificate for the host
/// that the trust anchor issued.
void sConnect(qel::Connection& connection, const Arguments& arguments)
{
    connection.connect();
    const qel::String version = qel::ServerInfoManager(connection).getVersion();
    sStep("connect", "TLS to " + arguments.host + ":" + std::to_string(arguments.port) +
                         ", certificate verified against the trust anchor; server version " +
                         version.getUTF8());
}

void sLogIn(qel::Connection& connection, const Arguments& arguments)
{
    qel::AuthenticationManager(connection)
        .authenticatePassphrase(arguments.user.c_str(), arguments.passphrase);
    sStep("log in", "as " + arguments.user);
}

/// Signs with the sender's key and encrypts to the recipient's, as OpenPGP/MIME, and gives the
/// protected mail.
std::string sProtect(qel::KMSManager& kms, const qel::MAK& sender, const qel::MAK& recipient)
{
    qel::EncodeOptions protect;
    protect.setEncodeOutputFormat(qel::EncodeOptions::kVYRqelEncodeOutputFormat_EmailMIME);
    protect.setSignatureCreationMAK(sender);
    protect.addEncryptionMAK(recipient);
    const auto* bytes = reinterpret_cast<const unsigned char*>(kMail.data());
    const std::unique_ptr<qel::EncodeResult> encoded(kms.encodeData(protect, bytes, kMail.size()));
    auto* sent = sOnlyEntry<qel::EncodeResult::EncodeResultIterator>(*encoded);
    if (sent->getStatus() != kVYRError_NoErr || !sent->wasSigned() || !sent->wasEncrypted())
        throw std::runtime_error("the mail was not signed and encrypted");
    sStep("protect", "signed by Alice and encrypted to Bob: " +
                         std::to_string(sent->peekData()->getSize()) + " bytes of OpenPGP/MIME");
    sStep("message", "the protected mail, as it travels:");
    sShow(*sent->peekData());
    return sText(*sent->peekData());
}

/// Decodes with no key of our own: the server opens the session key with the recipient's MAK.
void sDecodeOnServer(qel::KMSManager& kms, const std::string& mail, const qel::MAK& sender)
{
    qel::DecodeOptions open;
    open.setDecodeInputFormat(qel::DecodeOptions::kVYRqelDecodeInputFormat_Email);
    open.setAnnotationType(qel::DecodeOptions::kVYRqelAnnotationType_Full);
    open.setDecryptOnServer(true);
    open.addSignatureVerificationMAK(sender);
    const std::unique_ptr<qel::DecodeResult> decoded(
        kms.decodeData(open, reinterpret_cast<const unsigned char*>(mail.data()), mail.size()));
    auto* opened = sOnlyEntry<qel::DecodeResult::DecodeResultIterator>(*decoded);
    qel::MAK* decryptor = opened->peekDecryptionMAK();
    if (opened->getDecryptionStatus() != kVYRqelDecryptionStatus_Decrypted || decryptor == nullptr)
        throw std::runtime_error("the server did not open the mail's session key");
    if (opened->getSignatureVerificationStatus() != kVYRqelSignatureStatus_Good)
        throw std::runtime_error("the sender's signature does not verify");
    sStep("decode", std::string("the server opened the session key with ") +
                        decryptor->getName().getUTF8() + "; the signature of " +
                        opened->peekSignatureVerificationMAK()->getName().getUTF8() + " is good");
    sStep("result", "the decoded mail with its annotations:");
    sShow(*opened->peekData());
}

void sRun(const Arguments& arguments)
{
    const Contexts contexts(sReadFile(arguments.anchorFile));
    qel::Connection connection(contexts.context, contexts.tls, arguments.host.c_str(),
                               arguments.port);
    sConnect(connection, arguments);
    sLogIn(connection, arguments);

    qel::KMSManager kms(connection);
    const std::unique_ptr<qel::MAK> alice(kms.createMAK("Alice <alice@example.org>"));
    const std::unique_ptr<qel::MAK> bob(kms.createMAK("Bob <bob@example.org>"));
    sStep("keys", std::string(alice->getName().getUTF8()) + " and " + bob->getName().getUTF8() +
                      ", made and kept by the server");

    sDecodeOnServer(kms, sProtect(kms, *alice, *bob), *alice);
}

} // namespace

int main(int argc, char** argv)
{
    try {
        sRun(sArguments(argc, argv));
        return EXIT_SUCCESS;
    } catch (const qel::Exception& failure) {
        const std::string message =
            *failure.what() ? failure.what() : sErrorText(failure.errorCode());
        std::cerr << "demo: " << message << " (error " << failure.errorCode() << ")\n";
    } catch (const std::exception& failure) {
        std::cerr << "demo: " << failure.what() << '\n';
    }
    return EXIT_FAILURE;
}
