// What the engine makes of the host's callbacks: a missing one is a bad argument, and an exception
// that the host lets out of one is that callback's failure, the same wherever it is called.

#include "annotations/vyrMailAnnotations.h"
#include "tests/mail/model/model_support.h"

#include <vyr/mail/html.h>
#include <vyr/mail/notices.h>

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <stdexcept>

using namespace VYR::test;

namespace {

const std::string kTwoParts =
    "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
    "--b\r\nContent-Type: text/plain\r\n\r\none\r\n--b--\r\n";

/// Throws what the test asks for, or gives 0.
struct Thrower {
    int what = 0; // 0 nothing, 1 a host's error, 2 exhausted memory

    int32_t act() const
    {
        if (what == 1)
            throw std::runtime_error("the host's own failure");
        if (what == 2)
            throw std::bad_alloc();
        return 0;
    }
};

int32_t sPartProc(VYRMailPart*, void* data)
{
    return static_cast<Thrower*>(data)->act();
}

int32_t sTextProc(VYRMailHTMLParserProcContext* context, const char*, uint32_t)
{
    return static_cast<Thrower*>(context->userData)->act();
}

int32_t sTagProc(VYRMailHTMLParserProcContext* context, const char*, uint32_t, const char*,
                 uint32_t, unsigned char)
{
    return static_cast<Thrower*>(context->userData)->act();
}

int32_t sText(VYRMailAnnoTextRequest*, void* data)
{
    return static_cast<Thrower*>(data)->act();
}

/// Annotates a message whose body carries a signature that was not checked, asking `thrower`
/// for the text that says so.
int32_t annotateAskingForText(Thrower& thrower)
{
    MessageOwner message =
        parsedMessage("MIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\nx\r\n");
    VYRMailAnnotation* annotation = VYRMailNewAnnotation();
    annotation->isSigned = annotation->knownKey = annotation->checked = annotation->verified = true;
    annotation->sigSkipped = true;
    std::strcpy(annotation->keyIDString, "0x12345678");
    EXPECT_EQ(VYRMailSetLeafPartDataCopy(sharedContext(), top(message.get()), "signed\r\n", 8, 0,
                                         "utf-8", annotation, 1),
              0);
    VYRMailFreeAnnotation(annotation);
    VYRMailAnnoOptions options;
    VYRMailInitAnnoOptions(&options);
    options.mode = kVYRqelAnnotationType_Full;
    options.textCallback = sText;
    options.textCallbackData = &thrower;
    return VYRMailAnnotateMessage(sharedContext(), message.get(), &options);
}

} // namespace

TEST(HostCallbacks, AWalkWithoutACallbackIsABadArgument)
{
    MessageOwner message = parsedMessage(kTwoParts);
    EXPECT_EQ(VYRMailIterateParts(top(message.get()), nullptr, nullptr, 10), kVYRError_BadParams);
    EXPECT_EQ(VYRMailVisitParts(top(message.get()), 0, nullptr, nullptr, 10), kVYRError_BadParams);
    EXPECT_EQ(VYRMailIterateParts(nullptr, nullptr, nullptr, 10), kVYRError_BadParams);
}

TEST(HostCallbacks, AnExceptionOutOfACallbackIsItsFailureEverywhere)
{
    const struct {
        int what;
        int32_t code;
    } cases[] = {{0, kVYRError_NoErr}, {1, kVYRError_UnknownError}, {2, kVYRError_OutOfMemory}};
    for (const auto& [what, code] : cases) {
        Thrower thrower{what};
        MessageOwner message = parsedMessage(kTwoParts);
        EXPECT_EQ(VYRMailIterateParts(top(message.get()), sPartProc, &thrower, 10), code) << what;
        // Below the top part too, where the walk goes on inside the engine.
        EXPECT_EQ(VYRMailVisitParts(top(message.get()), kVYRMailVisit_SkipMultiparts, sPartProc,
                                    &thrower, 10),
                  code)
            << what;
        const std::string html = "<p>text</p>";
        EXPECT_EQ(VYRMailParseHTML(html.data(), static_cast<uint32_t>(html.size()), sTextProc,
                                   nullptr, &thrower),
                  code)
            << what;
        EXPECT_EQ(VYRMailParseHTML(html.data(), static_cast<uint32_t>(html.size()), nullptr,
                                   sTagProc, &thrower),
                  code)
            << what;
        EXPECT_EQ(annotateAskingForText(thrower), code) << what;
    }
}
