// Records, enumerations and permission rules are written and read as the schema lays them out,
// and the runtime's services for them (defaults, creation, deletion, copying, dispatch by type)
// behave as it expects.

#include "context.h"

#include "qel/protocol/serializers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace VYR::test {
namespace {

/// What a writer sends, without the namespace declarations of a first element.
std::string written(auto&& write)
{
    // The context lives only for this call, so `write` has to build its value, send it and be done
    // with it before returning. Only the text collected in `out` outlives it.
    auto context = newContext();
    std::ostringstream out;
    context->os = &out;
    soap_begin_send(context.get());
    // Set once sending has begun, so that the element written next is not treated as the first of
    // a message. That lets the expected strings in this file start with a bare tag.
    context->ns = 2;
    // `write` returns a runtime status where 0 means success. Tests that write several elements
    // join the calls with `||`, so the first failure stops the rest and shows up here as a
    // non-zero result.
    EXPECT_EQ(write(context.get()), 0);
    soap_end_send(context.get());
    return out.str();
}

/// A document to read from, and the context that owns what is read from it.
class Document {
public:
    // The context keeps a pointer to `in_`, so a Document has to stay where it was built.
    // Receiving starts in the body, when both members exist, and the caller then runs the reader
    // it wants on `context()`.
    explicit Document(const std::string& xml) : in_(xml)
    {
        context_->is = &in_;
        soap_begin_recv(context_.get());
    }

