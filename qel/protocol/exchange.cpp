// The helpers of the exchange: the HTTP header lines the runtime writes and the status line it
// reads, and the faults of the failures it leaves without one.

#include "qel/protocol/exchange.h"

#include "qel/protocol/bounds.h"
#include "qel/protocol/cookies.h"

#include "common/ascii.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace VYR::qel::protocol {

namespace {

constexpr const char* kPluginId = "VYR-qel-exchange";
constexpr const char* kUserAgent = "gSOAP/2.7";
constexpr const char* kAcceptEncoding = "gzip, deflate";
constexpr int kFirstHttpStatus = 100;
constexpr int kLastHttpStatus = 599;
/// How deep the elements of an answer may nest. The readers go one call deeper for each level, so
/// the bound keeps a hostile answer within a worker thread's stack; no answer of the service
/// comes near it.
constexpr unsigned kMostDepth = 200;
/// How much of an HTML page the fault of its answer carries as its detail.
constexpr std::size_t kMostPage = 1 << 20;

/// What the helpers keep per context: the runtime's own hooks, and the status line of the last
/// answer.
struct Helpers {
    int (*postHeader)(soap*, const char*, const char*) = nullptr;
    int (*parse)(soap*) = nullptr;
    int (*parseHeader)(soap*, const char*, const char*) = nullptr;
    int (*prepareReceive)(soap*, const char*, size_t) = nullptr;
    std::string statusLine;
    std::string contentType;
    bool badLength = false;
    CookieJar cookies;
    CookieValuesAsSent cookiesAsSent; // of the header being read
    AnswerBounds bounds;
    bool cookiesPosted = false;  // in the header being written
    std::string length;          // the first Content-Length of the answer
    bool coded = false;          // the answer names a transfer coding
    uint64_t headerBytes = 0;    // what the runtime had read of the answer when its header ended
    uint64_t rawHeaderBytes = 0; // the same, counted before anything was inflated
    bool compressed = false;
};

/// The helpers of a context; a context that could not take them has none.
Helpers* sFindHelpers(soap* soap)
{
    return static_cast<Helpers*>(soap_lookup_plugin(soap, kPluginId));
}

/// The helpers from within the hooks, which only a context with helpers has.
Helpers& sHelpers(soap* soap)
{
    return *sFindHelpers(soap);
}

/// The path of the endpoint that the context is connected to, as a cookie's path is matched.
std::string sRequestPath(const soap* soap)
{
    const std::string_view path(soap->path);
    return std::string(path.starts_with('/') ? "" : "/") +
           std::string(path.substr(0, path.find('?')));
}

/// Writes the server's cookies that the request's host and path match, once, before the
/// SOAPAction line or else before the end of the header.
int sPostCookies(soap* soap, Helpers& helpers)
{
    if (helpers.cookiesPosted)
        return SOAP_OK;
    helpers.cookiesPosted = true;
    const std::string line = helpers.cookies.header(soap->host, sRequestPath(soap), time(nullptr));
    return line.empty() ? SOAP_OK : helpers.postHeader(soap, "Cookie", line.c_str());
}

/// Writes the header lines in their order, with our User-Agent and our cookies, and asks for
/// compressed answers right after the Connection line.
int sPostHeader(soap* soap, const char* key, const char* value)
{
    Helpers& helpers = sHelpers(soap);
    if (key && (!std::strcmp(key, "Accept-Encoding") || !std::strcmp(key, "Cookie")))
        return SOAP_OK;
    if (!key || !std::strcmp(key, "SOAPAction"))
        if (const int error = sPostCookies(soap, helpers))
            return error;
    if (!key)
        helpers.cookiesPosted = false;
    if (key && !std::strcmp(key, "User-Agent"))
        value = kUserAgent;
    if (const int error = helpers.postHeader(soap, key, value))
        return error;
    if (key && !std::strcmp(key, "Connection"))
        return helpers.postHeader(soap, "Accept-Encoding", kAcceptEncoding);
    return SOAP_OK;
}

bool sIsDecimal(std::string_view text)
{
    constexpr std::size_t kLongestLength = 18; // any more digits could overflow 64 bits
    text = trimmed(text);
    return !text.empty() && text.size() <= kLongestLength &&
           std::all_of(text.begin(), text.end(), ascii::isDigit);
}

/// Keeps the status line, which the runtime reads and forgets, before it parses the header. The
/// runtime has looked at the first character already.
int sParse(soap* soap)
{
    Helpers& helpers = sHelpers(soap);
    const std::string_view pending(soap->buf + soap->bufidx, soap->buflen - soap->bufidx);
    helpers.statusLine.clear();
    if (soap->ahead > 0)
        helpers.statusLine += static_cast<char>(soap->ahead);
    helpers.statusLine += pending.substr(0, pending.find_first_of("\r\n"));
    helpers.cookiesAsSent = cookieValuesAsSent(pending);
    const int error = helpers.parse(soap);
    if (!error) {
        helpers.bounds.headerRead(soap->zlib_in != SOAP_ZLIB_NONE);
        helpers.rawHeaderBytes = soap->count - (soap->buflen - soap->bufidx);
    }
    return error;
}

/// The runtime's code for an answer past its bounds, with the fault's text; 0 for one within.
int boundsError(soap* soap, AnswerBounds::Verdict verdict)
{
    using Verdict = AnswerBounds::Verdict;
    switch (verdict) {
    case Verdict::Within:
        return SOAP_OK;
    case Verdict::InflatesTooMuch:
        return soap_set_receiver_error(soap, "Answer inflates past its bound", nullptr,
                                       SOAP_ZLIB_ERROR);
    case Verdict::TooManyAttributes:
        return soap_set_receiver_error(soap, "Element with too many attributes", nullptr,
                                       SOAP_OCCURS);
    case Verdict::TooManyReferences:
        return soap_set_receiver_error(soap, "Answer with too many references or ids", nullptr,
                                       SOAP_HREF);
    case Verdict::TooManyDeclarations:
        break;
    }
    return soap_set_receiver_error(soap, "Too many namespace declarations", nullptr, SOAP_OCCURS);
}

/// Holds the content to the bounds of an answer before the runtime reads it.
int sPrepareReceive(soap* soap, const char* buffer, size_t length)
{
    Helpers& helpers = sHelpers(soap);
    if (helpers.prepareReceive)
        if (const int error = helpers.prepareReceive(soap, buffer, length))
            return error;
    // The runtime inflates from a stream of its own, which counts what it took in.
    const uint64_t compressed =
        soap->zlib_in != SOAP_ZLIB_NONE && soap->d_stream ? soap->d_stream->total_in : 0;
    const int error = boundsError(soap, helpers.bounds.take({buffer, length}, compressed));
    // The runtime reads on from its buffer after some refusals: what was refused is dropped.
    if (error && buffer >= soap->buf + soap->bufidx && buffer <= soap->buf + soap->buflen)
        soap->buflen = soap->bufidx;
    return error;
}

/// Whether a header name is one that the runtime takes for `name`: it compares loosely, and a
/// dash of the name matches any character.
bool sRuntimeReadsAs(const char* key, const char* name)
{
    return soap_tag_cmp(key, name) == 0;
}

/// Reads the server's cookies, keeps the content type, and refuses a length that is not a plain
/// decimal number: the runtime would take "-608" for a length near 2^64 and try to allocate it.
int sParseHeader(soap* soap, const char* key, const char* value)
{
    Helpers& helpers = sHelpers(soap);
    if (key && value &&
        (sRuntimeReadsAs(key, "Set-Cookie") || sRuntimeReadsAs(key, "Set-Cookie2"))) {
        helpers.cookies.take(cookieValueAsSent(helpers.cookiesAsSent, value), soap->host,
                             sRequestPath(soap), time(nullptr));
        return SOAP_OK;
    }
    if (key && value && sRuntimeReadsAs(key, "Content-Type"))
        helpers.contentType = value;
    if (key && value && sRuntimeReadsAs(key, "Content-Length")) {
        const std::string_view length = trimmed(value);
        // Two lengths that differ leave the answer's end to whoever reads it.
        if (!sIsDecimal(value) || (!helpers.length.empty() && helpers.length != length)) {
            helpers.badLength = true;
            return SOAP_OK;
        }
        helpers.length = length;
    }
    if (key && sRuntimeReadsAs(key, "Transfer-Encoding"))
        helpers.coded = true;
    return helpers.parseHeader(soap, key, value);
}

void sDelete(soap*, soap_plugin* plugin)
{
    delete static_cast<Helpers*>(plugin->data);
}

// The runtime calls these two as C callbacks, so they report an exhausted allocation by code.

int sCopy(soap*, soap_plugin* destination, soap_plugin* source)
{
    destination->data = new (std::nothrow) Helpers(*static_cast<Helpers*>(source->data));
    return destination->data ? SOAP_OK : SOAP_EOM;
}

int sInstall(soap* soap, soap_plugin* plugin, void*)
{
    auto* helpers = new (std::nothrow)
        Helpers{soap->fposthdr, soap->fparse, soap->fparsehdr, soap->fpreparerecv};
    if (!helpers)
        return SOAP_EOM;
    plugin->id = kPluginId;
    plugin->data = helpers;
    plugin->fcopy = sCopy;
    plugin->fdelete = sDelete;
    soap->fposthdr = sPostHeader;
    soap->fparse = sParse;
    soap->fparsehdr = sParseHeader;
    soap->fpreparerecv = sPrepareReceive;
    return SOAP_OK;
}

bool sIsHttpStatus(int error)
{
    return error >= kFirstHttpStatus && error <= kLastHttpStatus;
}

int sFaultError(soap* soap)
{
    const char* code = *soap_faultcode(soap);
    const struct {
        const char* code;
        int error;
    } kCodes[] = {
        {"SOAP-ENV:Client", SOAP_CLI_FAULT},
        {"SOAP-ENV:Sender", SOAP_CLI_FAULT},
        {"SOAP-ENV:Server", SOAP_SVR_FAULT},
        {"SOAP-ENV:Receiver", SOAP_SVR_FAULT},
        {"SOAP-ENV:MustUnderstand", SOAP_MUSTUNDERSTAND},
        {"SOAP-ENV:VersionMismatch", SOAP_VERSIONMISMATCH},
    };
    // The reader gave the code the prefix that the namespace table has for its namespace.
    for (const auto& row : kCodes)
        if (code && !std::strcmp(code, row.code))
            return row.error;
    return SOAP_FAULT;
}

/// The HTML page of an answer, as far as it comes but no further than its bound. The runtime's own
/// reader would reserve a page's whole length first, however large the length claims to be.
std::string sReadPage(soap* soap, const Helpers& helpers)
{
    const std::size_t most = helpers.length.empty() || soap->length > kMostPage
                                 ? kMostPage
                                 : static_cast<std::size_t>(soap->length);
    std::string page;
    while (page.size() < most) {
        const soap_wchar c = soap_getchar(soap);
        if (static_cast<int>(c) == EOF)
            break;
        page += static_cast<char>(c);
    }
    return page;
}

/// The fault of an answer that is no SOAP message: the runtime gives it no SOAP fault code, since
/// it read no envelope.
void sHttpFault(soap* soap, const char* detail)
{
    *soap_faultcode(soap) = "SOAP-ENV:Server";
    *soap_faultstring(soap) = "HTTP Error";
    *soap_faultdetail(soap) = detail;
}

} // namespace

