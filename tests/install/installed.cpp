// A C++ program that builds against an installed VYRqel alone: texts of the C++ interface and its
// exceptions, a context, and a mail read back.

#include <vyr/mail.h>
#include <vyr/qel.hpp>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace {

constexpr std::string_view kMessage = "From: alice@example.org\r\n"
                                      "Subject: Hello\r\n"
                                      "Content-Type: multipart/mixed; boundary=\"cut\"\r\n"
                                      "\r\n"
                                      "--cut\r\n"
                                      "Content-Type: text/plain\r\n"
                                      "\r\n"
                                      "Hello, Bob.\r\n"
                                      "--cut--\r\n";

struct ContextDeleter {
    void operator()(VYRContext* context) const { VYRFreeContext(context); }
};
struct MessageDeleter {
    void operator()(VYRMailMessage* message) const { VYRMailDeleteMessage(message); }
};

void sCheck(int32_t error, const char* what)
{
    if (error != kVYRError_NoErr)
        throw std::runtime_error(what);
}

// A multipart mail has one part below its top, a text/plain leaf.
void sReadMail(VYRContext* context)
{
    VYRMailMessage* read = nullptr;
    sCheck(VYRMailNewMessageFromData(context, kMessage.data(),
                                     static_cast<uint32_t>(kMessage.size()), nullptr, 1, &read),
           "the mail cannot be read");
    const std::unique_ptr<VYRMailMessage, MessageDeleter> message(read);
    const VYRMailPart* top = VYRMailPeekMessageTopPart(message.get());
    if (!VYRMailIsPartMultipart(top) || VYRMailGetPartMultipartCount(top) != 1)
        throw std::runtime_error("the mail's top part is not a multipart of one");
    const VYRMailPart* text = VYRMailPeekPartMultipartSubPart(top, 0);
    if (std::string_view(VYRMailPeekPartType(text)) != "text" ||
        std::string_view(VYRMailPeekPartSubtype(text)) != "plain")
        throw std::runtime_error("the mail's inner part is not text/plain");
}

// A text comes back from UTF-16 as it went in, and malformed UTF-8 throws the interface's own
// exception, which the program catches by its type.
void sConvertText()
{
    const VYR::qel::String utf16(VYR::qel::String("caf\xc3\xa9").getUTF16());
    if (std::string_view(utf16.getUTF8()) != "caf\xc3\xa9")
        throw std::runtime_error("a text does not come back from UTF-16");
    try {
        VYR::qel::String("caf\xc3").getUTF16();
    } catch (const VYR::qel::VYRException& failure) {
        if (failure.errorCode() == kVYRError_BadUTF8)
            return;
    }
    throw std::runtime_error("malformed UTF-8 does not throw VYRException");
}

} // namespace

int main()
{
    try {
        sConvertText();
        VYRContext* made = nullptr;
        sCheck(VYRNewContext(&made), "no context");
        const std::unique_ptr<VYRContext, ContextDeleter> context(made);
        unsigned char random[16] = {};
        sCheck(VYRContextGetRandomBytes(context.get(), random, sizeof random), "no random bytes");
        sReadMail(context.get());
        return 0;
    } catch (const VYR::qel::Exception& failure) {
        std::fprintf(stderr, "installed C++ program: %s\n", failure.what());
        return 1;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "installed C++ program: %s\n", failure.what());
        return 1;
    }
}