    // Still owned by the Document. Pointers that a reader stored in a record, such as decoded
    // bytes or choice texts, are usable only while the Document lives.
    soap* context() const { return context_.get(); }

private:
    SoapContext context_ = newContext();
    std::istringstream in_;
};

/// Reads a document with a reader; `error` receives the context's code.
template <class T>
T parsed(const std::string& xml, T* (*reader)(soap*, const char*, T*, const char*), const char* tag,
         int& error)
{
    // This context ends with the function, so it suits records that own their content, such as
    // strings and vectors. For a record whose read pointers are looked at afterwards, the tests
    // use Document instead.
    auto context = newContext();
    std::istringstream in(xml);
    context->is = &in;
    // Value-initialised, so a caller gets a defined record back even when the reader gives up at
    // the first element.
    T value{};
    soap_begin_recv(context.get());
    reader(context.get(), tag, &value, nullptr);
    // Taken before receiving is ended, so that the code is the reader's own and not one left by
    // the closing step. The reader's returned pointer is not needed, because the record is passed
    // in by address.
    error = context->error;
    soap_end_recv(context.get());
    return value;
}

// For documents that must be read without error. A failure prints the document, and the test still
// goes on with whatever was read.
template <class T>
T parsed(const std::string& xml, T* (*reader)(soap*, const char*, T*, const char*), const char* tag)
{
    int error = 0;
    T value = parsed(xml, reader, tag, error);
    EXPECT_EQ(error, 0) << xml;
    return value;
}

// `reader` is plain `auto` because the call to `parsed` deduces the record type from the function
// pointer. The record itself is dropped; only the code counts.
int errorOf(const std::string& xml, auto reader, const char* tag)
{
    int error = 0;
    parsed(xml, reader, tag, error);
    return error;
}

// Begins with a space so that it can be put straight after an element name, as in `"<c" + kQel +
// ">"`.
const std::string kQel = " xmlns:qel=\"" VYR_QEL_NAMESPACE "\"";

TEST(Records, AreWrittenInWireOrderWithDefaults)
{
    // A default record still sends its single texts as empty elements and its time as the epoch,
    // while its empty lists send nothing. The exact string also fixes the order of the children.
    EXPECT_EQ(written([](soap* s) {
                  qel__MAK mak;
                  return soap_out_qel__MAK(s, "mak", -1, &mak, "");
              }),
              "<mak><uuid></uuid><name></name><key-mode>SKM</key-mode><keyid></keyid><keyblock>"
              "</keyblock><location></location><created>1970-01-01T00:00:00Z</created></mak>");
    EXPECT_EQ(written([](soap* s) {
                  // Type 9 has no word among the enumeration's names, so it goes out as the
                  // number. Port -1 shows that a negative integer is written unchanged.
                  qel__SearchLocation location{.port = -1, .trusted = true};
                  location.type = qel__SearchLocationType(9);
                  return soap_out_qel__SearchLocation(s, "l", -1, &location, "");
              }),
              "<l><name></name><host></host><port>-1</port><isSSL>false</isSSL><trusted>true"
              "</trusted><auth-required>false</auth-required><basedn></basedn><type>9</type></l>");
    EXPECT_EQ(written([](soap* s) {
                  // About 4.6e18 seconds before the epoch is some 146 billion years, more than the
                  // int year of a broken-down time can hold. Such a time is written as second -1,
                  // which is 1969-12-31T23:59:59Z.
                  qel__MEKSeries series{.created = -(time_t(1) << 62)};
                  return soap_out_qel__MEKSeries(s, "s", -1, &series, "");
              }),
              "<s><uuid></uuid><name></name><num-meks>0</num-meks><created>1969-12-31T23:59:59Z"
              "</created><validity-duration>1970-01-01T00:00:00Z</validity-duration><end-of-life>"
              "1970-01-01T00:00:00Z</end-of-life><parent-mak-uuid></parent-mak-uuid></s>");
}

TEST(Records, AreReadInAnyOrderTakingTheFirstOfEachChild)
{
    // The two `attribute` children are collected although other elements stand between them. Of
    // the two `uuid` children the first wins, and `u3` does not count because it sits inside the
    // unknown `extra`, which is skipped with all its content.
    const qel__MAK mak = parsed(
        "<mak><attribute><attribute>a1</attribute></attribute><created>2009-03-01T09:00:00Z"
        "</created><keyblock>k</keyblock><attribute><value>v2</value></attribute><uuid>u1</uuid>"
        "<uuid>u2</uuid><extra><uuid>u3</uuid><deeper/></extra><key-mode>SCKM</key-mode></mak>",
        soap_in_qel__MAK, "mak");
    EXPECT_EQ(mak.uuid, "u1");
    EXPECT_EQ(mak.keyblock, "k");
    EXPECT_EQ(mak.key_mode, kVYRqelKeyMode_SCKM);
    EXPECT_EQ(mak.created, 1235898000);
    ASSERT_EQ(mak.attribute.size(), 2u);
    EXPECT_EQ(mak.attribute[0].attribute, "a1");
    EXPECT_EQ(mak.attribute[1].value, "v2");

    // A child with the qel prefix is accepted where the other documents use an unprefixed one. The
    // missing consumer type keeps its default.
    const qel__Consumer consumer =
        parsed("<c" + kQel + "><qel:name>n</qel:name></c>", soap_in_qel__Consumer, "c");
    EXPECT_EQ(consumer.name, "n");
    EXPECT_EQ(consumer.consumer_type, kVYRqelConsumerType_InternalUser);
    EXPECT_EQ(parsed("<m/>", soap_in_qel__MEK, "m").valid_before, 0);
    // Element names are case-sensitive: `issl` is an unknown child and is skipped, so the flag
    // stays false and no error is raised.
    EXPECT_FALSE(parsed("<l><issl>true</issl></l>", soap_in_qel__SearchLocation, "l").isSSL);
}

TEST(Records, FailOnMalformedAndForbiddenChildren)
{
    // An integer must be a whole number that fits: `3x` has a tail and 99999999999 exceeds 32
    // bits. A contradicting xsi:type also fails. Unknown children are normally skipped, but not
    // one from the SOAP envelope namespace nor one marked mustUnderstand. Blanks around a time or
    // number and a leading plus are accepted, and the second, empty `num-meks` does no harm
    // because the first was taken. The last case has the wrong outer element.
    const struct {
        std::string xml;
        int error;
    } cases[] = {
        {"<m><num-meks>3x</num-meks></m>", SOAP_TYPE},
        {"<m><num-meks>99999999999</num-meks></m>", SOAP_TYPE},
        {"<m><num-meks xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xsi:type=\"xsd:string\">3</num-meks></m>",
         SOAP_TYPE},
        {"<m><SOAP-ENV:x xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"/></m>",
         SOAP_TAG_MISMATCH},
        {"<m xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><x "
         "SOAP-ENV:mustUnderstand=\"1\"/></m>",
         SOAP_MUSTUNDERSTAND},
        {"<m><created>\n 2009-03-01T09:00:00Z </created><num-meks> +3 </num-meks><num-meks/></m>",
         0},
        {"<n><m/></n>", SOAP_TAG_MISMATCH},
    };
    for (const auto& [xml, error] : cases)
        EXPECT_EQ(errorOf(xml, soap_in_qel__MEKSeries, "m"), error) << xml;
}

TEST(Texts, TravelByteForByte)
{
    // Each byte is sent as the character with that number: C3 becomes C3 83 and A9 becomes C2 A9,
    // so text that was already UTF-8 is encoded once more. Markup characters are escaped, while
    // the quote, the tab and the control byte 01 pass as they are.
    EXPECT_EQ(written([](soap* s) {
                  const std::string text = "\xC3\xA9\x01<&>\"\t";
                  return soap_out_std__string(s, "t", -1, &text, "");
              }),
              "<t>\xC3\x83\xC2\xA9\x01&lt;&amp;&gt;\"\t</t>");
    // The reverse direction: the reference `&#xE9;` and the UTF-8 pair C3 A9 both name character
    // E9 and arrive as that single byte.
    const qel__AttributeValue value = parsed("<a><value>&#xE9;\xC3\xA9&lt;&#10;&quot;</value></a>",
                                             soap_in_qel__AttributeValue, "a");
    EXPECT_EQ(value.value, "\xE9\xE9<\n\"");
}

TEST(Times, ReadInTheirFormsAndUnparsableAsMinusOne)
{
    // In the POSIX form the sign counts hours west of Greenwich, so local time is two hours behind
    // UTC. The case without a zone depends on it: 07:00 local is 09:00 UTC, which is 1235898000.
    setenv("TZ", "UTC+2", 1);
    tzset();
    // An offset is subtracted, so 10:00+01:00 is 09:00Z and 09:00-00:30 is 09:30Z, 1800 seconds
    // later; the fraction is dropped. A date in year 1 is counted from the start of that year, so
    // January 2 gives 86400, which lets a duration travel as a time. A date alone, an offset
    // without minutes and trailing text all give -1.
    const struct {
        const char* text;
        time_t time;
    } cases[] = {
        {"2009-03-01T10:00:00.250+01:00", 1235898000},
        {"2009-03-01T10:00:00+0100", 1235898000},
        {"20090301T090000Z", 1235898000},
        {"20090301T09:00:00-00:30", 1235899800},
        {"2009-03-01T07:00:00", 1235898000},
        {"0001-01-02T00:00:00Z", 86400},
        {"yesterday", -1},
        {"2009-03-01", -1},
        {"2009-03-01T10:00:00+01", -1},
        {"2009-03-01T10:00:00Zjunk", -1},
    };
    // `parsed` also expects error 0, so an unreadable time must yield -1 without failing the
    // record around it.
    for (const auto& [text, time] : cases)
        EXPECT_EQ(parsed("<r><now>" + std::string(text) + "</now></r>",
                         soap_in_qel__GetCapabilitiesResponse, "r")
                      .now,
                  time)
            << text;
    // The environment belongs to the whole process; without this, later tests would read local
    // times in the zone set above.
    unsetenv("TZ");
    tzset();
}

TEST(Bytes, AreBase64AndAbsentWhenNull)
{
    // Static because the lambda below captures nothing. FB FF 00 splits into the six-bit values
    // 62, 63, 60 and 0, written `+/8A`; the lone `x` becomes `eA==`. The bytes thus cover both
    // special characters, a zero byte and padding.
    static unsigned char bytes[] = {0xFB, 0xFF, 0x00, 'x'};
    // A null block pointer leaves the `data` element out altogether, whereas the integer beside it
    // is written even when it is 0.
    EXPECT_EQ(written([](soap* s) {
                  qel__ImportMEK mek{.unencrypted_size = 4};
                  xsd__base64Binary data{bytes, 4};
                  qel__ImportMEK withData{.data = &data};
                  return soap_out_qel__ImportMEK(s, "a", -1, &mek, "") ||
                         soap_out_qel__ImportMEK(s, "b", -1, &withData, "");
              }),
              "<a><mek-series-uuid></mek-series-uuid><unencrypted-size>4</unencrypted-size></a>"
              "<b><mek-series-uuid></mek-series-uuid><data>+/8AeA==</data><unencrypted-size>0"
              "</unencrypted-size></b>");
    // Blanks and line breaks inside the base64 text are ignored, even between the two padding
    // signs. A Document is used because the decoded bytes must still be there when they are
    // compared.
    Document document("<r><data> +/8A\r\neA= =</data></r>");
    qel__GetMEKDataResponse response;
    ASSERT_NE(soap_in_qel__GetMEKDataResponse(document.context(), "r", &response, nullptr),
              nullptr);
    const auto data = response.data;
    ASSERT_EQ(data.__size, 4);
    // The length is given explicitly since the third byte is zero and would otherwise end the
    // string. `\0x` is a zero byte followed by the letter x.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data.__ptr), 4), std::string("\xFB\xFF\0x", 4));
    EXPECT_EQ(errorOf("<r><data>AB*C</data></r>", soap_in_qel__GetMEKDataResponse, "r"), SOAP_TYPE);
}

TEST(Enumerations, ConvertWordsAndNumbers)
{
    auto context = newContext();
    // A value with a name gives its word; one without, such as -1, gives its decimal number.
    EXPECT_STREQ(soap_qel__MAKKeyMode2s(context.get(), kVYRqelKeyMode_SCKM), "SCKM");
    EXPECT_STREQ(soap_qel__MAKKeyMode2s(context.get(), qel__MAKKeyMode(-1)), "-1");
    EXPECT_STREQ(
        soap_qel__PermissionAction2s(context.get(), kVYRqelPermissionAction_ModifyOpenPGPKey),
        "modify-openpgp-key");
    // -100 marks a text that must be refused. Words are case-sensitive, so `Read` fails, while a
    // decimal number needs no matching name, so 42 passes. Hexadecimal, a doubled sign, a tail and
    // a number too large for an int are refused.
    const struct {
        const char* text;
        int code;
    } cases[] = {
        {"modify-openpgp-key", 11},
        {"42", 42},
        {"+3", 3},
        {"-1", -1},
        {"Read", -100},
        {"3x", -100},
        {"0x3", -100},
        {"12345678901", -100},
        {"+-3", -100},
    };
    for (const auto& [text, code] : cases) {
        // Starting from the same -100 makes the last check prove that a refused text leaves the
        // value untouched.
        qel__PermissionAction action = qel__PermissionAction(-100);
        EXPECT_EQ(soap_s2qel__PermissionAction(context.get(), text, &action),
                  code == -100 ? SOAP_TYPE : 0)
            << text;
        EXPECT_EQ(action, code) << text;
    }
    // A null text is no error and changes nothing, unlike the empty element further down, which
    // reads as 0.
    qel__PermissionAction kept = kVYRqelPermissionAction_Sign;
    EXPECT_EQ(soap_s2qel__PermissionAction(context.get(), nullptr, &kept), 0);
    EXPECT_EQ(kept, kVYRqelPermissionAction_Sign);

    EXPECT_EQ(parsed("<r><key-mode>\t CKM\n</key-mode></r>", soap_in_qel__MAK, "r").key_mode,
              kVYRqelKeyMode_CKM);
    EXPECT_EQ(parsed("<r><key-mode></key-mode></r>", soap_in_qel__MAK, "r").key_mode, 0);
    EXPECT_EQ(errorOf("<r><key-mode>ckm</key-mode></r>", soap_in_qel__MAK, "r"), SOAP_TYPE);
}

TEST(PermissionRules, WriteAndReadTheirChoices)
{
    // Static so that the captureless lambda can use them. The rules only borrow these texts; they
    // do not hold copies.
    static char source[] = "S", target[] = "T";
    EXPECT_EQ(
        written([](soap* s) {
            // The choice number picks the element name, and the alternatives share one pointer, so
            // setting the first member serves for any choice. In the second rule choice 0 and the
            // out-of-range 5 suppress both elements although the pointers are set. In the third a
            // valid source choice with a null text is left out as well. The action is always
            // written, as a number when it has no word.
            const qel__PermissionRule rules[] = {
                {.source_choice = 2,
                 .source = {source},
                 .target_choice = 3,
                 .target = {target},
                 .action = kVYRqelPermissionAction_Read},
                {.source_choice = 0, .source = {source}, .target_choice = 5, .target = {target}},
                {.source_choice = 1,
                 .source = {nullptr},
                 .target_choice = 4,
                 .target = {target},
                 .action = qel__PermissionAction(42)},
            };
            for (const auto& rule : rules)
                if (soap_out_qel__PermissionRule(s, "p", -1, &rule, ""))
                    return 1;
            return 0;
        }),
        "<p><source-consumer-uuid>S</source-consumer-uuid><target-msd-uuid>T"
        "</target-msd-uuid><action>read</action></p><p><action>create</action></p><p>"
        "<target-consumer-uuid>T</target-consumer-uuid><action>42</action></p>");

    // Source, target and action may come in any order, but the first element of each choice wins:
    // `G1` keeps out `G2`, and the series target keeps out `X`. The second rule has only a numeric
    // action, so both its choices stay 0.
    Document document(
        "<r><permission><target-mek-series-uuid>T</target-mek-series-uuid><source-group-uuid>G1"
        "</source-group-uuid><source-consumer-uuid>G2</source-consumer-uuid><action>change-owner"
        "</action><target-mak-uuid>X</target-mak-uuid></permission><permission><action>9</action>"
        "</permission></r>");
    qel__GetMAKPermissionsResponse response;
    ASSERT_NE(soap_in_qel__GetMAKPermissionsResponse(document.context(), "r", &response, nullptr),
              nullptr);
    ASSERT_EQ(response.permission.size(), 2u);
    const qel__PermissionRule& rule = response.permission[0];
    EXPECT_EQ(rule.source_choice, 1);
    EXPECT_STREQ(rule.source.source_group_uuid, "G1");
    EXPECT_EQ(rule.target_choice, 2);
    EXPECT_STREQ(rule.target.target_mek_series_uuid, "T");
    EXPECT_EQ(rule.action, kVYRqelPermissionAction_ChangeOwner);
    const qel__PermissionRule& bare = response.permission[1];
    EXPECT_EQ(bare.source_choice, 0);
    EXPECT_EQ(bare.target_choice, 0);
    EXPECT_EQ(bare.action, kVYRqelPermissionAction_Verify);
}

TEST(Defaults, EmptyRecordsAndLeaveLentPointers)
{
    // The record is filled first, because defaults on a fresh one would prove nothing. Texts and
    // lists are emptied, and scalar members return to their initial values.
    auto context = newContext();
    qel__MAK mak{.uuid = "u", .key_mode = kVYRqelKeyMode_GKM, .subkeyid = {"a", "b"}};
    mak.created = 5;
    mak.attribute.resize(3);
    soap_default_qel__MAK(context.get(), &mak);
    EXPECT_EQ(mak.uuid, "");
    EXPECT_TRUE(mak.subkeyid.empty() && mak.attribute.empty());
    EXPECT_EQ(mak.key_mode, kVYRqelKeyMode_SKM);
    EXPECT_EQ(mak.created, 0);

    static char text[] = "x";
    // Resetting the choice numbers is enough to disable a rule. The pointer stays in place, and
    // the check compares addresses, not characters.
    qel__PermissionRule rule{.source_choice = 2,
                             .source = {text},
                             .target_choice = 4,
                             .target = {text},
                             .action = kVYRqelPermissionAction_Sign};
    soap_default_qel__PermissionRule(context.get(), &rule);
    EXPECT_EQ(rule.source_choice, 0);
    EXPECT_EQ(rule.target_choice, 0);
    EXPECT_EQ(rule.action, kVYRqelPermissionAction_Create);
    EXPECT_EQ(rule.source.source_group_uuid, text);

    // An optional number is reset by clearing the pointer. The integer it pointed to belongs to
    // the caller and is neither freed nor changed.
    int32_t count = 4;
    qel__MAKSearchResponse response{.approx_num_responses = &count};
    soap_default_qel__MAKSearchResponse(context.get(), &response);
    EXPECT_EQ(response.approx_num_responses, nullptr);
    EXPECT_EQ(count, 4);
}

TEST(Instances, AreMadeAndDeletedByTypeIdentifier)
{
    auto context = newContext();
    // Type 52 is `qel__MAK`. The new record is entered at the head of the context's `clist`, and a
    // size of -1 there marks a single object as opposed to an array.
    size_t size = 0;
    auto* mak =
        static_cast<qel__MAK*>(soap_instantiate(context.get(), 52, nullptr, nullptr, &size));
    ASSERT_NE(mak, nullptr);
    EXPECT_EQ(size, sizeof(qel__MAK));
    EXPECT_TRUE(mak->uuid.empty() && mak->attribute.empty());
    ASSERT_NE(context->clist, nullptr);
    EXPECT_EQ(context->clist->type, 52);
    EXPECT_EQ(context->clist->size, -1);

    // For these identifiers nothing is created, and the list must keep its old head, so no entry
    // without an object is left behind.
    for (const int type : {7, 46, 199, 242}) {
        const soap_clist* before = context->clist;
        EXPECT_EQ(soap_instantiate(context.get(), type, nullptr, nullptr, nullptr), nullptr);
        EXPECT_EQ(context->clist, before) << type;
    }

    // An array records its element count. A count of 0 is still an array with an entry of its own,
    // distinct from the -1 of a single object.
    EXPECT_NE(soap_new_qel__PermissionRule(context.get(), 3), nullptr);
    EXPECT_EQ(context->clist->size, 3);
    EXPECT_NE(soap_new_qel__MAK(context.get(), 0), nullptr);
    EXPECT_EQ(context->clist->size, 0);

    // A record on the stack was never entered in the list, so asking for its deletion must leave
    // the list alone.
    qel__MAK stranger;
    const soap_clist* before = context->clist;
    soap_delete_qel__MAK(context.get(), &stranger);
    EXPECT_EQ(context->clist, before);

    // The entry is made by hand with an enumeration's identifier, for which the deleter has no
    // case; it answers -1 and leaves `mak` alone. The record is still in the context's own list,
    // and soap_destroy releases it.
    soap_clist entry{nullptr, mak, 46, -1, soap_fdelete};
    EXPECT_EQ(soap_fdelete(context.get(), &entry), -1);

    soap_destroy(context.get());
    EXPECT_EQ(context->clist, nullptr);
}

TEST(Copies, DeepenTextsAndListsAndShareBytes)
{
    auto context = newContext();
    // The destination starts with an old attribute so that its final size of 3 shows the list
    // being replaced, not extended to 4. The source is changed after the copy to show that the
    // texts are separate.
    qel__MAK source{.uuid = "u", .subkeyid = {"a", "b"}};
    source.attribute = {{"1", "x"}, {"2", "y"}, {"3", "z"}};
    qel__MAK destination{.attribute = {{"old", "o"}}};
    soap_copy_qel__MAK(context.get(), 52, 52, &destination, 0, &source, nullptr);
    source.attribute[0].value = "changed";
    EXPECT_EQ(destination.attribute.size(), 3u);
    EXPECT_EQ(destination.attribute[0].value, "x");
    EXPECT_EQ(destination.subkeyid, (std::vector<std::string>{"a", "b"}));

    unsigned char bytes[] = {1};
    // Only the pointer and size of a byte block are copied, so both records refer to the same
    // bytes, which must outlive the two of them.
    qel__GetMEKDataResponse data{.data = {bytes, 1}, .encrypted_to_mak = true}, copy;
    soap_copy_qel__GetMEKDataResponse(context.get(), 166, 166, &copy, 0, &data, nullptr);
    EXPECT_EQ(copy.data.__ptr, bytes);
    EXPECT_TRUE(copy.encrypted_to_mak);

    // Type 200 is the list of type 52 records. The item is appended after the two present ones
    // despite the index 0, and `inserted` receives the address of the stored copy. That address
    // holds only until the list next reallocates.
    std::vector<qel__MAK> list(2);
    void* inserted = nullptr;
    soap_container_insert(context.get(), 52, 200, &list, 0, &source, &inserted);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2].uuid, "u");
    EXPECT_EQ(inserted, &list[2]);
    // Neither pair of identifiers names a list with its item type, so both calls must leave the
    // list at three records.
    soap_container_insert(context.get(), 52, 52, &list, 0, &source, &inserted);
    soap_container_insert(context.get(), 13, 13, &list, 0, &source, &inserted);
    EXPECT_EQ(list.size(), 3u);
}