int prepare(soap* soap)
{
    if (!soap_lookup_plugin(soap, kPluginId) && soap_register_plugin(soap, sInstall))
        return soap->error = SOAP_EOM;
    Helpers& helpers = sHelpers(soap);
    helpers.bounds.begin();
    helpers.cookiesPosted = false;
    if (!soap->namespaces)
        soap_set_namespaces(soap, namespaces);
    soap->maxlevel = kMostDepth;
    soap->encodingStyle = nullptr;
    soap->fault = nullptr;
    soap->header = nullptr;
    return SOAP_OK;
}

int beginAnswer(soap* soap)
{
    Helpers* helpers = sFindHelpers(soap);
    if (helpers) {
        helpers->contentType.clear();
        helpers->badLength = false;
        helpers->length.clear();
        helpers->coded = false;
        helpers->bounds.begin();
    }
    soap_begin_recv(soap);
    // The runtime may drop the refusal of the content that it reads with the header.
    if (helpers && helpers->bounds.verdict() != AnswerBounds::Verdict::Within)
        return soap->error = boundsError(soap, helpers->bounds.verdict());
    if (helpers && (helpers->badLength || (helpers->coded && !helpers->length.empty())))
        return soap->error = SOAP_LENGTH;
    if (helpers) {
        helpers->headerBytes = soap->count - (soap->buflen - soap->bufidx);
        helpers->compressed = soap->zlib_in != SOAP_ZLIB_NONE;
    }
    if (soap->error || !helpers || !ascii::istartsWith(helpers->contentType, "text/html"))
        return soap->error;
    const std::string page = sReadPage(soap, *helpers);
    sHttpFault(soap, soap_strdup(soap, page.c_str()));
    return soap->error = SOAP_HTTP_ERROR;
}

