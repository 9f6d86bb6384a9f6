// Every call stub writes its own request and reads its own answer, over one kept-alive
// connection.

#include "context.h"
#include "peer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace VYR::test {
namespace {

/// One exchange: the operation element the stub must send, the answer element the peer gives,
/// and the call, which checks what the stub made of the answer.
struct Call {
    // The operation element alone. The test wraps it with `requestEnvelope` and compares the whole
    // body, so the order of the children and every omitted element count.
    std::string request;
    std::string answer;
    // Gets the shared context and the peer's endpoint. It runs long after the function that built
    // it has returned, so whatever it uses must be static, captured by value or created inside it.
    std::function<void(soap*, const char*)> run;
};

// Shared by the operations that return a MAK, and checked by `expectMak`; the two have to change
// together. The `subkeyid` elements stand on both sides of `keyblock`, so a reader that only takes
// adjacent repeats would lose one.
const std::string kMakAnswer =
    "<mak><uuid>m1</uuid><name>n</name><key-mode>GKM</key-mode><subkeyid>s1</subkeyid>"
    "<keyblock>kb</keyblock><subkeyid>s2</subkeyid><created>1970-01-02T00:00:00Z</created>"
    "<certificate-request><request>r</request></certificate-request>"
    "<attribute><attribute>a</attribute><value>b</value></attribute></mak>";

// A failed ASSERT leaves only this helper, and the calling lambda carries on. The sizes are
// asserted first because the lines after them index into the lists.
void expectMak(const qel__MAK& mak)
{
    EXPECT_EQ(mak.uuid, "m1");
    EXPECT_EQ(mak.key_mode, kVYRqelKeyMode_GKM);
    EXPECT_EQ(mak.subkeyid, (std::vector<std::string>{"s1", "s2"}));
    EXPECT_EQ(mak.keyblock, "kb");
    EXPECT_EQ(mak.created, 86400);
    ASSERT_EQ(mak.certificate_request.size(), 1u);
    EXPECT_EQ(mak.certificate_request[0].request, "r");
    ASSERT_EQ(mak.attribute.size(), 1u);
    EXPECT_EQ(mak.attribute[0].value, "b");
}

std::string bytesOf(const xsd__base64Binary& block)
{
    // Built with the stored size, so zero bytes survive. A null block and one of size zero both
    // come out as an empty string, and calls that care about the difference look at `__ptr`
    // directly.
    return block.__ptr ? std::string(reinterpret_cast<const char*>(block.__ptr), block.__size)
                       : std::string();
}

template <class Response>
std::function<void(soap*, const char*)>
empty(std::function<int(soap*, const char*, Response&)> stub)
{
    // For operations whose answer carries nothing to compare, so the status is the only result.
    // Response is named by the caller, since a lambda does not let it be deduced. `stub` is
    // captured by value because the returned function outlives this call.
    return [stub](soap* context, const char* endpoint) {
        Response response;
        EXPECT_EQ(stub(context, endpoint, response), 0);
    };
}

/// The four calls of one kind of object's permissions.
template <class GetResponse, class SetResponse>
std::vector<Call> permissionCalls(const std::string& kind,
                                  int (*get)(soap*, const char*, const char*, std::string,
                                             GetResponse&),
                                  int (*set)(soap*, const char*, const char*, std::string,
                                             std::vector<qel__PermissionRule>, SetResponse&))
{
    // The rules hold plain pointers to these texts and are built only when the second lambda runs,
    // after this function has returned. Static storage keeps them valid and usable without a
    // capture.
    static char group[] = "G", target[] = "U";
    // Only `kind` differs between the four uses: it forms the names of the request and answer
    // elements, while the rules inside stay the same. With `MAK`, for example, the first request
    // is `qel:GetMAKPermissions`.
    return {
        {"<qel:Get" + kind + "Permissions><uuid>U</uuid></qel:Get" + kind + "Permissions>",
         "<qel:Get" + kind +
             "PermissionsResponse><permission><target-mek-series-uuid>T</target-mek-series-uuid>"
             "<source-consumer-uuid>C</source-consumer-uuid><action>3</action></permission><x/>"
             "<permission><action>20</action></permission></qel:Get" +
             kind + "PermissionsResponse>",
         [get](soap* context, const char* endpoint) {
             GetResponse response;
             // Five stale rules are put in beforehand. Exactly two afterwards shows that the stub
             // clears the response before filling it, as adding to it would give seven.
             response.permission.resize(5);
             ASSERT_EQ(get(context, endpoint, nullptr, "U", response), 0);
             ASSERT_EQ(response.permission.size(), 2u);
             const auto& first = response.permission[0];
             // The target comes before the source in the answer, and the unknown `x` stands
             // between the rules; neither disturbs the reading. Action 3 is a number for a named
             // action, and 20 has no name but is kept.
             EXPECT_EQ(first.source_choice, 2);
             EXPECT_STREQ(first.source.source_consumer_uuid, "C");
             EXPECT_EQ(first.target_choice, 2);
             EXPECT_STREQ(first.target.target_mek_series_uuid, "T");
             EXPECT_EQ(first.action, kVYRqelPermissionAction_Write);
             EXPECT_EQ(response.permission[1].source_choice, 0);
             EXPECT_EQ(response.permission[1].action, 20);
         }},
        {"<qel:Set" + kind +
             "Permissions><uuid>U</uuid><permission><source-group-uuid>G</source-group-uuid>"
             "<target-mak-uuid>U</target-mak-uuid><action>read</action></permission><permission>"
             "<action>create</action></permission></qel:Set" +
             kind + "Permissions>",
         "<qel:Set" + kind + "PermissionsResponse><ignored>1</ignored></qel:Set" + kind +
             "PermissionsResponse>",
         [set](soap* context, const char* endpoint) {
             // Choice 1 selects the group as source and the MAK as target.
             qel__PermissionRule rule{.source_choice = 1,
                                      .source = {group},
                                      .target_choice = 1,
                                      .target = {target},
                                      .action = kVYRqelPermissionAction_Read};
             // Writes only its default action: source choice 5 matches no element, and target
             // choice 2 is valid but its text is null.
             qel__PermissionRule nobody{.source_choice = 5, .target_choice = 2};
             SetResponse response;
             // The answer holds an `ignored` child, which an otherwise empty response must skip
             // without failing.
             EXPECT_EQ(set(context, endpoint, nullptr, "U", {rule, nobody}, response), 0);
         }},
    };
}

/// The call of one paged search.
template <class Response>
Call searchCall(const std::string& kind, const std::string& record,
                int (*search)(soap*, const char*, const char*, std::string, int, int, Response&),
                std::function<std::size_t(const Response&)> count)
{
    // The empty filter is still sent as an element. In the answer an empty record, a count of 7, a
    // second record and a count of 8 alternate: both records must be collected, while the count
    // keeps its first value. `record` is separate from `kind` because the element names differ,
    // such as `mek-series` for `MEKSeries`.
    return {"<qel:" + kind +
                "Search><filter></filter><page-size>10</page-size><page-number>2"
                "</page-number></qel:" +
                kind + "Search>",
            "<qel:" + kind + "SearchResponse><" + record +
                "/><approx-num-responses>7"
                "</approx-num-responses><" +
                record + "><uuid>b</uuid></" + record + "><approx-num-responses>8" +
                "</approx-num-responses></qel:" + kind + "SearchResponse>",
            [search, count](soap* context, const char* endpoint) {
                Response response;
                ASSERT_EQ(search(context, endpoint, nullptr, "", 10, 2, response), 0);
                // Asserted before the next line dereferences it; the member is a pointer because
                // the count is optional. It is read here, inside the call, before the loop clears
                // the context.
                ASSERT_NE(response.approx_num_responses, nullptr);
                EXPECT_EQ(*response.approx_num_responses, 7);
                EXPECT_EQ(count(response), 2u);
            }};
}

std::vector<Call> sessionCalls()
{
    return {
        {"<qel:AuthenticateCookie><cookie>c1</cookie></qel:AuthenticateCookie>",
         "<qel:AuthenticateCookieResponse/>",
         empty<qel__AuthenticateCookieResponse>([](soap* s, const char* e, auto& r) {
             // The operation's own arguments follow the context, endpoint and a null action, and
             // the response comes last. The other stubs in these lists share that shape.
             return soap_call_qel__AuthenticateCookie(s, e, nullptr, "c1", r);
         })},
        {"<qel:AuthenticatePassphrase><username>u</username><passphrase>p</passphrase>"
         "</qel:AuthenticatePassphrase>",
         "<qel:AuthenticatePassphraseResponse></qel:AuthenticatePassphraseResponse>",
         empty<qel__AuthenticatePassphraseResponse>([](soap* s, const char* e, auto& r) {
             return soap_call_qel__AuthenticatePassphrase(s, e, nullptr, "u", "p", r);
         })},
        {"<qel:AuthenticateSSL><username>u</username></qel:AuthenticateSSL>",
         "<qel:AuthenticateSSLResponse/>",
         empty<qel__AuthenticateSSLResponse>([](soap* s, const char* e, auto& r) {
             return soap_call_qel__AuthenticateSSL(s, e, nullptr, "u", r);
         })},
        {"<qel:GetPublicKeyAuthenticationChallenge><username>u</username>"
         "</qel:GetPublicKeyAuthenticationChallenge>",
         "<qel:GetPublicKeyAuthenticationChallengeResponse><cookie>ch</cookie>"
         "</qel:GetPublicKeyAuthenticationChallengeResponse>",
         [](soap* s, const char* e) {
             // This operation hands back a bare string, not a response record. The old content
             // shows that the answer replaces it.
             std::string cookie = "old";
             EXPECT_EQ(
                 soap_call_qel__GetPublicKeyAuthenticationChallenge(s, e, nullptr, "u", cookie), 0);
             EXPECT_EQ(cookie, "ch");
         }},
        {"<qel:AuthenticatePublicKeyChallenge><cookie>ch</cookie><signature>sig</signature>"
         "</qel:AuthenticatePublicKeyChallenge>",
         "<qel:AuthenticatePublicKeyChallengeResponse/>",
         empty<qel__AuthenticatePublicKeyChallengeResponse>([](soap* s, const char* e, auto& r) {
             // The cookie is the `ch` that the previous call received, but nothing links the two:
             // each call's values are fixed in its own lambda, and the peer answers with whatever
             // it was given.
             return soap_call_qel__AuthenticatePublicKeyChallenge(s, e, nullptr, "ch", "sig", r);
         })},
        {"<qel:GetAuthenticationCookie></qel:GetAuthenticationCookie>",
         "<qel:GetAuthenticationCookieResponse><cookie>k</cookie>"
         "</qel:GetAuthenticationCookieResponse>",
         [](soap* s, const char* e) {
             std::string cookie;
             EXPECT_EQ(soap_call_qel__GetAuthenticationCookie(s, e, nullptr, cookie), 0);
             EXPECT_EQ(cookie, "k");
         }},
        {"<qel:GetVersion></qel:GetVersion>",
         "<qel:GetVersionResponse><version>2.0</version></qel:GetVersionResponse>",
         [](soap* s, const char* e) {
             std::string version;
             EXPECT_EQ(soap_call_qel__GetVersion(s, e, nullptr, version), 0);
             EXPECT_EQ(version, "2.0");
         }},
        {"<qel:GetCapabilities></qel:GetCapabilities>",
         "<qel:GetCapabilitiesResponse><now>1970-01-01T00:01:00Z</now><password-auth>true"
         "</password-auth></qel:GetCapabilitiesResponse>",
         [](soap* s, const char* e) {
             // One minute past the epoch is 60. The answer gives only two of the members, which is
             // enough, since absent children are no error.
             qel__GetCapabilitiesResponse response;
             EXPECT_EQ(soap_call_qel__GetCapabilities(s, e, nullptr, response), 0);
             EXPECT_EQ(response.now, 60);
             EXPECT_TRUE(response.password_auth);
         }},
        {"<qel:GetCertificateSettings></qel:GetCertificateSettings>",
         "<qel:CertificateSettings><common-name>cn</common-name><organization-unit>o1"
         "</organization-unit><organization-unit>o2</organization-unit><email-protection>true"
         "</email-protection></qel:CertificateSettings>",
         [](soap* s, const char* e) {
             // The answer element is `CertificateSettings`, without the operation's name or a
             // Response ending, so the stub must look for exactly that. The repeated unit gives
             // two list entries, and the missing constraint flag stays false.
             qel__CertificateSettings settings;
             EXPECT_EQ(soap_call_qel__GetCertificateSettings(s, e, nullptr, settings), 0);
             EXPECT_EQ(settings.common_name, "cn");
             EXPECT_EQ(settings.organization_unit, (std::vector<std::string>{"o1", "o2"}));
             EXPECT_TRUE(settings.email_protection);
             EXPECT_FALSE(settings.basic_constraint);
         }},
        {"<qel:VerifyCertificate><keyblock>kb</keyblock></qel:VerifyCertificate>",
         "<qel:VerificationResponse><entry>trusted</entry><entry>\n expired </entry>"
         "<entry></entry></qel:VerificationResponse>",
         [](soap* s, const char* e) {
             // Here too the answer element is not named after the operation. Blanks around
             // `expired` are trimmed, and the empty entry is kept as a third item that reads as
             // Valid, so the list must not drop it.
             qel__VerificationResponse response;
             EXPECT_EQ(soap_call_qel__VerifyCertificate(s, e, nullptr, "kb", response), 0);
             EXPECT_EQ(response.entry, (std::vector<qel__VerificationResponseEntry>{
                                           kVYRqelVerificationResponseEntry_Trusted,
                                           kVYRqelVerificationResponseEntry_Expired,
                                           kVYRqelVerificationResponseEntry_Valid}));
         }},
        {"<qel:DecodeESK><esks>AQID</esks><keyid>k1</keyid><keyid>k2</keyid></qel:DecodeESK>",
         "<qel:DecodeESKResponse>" + kMakAnswer +
             "<decryption-subkey-id>s</decryption-subkey-id><session-key>AAEC\n/w==</session-key>"
             "</qel:DecodeESKResponse>",
         [](soap* s, const char* e) {
             // The bytes 1, 2, 3 are sent as `AQID`. A local array is enough because the stub has
             // finished with it when it returns. The answer's key is broken by a newline and
             // decodes to 00 01 02 FF, which needs the explicit length 4 in the check.
             unsigned char esks[] = {1, 2, 3};
             qel__DecodeESKResponse response;
             EXPECT_EQ(soap_call_qel__DecodeESK(s, e, nullptr, {esks, 3}, {"k1", "k2"}, response),
                       0);
             EXPECT_EQ(bytesOf(response.session_key), std::string("\0\1\2\xFF", 4));
             EXPECT_EQ(response.decryption_subkey_id, "s");
             // The MAK sits inside a larger answer here and must be read just as it is in the
             // create and import calls.
             expectMak(response.mak);
         }},
    };
}

std::vector<Call> objectCalls()
{
    // One byte is needed only to have an address. Together with size 0 it makes a block that is
    // present but empty, which is sent as `<data></data>`; a null address would leave the element
    // out.
    static unsigned char none[] = {0};
    return {
        {"<qel:CreateMAK><name>n</name></qel:CreateMAK>",
         "<qel:CreateMAKResponse>" + kMakAnswer + "</qel:CreateMAKResponse>",
         [](soap* s, const char* e) {
             qel__CreateMAKResponse response;
             // Asserted, so that after a failed call the lambda returns instead of reporting every
             // member of the MAK as wrong too.
             ASSERT_EQ(soap_call_qel__CreateMAK(s, e, nullptr, "n", response), 0);
             expectMak(response.mak);
         }},
        {"<qel:CreateMAKCustom><name>n</name><size>2048</size><algorithm>DSA</algorithm>"
         "</qel:CreateMAKCustom>",
         "<qel:CreateMAKCustomResponse>" + kMakAnswer + "</qel:CreateMAKCustomResponse>",
         [](soap* s, const char* e) {
             qel__CreateMAKCustomResponse response;
             // The size goes out as a number and the algorithm as its word.
             ASSERT_EQ(soap_call_qel__CreateMAKCustom(s, e, nullptr, "n", 2048,
                                                      kVYRqelMAKPublicKeyAlgorithm_DSA, response),
                       0);
             expectMak(response.mak);
         }},
        {"<qel:ImportMAK><name>n</name><keyblock>kb</keyblock></qel:ImportMAK>",
         "<qel:ImportMAKResponse>" + kMakAnswer + "</qel:ImportMAKResponse>",
         [](soap* s, const char* e) {
             qel__ImportMAKResponse response;
             ASSERT_EQ(soap_call_qel__ImportMAK(s, e, nullptr, "n", "kb", response), 0);
             expectMak(response.mak);
         }},
        {"<qel:SaveMAKChanges><mak><uuid>m</uuid><name></name><key-mode>7</key-mode><keyid>"
         "</keyid><subkeyid>a</subkeyid><keyblock></keyblock><location></location><created>"
         "1970-01-02T00:00:00Z</created></mak></qel:SaveMAKChanges>",
         "<qel:SaveMAKChangesResponse/>",
         empty<qel__SaveMAKChangesResponse>([](soap* s, const char* e, auto& r) {
             // Key mode 7 has no word and is sent as a number. The members left at their defaults
             // still appear as empty elements, whereas the empty certificate request and attribute
             // lists leave no trace between `created` and the end.
             qel__MAK mak{.uuid = "m", .key_mode = qel__MAKKeyMode(7), .subkeyid = {"a"}};
             mak.created = 86400;
             return soap_call_qel__SaveMAKChanges(s, e, nullptr, mak, r);
         })},
        {"<qel:RemoveMAK><uuid>m</uuid></qel:RemoveMAK>", "<qel:RemoveMAKResponse/>",
         empty<qel__RemoveMAKResponse>([](soap* s, const char* e, auto& r) {
             return soap_call_qel__RemoveMAK(s, e, nullptr, "m", r);
         })},
        {"<qel:CreateMSD><name>n</name><mak-uuid>m</mak-uuid></qel:CreateMSD>",
         "<qel:CreateMSDResponse><msd><uuid>d</uuid><data>YWJj</data><encrypted-to-mak>1"
         "</encrypted-to-mak><unencrypted-size> -4 </unencrypted-size></msd>"
         "</qel:CreateMSDResponse>",
         [](soap* s, const char* e) {
             // A flag may be given as `1` as well as `true`. Blanks around a number are trimmed
             // and a negative size is accepted, so ` -4 ` gives -4. `YWJj` decodes to `abc`.
             qel__CreateMSDResponse response;
             ASSERT_EQ(soap_call_qel__CreateMSD(s, e, nullptr, "n", "m", response), 0);
             EXPECT_EQ(response.msd.uuid, "d");
             EXPECT_EQ(bytesOf(response.msd.data), "abc");
             EXPECT_TRUE(response.msd.encrypted_to_mak);
             EXPECT_EQ(response.msd.unencrypted_size, -4);
         }},
        {"<qel:ImportMSD><name>n</name><mak-uuid>m</mak-uuid><unencrypted-size>5"
         "</unencrypted-size><encrypted-to-mak>true</encrypted-to-mak></qel:ImportMSD>",
         "<qel:ImportMSDResponse><msd><name>n</name></msd></qel:ImportMSDResponse>",
         [](soap* s, const char* e) {
             qel__ImportMSDResponse response;
             // The `{}` is a block with a null address, so the request has no `data` element
             // between the MAK's uuid and the size. The answer has none either, and its block must
             // stay null.
             ASSERT_EQ(soap_call_qel__ImportMSD(s, e, nullptr, "n", "m", {}, 5, true, response), 0);
             EXPECT_EQ(response.msd.name, "n");
             EXPECT_EQ(response.msd.data.__ptr, nullptr);
         }},
        {"<qel:SaveMSDChanges><msd><uuid>d</uuid><name></name><mime-type></mime-type>"
         "<parent-mak-uuid></parent-mak-uuid><data></data><unencrypted-size>0</unencrypted-size>"
         "<encrypted-to-mak>false</encrypted-to-mak></msd></qel:SaveMSDChanges>",
         "<qel:SaveMSDChangesResponse/>",
         empty<qel__SaveMSDChangesResponse>([](soap* s, const char* e, auto& r) {
             // The counterpart of the import above: address set, size 0, and therefore an empty
             // `data` element in the request.
             return soap_call_qel__SaveMSDChanges(s, e, nullptr, {.uuid = "d", .data = {none, 0}},
                                                  r);
         })},
        {"<qel:RemoveMSD><uuid>d</uuid></qel:RemoveMSD>", "<qel:RemoveMSDResponse/>",
         empty<qel__RemoveMSDResponse>([](soap* s, const char* e, auto& r) {
             return soap_call_qel__RemoveMSD(s, e, nullptr, "d", r);
         })},
        {"<qel:CreateConsumer><name>c</name><type>2</type><usernames>u1</usernames><usernames>u2"
         "</usernames><emails>e1</emails><authentication-key></authentication-key>"
         "</qel:CreateConsumer>",
         "<qel:CreateConsumerResponse><consumer><emails>e1</emails><consumer-type>directory-user"
         "</consumer-type><usernames>u1</usernames><emails>e2</emails></consumer>"
         "</qel:CreateConsumerResponse>",
         [](soap* s, const char* e) {
             // The type parameter is an int and is sent as 2, while the record in the answer uses
             // the word `directory-user`. Each list item becomes an element of its own, and the
             // empty authentication key is sent. In the answer `emails` appears before and after
             // other children, and both are kept in order.
             qel__CreateConsumerResponse response;
             ASSERT_EQ(soap_call_qel__CreateConsumer(s, e, nullptr, "c", 2, {"u1", "u2"}, {"e1"},
                                                     "", response),
                       0);
             EXPECT_EQ(response.consumer.consumer_type, kVYRqelConsumerType_DirectoryUser);
             EXPECT_EQ(response.consumer.emails, (std::vector<std::string>{"e1", "e2"}));
         }},
        {"<qel:SaveConsumerChanges><consumer><uuid>c</uuid><name></name><auth-mak-uuid>"
         "</auth-mak-uuid><consumer-type>internal-user</consumer-type></consumer>"
         "</qel:SaveConsumerChanges>",
         "<qel:SaveConsumerChangesResponse/>",
         empty<qel__SaveConsumerChangesResponse>([](soap* s, const char* e, auto& r) {
             // With only the uuid set, the request shows the defaults: internal user, empty texts,
             // and no elements for the empty lists.
             return soap_call_qel__SaveConsumerChanges(s, e, nullptr, {.uuid = "c"}, r);
         })},
    };
}

std::vector<Call> mekCalls()
{
    // The lambda for ImportMEK passes the address of `data`, which in turn points to `key`. Both
    // are static because it runs after this function has returned.
    static unsigned char key[] = {'a', 'b', 'c'};
    static xsd__base64Binary data{key, 3};
    const std::string mekAnswer = "<mek><uuid>k</uuid><valid-before>2009-03-01T09:00:00Z"
                                  "</valid-before></mek>";
    // A local, so the lambdas that use it capture a copy. `valid-after` is missing from the answer
    // and must stay 0, while 09:00 on that day is 1235898000.
    const auto expectMek = [](const qel__MEK& mek) {
        EXPECT_EQ(mek.uuid, "k");
        EXPECT_EQ(mek.valid_before, 1235898000);
        EXPECT_EQ(mek.valid_after, 0);
    };
    return {
        {"<qel:CreateMEKSeries><name>s</name><mak-uuid>m</mak-uuid></qel:CreateMEKSeries>",
         "<qel:CreateMEKSeriesResponse><mek-series><uuid>s1</uuid><num-meks>3</num-meks>"
         "<validity-duration>0001-01-02T00:00:00Z</validity-duration></mek-series><mek-series>"
         "<uuid>s2</uuid></mek-series></qel:CreateMEKSeriesResponse>",
         [](soap* s, const char* e) {
             // The answer has two `mek-series` elements but the response holds a single one: the
             // first is kept and `s2` is skipped. The duration arrives as January 2 of year 1, one
             // day after that year's start, and so reads as 86400.
             qel__CreateMEKSeriesResponse response;
             ASSERT_EQ(soap_call_qel__CreateMEKSeries(s, e, nullptr, "s", "m", response), 0);
             EXPECT_EQ(response.mek_series.uuid, "s1");
             EXPECT_EQ(response.mek_series.num_meks, 3);
             EXPECT_EQ(response.mek_series.validity_duration, 86400);
         }},
        {"<qel:SaveMEKSeriesChanges><mek-series><uuid>s1</uuid><name></name><num-meks>0"
         "</num-meks><created>1970-01-01T00:00:00Z</created><validity-duration>"
         "1970-01-02T00:00:00Z</validity-duration><end-of-life>1970-01-01T00:00:00Z"
         "</end-of-life><parent-mak-uuid></parent-mak-uuid></mek-series>"
         "</qel:SaveMEKSeriesChanges>",
         "<qel:SaveMEKSeriesChangesResponse/>",
         empty<qel__SaveMEKSeriesChangesResponse>([](soap* s, const char* e, auto& r) {
             // Writing the same duration uses the epoch form, 1970-01-02, and not the year 1 form
             // read above. Both forms stand for 86400 seconds.
             return soap_call_qel__SaveMEKSeriesChanges(
                 s, e, nullptr, {.uuid = "s1", .validity_duration = 86400}, r);
         })},
        {"<qel:RemoveMEKSeries><uuid>s1</uuid></qel:RemoveMEKSeries>",
         "<qel:RemoveMEKSeriesResponse/>",
         empty<qel__RemoveMEKSeriesResponse>([](soap* s, const char* e, auto& r) {
             return soap_call_qel__RemoveMEKSeries(s, e, nullptr, "s1", r);
         })},
        {"<qel:CreateMEK><mek-series-uuid>s1</mek-series-uuid></qel:CreateMEK>",
         "<qel:CreateMEKResponse>" + mekAnswer + "</qel:CreateMEKResponse>",
         [expectMek](soap* s, const char* e) {
             // The three MEK answers that follow have the same content under different outer
             // elements, so what is tested is that each stub expects its own name.
             qel__CreateMEKResponse response;
             ASSERT_EQ(soap_call_qel__CreateMEK(s, e, nullptr, "s1", response), 0);
             expectMek(response.mek);
         }},
        {"<qel:ImportMEK><mek-series-uuid>s1</mek-series-uuid><data>YWJj</data>"
         "<unencrypted-size>3</unencrypted-size></qel:ImportMEK>",
         "<qel:ImportMEKResponse>" + mekAnswer + "</qel:ImportMEKResponse>",
         [expectMek](soap* s, const char* e) {
             qel__ImportMEKResponse response;
             // The data goes in by pointer, because for this operation the element is optional;
             // SaveMEKData passes null and sends none.
             ASSERT_EQ(soap_call_qel__ImportMEK(s, e, nullptr, "s1", &data, 3, response), 0);
             expectMek(response.mek);
         }},
        {"<qel:GetCurrentMEK><uuid>s1</uuid></qel:GetCurrentMEK>",
         "<qel:GetCurrentMEKResponse>" + mekAnswer + "</qel:GetCurrentMEKResponse>",
         [expectMek](soap* s, const char* e) {
             qel__GetCurrentMEKResponse response;
             ASSERT_EQ(soap_call_qel__GetCurrentMEK(s, e, nullptr, "s1", response), 0);
             expectMek(response.mek);
         }},
        {"<qel:GetAllMEKs><uuid>s1</uuid></qel:GetAllMEKs>",
         "<qel:GetAllMEKsResponse><meks><uuid>k1</uuid></meks><mek><uuid>x</uuid></mek><meks>"
         "<uuid>k2</uuid></meks></qel:GetAllMEKsResponse>",
         [](soap* s, const char* e) {
             // The list's element is `meks`. The `mek` between the two is an unknown child here
             // and is skipped, so the second entry must be `k2` and not `x`.
             qel__GetAllMEKsResponse response;
             ASSERT_EQ(soap_call_qel__GetAllMEKs(s, e, nullptr, "s1", response), 0);
             ASSERT_EQ(response.meks.size(), 2u);
             EXPECT_EQ(response.meks[1].uuid, "k2");
         }},
        {"<qel:GetMEKData><uuid>k</uuid></qel:GetMEKData>",
         "<qel:GetMEKDataResponse><data>YWJj</data><encrypted-to-mak>true</encrypted-to-mak>"
         "</qel:GetMEKDataResponse>",
         [](soap* s, const char* e) {
             // The byte block lies directly in this response and not in a nested record. It is
             // compared while the context still holds what was read.
             qel__GetMEKDataResponse response;
             ASSERT_EQ(soap_call_qel__GetMEKData(s, e, nullptr, "k", response), 0);
             EXPECT_EQ(bytesOf(response.data), "abc");
             EXPECT_TRUE(response.encrypted_to_mak);
         }},
        {"<qel:SaveMEKData><uuid>k</uuid><original-data-size>3</original-data-size>"
         "<new-data-size>32</new-data-size></qel:SaveMEKData>",
         "<qel:SaveMEKDataResponse/>",
         empty<qel__SaveMEKDataResponse>([](soap* s, const char* e, auto& r) {
             // The null block sits between the two sizes in the argument list, and the request
             // shows nothing in its place. That also proves that 3 and 32 are not swapped.
             return soap_call_qel__SaveMEKData(s, e, nullptr, "k", 3, nullptr, 32, r);
         })},
        {"<qel:SaveMEKChanges><mek><uuid>k</uuid><created>1970-01-01T00:00:00Z</created>"
         "<valid-after>1970-01-01T00:00:00Z</valid-after><valid-before>1970-01-01T00:00:00Z"
         "</valid-before><parent-mak-uuid></parent-mak-uuid><parent-mek-series-uuid>"
         "</parent-mek-series-uuid><attribute><attribute></attribute><value>&amp;</value>"
         "</attribute></mek></qel:SaveMEKChanges>",
         "<qel:SaveMEKChangesResponse/>",
         empty<qel__SaveMEKChangesResponse>([](soap* s, const char* e, auto& r) {
             // An attribute with an empty name still sends both its elements, and `&` is escaped.
             // Each unset time is sent as the epoch.
             return soap_call_qel__SaveMEKChanges(s, e, nullptr,
                                                  {.uuid = "k", .attribute = {{"", "&"}}}, r);
         })},
        {"<qel:ResizeMEK><uuid>k</uuid><new-data-size>64</new-data-size></qel:ResizeMEK>",
         "<qel:ResizeMEKResponse/>",
         empty<qel__ResizeMEKResponse>([](soap* s, const char* e, auto& r) {
             return soap_call_qel__ResizeMEK(s, e, nullptr, "k", 64, r);
         })},
    };
}

std::vector<Call> searchCalls()
{
    // Response is named explicitly so that the counting lambda can convert to the function type.
    // It picks the list member, whose name differs from one search to the next.
    return {
        searchCall<qel__MAKSearchResponse>("MAK", "mak", soap_call_qel__MAKSearch,
                                           [](auto& r) { return r.mak.size(); }),
        searchCall<qel__MEKSeriesSearchResponse>("MEKSeries", "mek-series",
                                                 soap_call_qel__MEKSeriesSearch,
                                                 [](auto& r) { return r.mek_series.size(); }),
        searchCall<qel__MEKSearchResponse>("MEK", "mek", soap_call_qel__MEKSearch,
                                           [](auto& r) { return r.mek.size(); }),
        searchCall<qel__MSDSearchResponse>("MSD", "msd", soap_call_qel__MSDSearch,
                                           [](auto& r) { return r.msd.size(); }),
        searchCall<qel__ConsumerSearchResponse>("Consumer", "consumer",
                                                soap_call_qel__ConsumerSearch,
                                                [](auto& r) { return r.consumer.size(); }),
        {"<qel:MAKSearchExternalLocations><locations>l1</locations><locations>l1</locations>"
         "<domain>d</domain><filter>f</filter><page-size>5</page-size><page-number>1"
         "</page-number></qel:MAKSearchExternalLocations>",
         "<qel:MAKSearchResponse><mak><uuid>a</uuid></mak><mek><uuid>x</uuid></mek>"
         "</qel:MAKSearchResponse>",
         [](soap* s, const char* e) {
             // The repeated location is sent twice: the list is not reduced to distinct values.
             // The answer element is `MAKSearchResponse`, shared with the plain search. The
             // unknown `mek` is skipped, and as no count was sent the pointer stays null.
             qel__MAKSearchResponse response;
             ASSERT_EQ(soap_call_qel__MAKSearchExternalLocations(s, e, nullptr, {"l1", "l1"}, "d",
                                                                 "f", 5, 1, response),
                       0);
             EXPECT_EQ(response.approx_num_responses, nullptr);
             ASSERT_EQ(response.mak.size(), 1u);
             EXPECT_EQ(response.mak[0].uuid, "a");
         }},
        {"<qel:GetSearchLocations></qel:GetSearchLocations>",
         "<qel:GetSearchLocationsResponse><locations><name>L</name><port>389</port><isSSL>true"
         "</isSSL><type>qel-search</type></locations><locations><issl>true</issl></locations>"
         "</qel:GetSearchLocationsResponse>",
         [](soap* s, const char* e) {
             // The second location spells the flag `issl`, which is not the element's name, so it
             // is skipped and the location keeps its default. A skipped child does not cost the
             // location its place in the list.
             qel__GetSearchLocationsResponse response;
             ASSERT_EQ(soap_call_qel__GetSearchLocations(s, e, nullptr, response), 0);
             ASSERT_EQ(response.locations.size(), 2u);
             EXPECT_EQ(response.locations[0].port, 389);
             EXPECT_TRUE(response.locations[0].isSSL);
             EXPECT_EQ(response.locations[0].type, kVYRqelSearchLocationType_QelSearch);
             EXPECT_FALSE(response.locations[1].isSSL);
         }},
    };
}

TEST(Stubs, EachSendsItsRequestAndReadsItsAnswer)
{
    std::vector<Call> calls;
    // The permission templates take their response types from the two stubs passed in, so a get
    // and a set of different kinds would compile as well; the name must match both.
    for (auto part : {sessionCalls(), objectCalls(), mekCalls(), searchCalls(),
                      permissionCalls("MAK", soap_call_qel__GetMAKPermissions,
                                      soap_call_qel__SetMAKPermissions),
                      permissionCalls("MEKSeries", soap_call_qel__GetMEKSeriesPermissions,
                                      soap_call_qel__SetMEKSeriesPermissions),
                      permissionCalls("MSD", soap_call_qel__GetMSDPermissions,
                                      soap_call_qel__SetMSDPermissions),
                      permissionCalls("Consumer", soap_call_qel__GetConsumerPermissions,
                                      soap_call_qel__SetConsumerPermissions)})
        calls.insert(calls.end(), part.begin(), part.end());
    // Eleven session calls, eleven object calls, eleven MEK calls, seven searches and four
    // permission pairs. A new operation needs a Call in one of the lists and this number raised.
    ASSERT_EQ(calls.size(), 48u);

    // One peer and one context serve all the calls, which is what allows the connection count at
    // the end and shows whether a call leaves something behind that upsets the next.
    CannedPeer peer;
    auto context = newContext();
    const std::string endpoint = peer.endpoint();
    for (std::size_t i = 0; i < calls.size(); ++i) {
        // Handed over before the call, because the stub sends its request and waits for the answer
        // in one go.
        peer.answer(httpAnswer(envelope(calls[i].answer)));
        calls[i].run(context.get(), endpoint.c_str());
        // Asserted because the next line indexes the list. It also catches a stub that sent
        // nothing or sent twice.
        ASSERT_EQ(peer.requests().size(), i + 1);
        EXPECT_EQ(bodyOf(peer.requests()[i]), requestEnvelope(calls[i].request));
        // Clears what the call read, in the order the runtime needs: C++ objects first, then the
        // rest of its memory. The lambda's response is already gone by then, so nothing still
        // points into that memory.
        soap_destroy(context.get());
        soap_end(context.get());
    }
    // The context must have reused its connection for every call; clearing it between calls does
    // not close the connection.
    EXPECT_EQ(peer.connections(), 1);
}

} // namespace
} // namespace VYR::test