TEST(Dispatch, WritesAndReadsByTypeIdentifierAndName)
{
    static char text[] = "T";
    // Only identifier 61, a single rule, produces output, with its xsi:type added. The list type
    // 104 and the unknown 300 write nothing and still return 0, so all three calls run and the
    // expected text holds one element.
    EXPECT_EQ(written([](soap* s) {
                  const qel__PermissionRule rule{.target_choice = 1, .target = {text}};
                  const std::vector<qel__PermissionRule> rules{rule};
                  return soap_putelement(s, &rule, "p", -1, 61) ||
                         soap_putelement(s, &rules, "l", -1, 104) ||
                         soap_putelement(s, &rule, "z", -1, 300);
              }),
              "<p xsi:type=\"qel:PermissionRule\"><target-mak-uuid>T</target-mak-uuid><action>"
              "create</action></p>");

    const std::string xsi = " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                            "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"";
    // The type is found from the element name, or from xsi:type when the name is not known. With
    // -129, one below the range of a signed byte, the type is still reported as 3 but no value
    // results. An element with neither clue gives type 0 and a tag mismatch.
    const struct {
        std::string xml;
        int type, error;
    } cases[] = {
        {"<qel:MAK" + kQel + "><uuid>u</uuid></qel:MAK>", 52, 0},
        {"<x" + kQel + xsi + " xsi:type=\"qel:MAKKeyMode\">GKM</x>", 46, 0},
        {"<x" + xsi + " xsi:type=\"xsd:unsignedByte\">255</x>", 10, 0},
        {"<x" + xsi + " xsi:type=\"xsd:byte\">-129</x>", 3, SOAP_TYPE},
        {"<xsd:QName" + kQel + xsi + ">qel:MAK</xsd:QName>", 5, 0},
        {"<x/>", 0, SOAP_TAG_MISMATCH},
    };
    for (const auto& [xml, type, error] : cases) {
        Document document(xml);
        // Starts at -1 so that an expected 0 can only come from the function itself.
        int found = -1;
        void* value = soap_getelement(document.context(), nullptr, &found);
        EXPECT_EQ(found, type) << xml;
        EXPECT_EQ(value == nullptr, error != 0) << xml;
        EXPECT_EQ(document.context()->error, error) << xml;
        // The casts rely on the type being the one found. The checks above do not stop the test,
        // so a null value has to be excluded here too.
        if (type == 52 && value) {
            EXPECT_EQ(static_cast<qel__MAK*>(value)->uuid, "u");
        }
        if (type == 46 && value) {
            EXPECT_EQ(*static_cast<qel__MAKKeyMode*>(value), kVYRqelKeyMode_GKM);
        }
        if (type == 10 && value) {
            EXPECT_EQ(*static_cast<unsigned char*>(value), 255);
        }
    }
}

} // namespace
} // namespace VYR::test