int refuseOverrun(soap* soap)
{
    // The count is of the bytes received, and the buffer then holds them as they are; for chunks
    // neither is so. The count of a compressed answer adds what was inflated, and its buffer holds
    // the received bytes again once the answer has ended, the gzip header (of any length, with
    // its fields) and trailer read.
    const Helpers* helpers = sFindHelpers(soap);
    if (!helpers || (soap->imode & SOAP_IO) == SOAP_IO_CHUNK || helpers->length.empty() ||
        (helpers->compressed && !soap->d_stream))
        return SOAP_OK;
    const uint64_t unread = soap->buflen - soap->bufidx;
    const uint64_t bodyRead = helpers->compressed ? soap->count - soap->d_stream->total_out -
                                                        unread - helpers->rawHeaderBytes
                                                  : soap->count - unread - helpers->headerBytes;
    // The rest of a body that ended short of its length would be taken for the next answer.
    if (bodyRead < soap->length)
        soap->keep_alive = 0;
    if (bodyRead <= soap->length)
        return SOAP_OK;
    return soap_set_receiver_error(soap, "The answer runs past its Content-Length", nullptr,
                                   SOAP_LENGTH);
}

int refuseBareXml(soap* soap)
{
    if (soap->version)
        return SOAP_OK;
    return soap_set_receiver_error(soap, "Not a SOAP envelope", nullptr, SOAP_VERSIONMISMATCH);
}

