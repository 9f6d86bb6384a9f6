// The journal dumpers: what each writes, and that nothing is written without the debug library.

#include "annotations/vyrMailAnnotations.h"
#include "tests/support/context.h"
#include "tests/support/journal.h"

#include <vyr/mail/journal.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using AnnotationOwner = std::unique_ptr<VYRMailAnnotation, decltype(&VYRMailFreeAnnotation)>;

// The deleter is a plain function pointer, so every owner has to be given the library's free
// function by hand.
AnnotationOwner annotation()
{
    return {VYRMailNewAnnotation(), &VYRMailFreeAnnotation};
}

} // namespace

TEST(Dumpers, WriteNothingWithoutTheLibraryOrAParent)
{
    auto record = annotation();
    // No journal exists yet, so this call must return node 0 although its parent is valid.
    EXPECT_EQ(VYRDBG_VYRMailAnnotationData(1, record.get()), 0u);
    VYR::test::Journal journal;
    EXPECT_EQ(VYRDBG_VYRMailAnnotationData(0, record.get()), 0u);
    EXPECT_EQ(VYRDBG_VYRMailAnnoList(1, nullptr), 0u);
    // Both entries are there before a dumper runs, and 1 is the parent these tests write under. A
    // refused call must not add a third.
    EXPECT_EQ(journal.nodes.size(), 2u);
}

TEST(Dumpers, AnnotationsAndEvents)
{
    VYR::test::Journal journal;
    auto plain = annotation();
    plain->encrypted = true;
    const VYRDBG_Node node = VYRDBG_VYRMailAnnotationData(1, plain.get());
    // The node is the index for the checks below, so 0 has to stop the test here.
    ASSERT_NE(node, 0u);
    EXPECT_EQ(journal.nodes[node].name, "annotation");
    EXPECT_EQ(journal.nodes[node].values.size(), 2u); // "encrypted" and "encoding" only
    EXPECT_TRUE(journal.nodes[node].values.contains("encrypted"));

    VYREvent event{};
    event.type = kVYREventType_Decryption;
    const VYRDBG_Node other = VYRDBG_VYREvent(1, &event);
    EXPECT_EQ(journal.nodes[other].name, "sdk-event");
    // Values are stored as text: the decryption type is written as the string "23" under the
    // general node name, while the analyze event below gets a node name of its own.
    EXPECT_EQ(journal.nodes[other].values.at("type"), "23");
    event.type = kVYREventType_Analyze;
    EXPECT_EQ(journal.nodes[VYRDBG_VYREvent(1, &event)].name, "AnalyzeEvent");
}

TEST(Dumpers, AnnotatingWritesTheTreeTheSummaryAndTheNoticeLines)
{
    // The journal has to exist before the message is parsed and annotated, since dumpers write
    // nothing without it.
    VYR::test::Journal journal;
    const std::string text = "MIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\nx\r\n";
    VYRMailMessage* message = nullptr;
    ASSERT_EQ(VYRMailNewMessageFromData(VYR::test::sharedContext(), text.data(),
                                        static_cast<uint32_t>(text.size()), nullptr, 1, &message),
              kVYRError_NoErr);
    auto signature = annotation();
    signature->isSigned = signature->knownKey = signature->verified = true;
    signature->encodingFormat = kVYRMailSecurityFormat_MIME;
    ASSERT_EQ(VYRMailSetPartAnnotation(VYRMailPeekMessageTopPart(message), signature.get()),
              kVYRError_NoErr);
    VYRMailAnnoOptions options;
    VYRMailInitAnnoOptions(&options);
    options.mode = kVYRqelAnnotationType_Full;
    EXPECT_EQ(VYRMailAnnotateMessage(VYR::test::sharedContext(), message, &options),
              kVYRError_NoErr);
    // The message is gone before the checks, so what the journal recorded must not depend on it.
    VYRMailDeleteMessage(message);

    EXPECT_EQ(journal.named("mime-part").size() >= 2, true);
    ASSERT_EQ(journal.named("anno-summary").size(), 1u);
    EXPECT_EQ(journal.named("anno-summary")[0].values.at("groups"), "1");
    bool headerLine = false;
    // Several notice lines are recorded under this name, each with its text under the empty key,
    // so one match among them is enough.
    for (const auto& node : journal.named("sMakeAnnotationText"))
        headerLine = headerLine || node.values.at("").starts_with("* VYR Signed");
    EXPECT_TRUE(headerLine);
}