int endEnvelope(soap* soap)
{
    if (soap_element_end_out(soap, "SOAP-ENV:Envelope"))
        return soap->error;
    soap->part = SOAP_END_ENVELOPE;
    return SOAP_OK;
}

int finish(soap* soap)
{
    // An answer refused for its bounds ends in whatever the runtime made of the dropped rest.
    if (const Helpers* helpers = sFindHelpers(soap);
        helpers && helpers->bounds.verdict() != AnswerBounds::Verdict::Within)
        soap->error = boundsError(soap, helpers->bounds.verdict());
    const int error = soap->error;
    if (error == SOAP_OK)
        return soap_closesock(soap);
    if (error == SOAP_TAG_MISMATCH || error == SOAP_TYPE || error == SOAP_MUSTUNDERSTAND)
        soap_set_fault(soap);
    const Helpers* helpers = sFindHelpers(soap);
    if (sIsHttpStatus(error) && helpers)
        sHttpFault(soap, soap_strdup(soap, helpers->statusLine.c_str()));
    soap->keep_alive = 0;
    soap_closesock(soap);
    return soap->error = error;
}

int receiveFault(soap* soap)
{
    const bool inBody = soap->level == 2;
    if (!inBody || (soap->error != SOAP_TAG_MISMATCH && soap->error != SOAP_NO_TAG))
        return finish(soap);
    const bool emptyBody = soap->error == SOAP_NO_TAG;
    soap->error = SOAP_OK;
    if (emptyBody || soap_getfault(soap)) {
        soap->error = SOAP_TAG_MISMATCH;
        return finish(soap);
    }
    const int error = sFaultError(soap);
    if (soap_body_end_in(soap) || soap_envelope_end_in(soap) || soap_end_recv(soap))
        return finish(soap);
    soap->error = error;
    soap_closesock(soap);
    return soap->error = error;
}

} // namespace VYR::qel::protocol
