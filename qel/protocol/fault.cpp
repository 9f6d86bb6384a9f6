// The SOAP header and fault as the runtime reaches them: their creation, their readers and
// writers, and the accessors of the fault's code, subcode, string and detail.

#include "qel/protocol/envelope.h"
#include "qel/protocol/exports.h"
#include "qel/protocol/serializers.h"

#include <cstring>
#include <string>
#include <vector>

using namespace VYR::qel::protocol;

namespace {

/// Element text in the context's memory, a QName with its prefix as the namespace table names it.
char* sText(soap* soap, bool qualifiedName)
{
    if (soap_element_begin_in(soap, nullptr, 0, nullptr))
        return nullptr;
    const char* text = elementText(soap);
    char* value = nullptr;
    if (!text)
        return nullptr;
    if (qualifiedName)
        soap_s2QName(soap, text, &value, -1, -1, nullptr);
    else
        value = soap_strdup(soap, text);
    return soap->body && soap_element_end_in(soap, nullptr) ? nullptr : value;
}

/// The element that carries a typed detail's value; its xsi:type names the value's type.
constexpr const char* kTypedDetailTag = "fault";

/// What the runtime's reader gives for the '<' that opens an element.
constexpr soap_wchar kElementOpens = -2;

bool sBlank(soap_wchar c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/// Reads the detail's first element as a value of the schema when its name or its xsi:type names
/// a type of it, and skips what follows. False, with the error cleared, when it names none.
bool sTypedDetail(soap* soap, SOAP_ENV__Detail& detail)
{
    if (soap_peek_element(soap)) {
        soap->error = SOAP_OK;
        return false;
    }
    detail.value = soap_getelement(soap, nullptr, &detail.type);
    if (!detail.value) {
        detail.type = 0;
        return false;
    }
    while (!soap_peek_element(soap))
        if (!skip(soap))
            return true;
    endOfChildren(soap);
    return true;
}

/// The detail's content: a typed value, or else the content, markup and all, as text. Blanks
/// before a text stay part of it.
SOAP_ENV__Detail* sDetail(soap* soap)
{
    if (soap_element_begin_in(soap, nullptr, 0, nullptr))
        return nullptr;
    auto* detail = static_cast<SOAP_ENV__Detail*>(soap_malloc(soap, sizeof(SOAP_ENV__Detail)));
    if (!detail)
        return nullptr;
    *detail = {};
    if (!soap->body)
        return detail;
    std::string blanks;
    soap_wchar next = soap_get(soap);
    for (; sBlank(next); next = soap_get(soap))
        blanks += static_cast<char>(next);
    soap_unget(soap, next);
    if (next == kElementOpens && sTypedDetail(soap, *detail))
        return soap->error || soap_element_end_in(soap, nullptr) ? nullptr : detail;
    if (soap->error == SOAP_TAG_MISMATCH)
        soap->error = SOAP_OK;
    else if (soap->error)
        return nullptr;
    const char* text = soap_string_in(soap, 0, -1, -1, nullptr);
    if (!text)
        return nullptr;
    detail->content = soap_strdup(soap, (blanks + text).c_str());
    return !detail->content || soap_element_end_in(soap, nullptr) ? nullptr : detail;
}

template <class T>
T* sNew(soap* soap)
{
    auto* value = static_cast<T*>(soap_malloc(soap, sizeof(T)));
    return value ? new (value) T{} : nullptr;
}

/// Reads the children of one element by their local names; the others are skipped.
bool sChildren(soap* soap, auto&& take)
{
    for (;;) {
        if (soap_peek_element(soap))
            return endOfChildren(soap);
        bool ok = false;
        if (!take(localName(soap->tag), ok))
            ok = skip(soap);
        if (!ok)
            return false;
    }
}

/// Begins a code or subcode element and makes its record; null with the error set.
SOAP_ENV__Code* sBeginCode(soap* soap)
{
    if (soap_element_begin_in(soap, nullptr, 0, nullptr))
        return nullptr;
    auto* code = sNew<SOAP_ENV__Code>(soap);
    if (!code)
        soap->error = SOAP_EOM;
    return code;
}

/// Reads a code with its chain of subcodes in one loop, however deep the chain: each level is a
/// value and a subcode, and the others are skipped.
SOAP_ENV__Code* sCode(soap* soap)
{
    SOAP_ENV__Code* outermost = sBeginCode(soap);
    if (!outermost || !soap->body)
        return outermost;
    std::vector<SOAP_ENV__Code*> open{outermost}; // the codes whose children are being read
    while (!open.empty()) {
        SOAP_ENV__Code& code = *open.back();
        if (soap_peek_element(soap)) {
            if (!endOfChildren(soap) || soap_element_end_in(soap, nullptr))
                return nullptr;
            open.pop_back();
            continue;
        }
        const std::string_view name = localName(soap->tag);
        if (name == "Value") {
            if (!(code.value = sText(soap, true)))
                return nullptr;
        } else if (name == "Subcode") {
            if (!(code.subcode = sBeginCode(soap)))
                return nullptr;
            if (soap->body)
                open.push_back(code.subcode);
        } else if (!skip(soap)) {
            return nullptr;
        }
    }
    return outermost;
}

SOAP_ENV__Reason* sReason(soap* soap)
{
    if (soap_element_begin_in(soap, nullptr, 0, nullptr))
        return nullptr;
    auto* reason = sNew<SOAP_ENV__Reason>(soap);
    if (!reason || !soap->body)
        return reason;
    const bool read = sChildren(soap, [&](std::string_view name, bool& ok) {
        if (name != "Text" || reason->text)
            return false;
        ok = (reason->text = sText(soap, false)) != nullptr;
        return true;
    });
    return read && !soap_element_end_in(soap, nullptr) ? reason : nullptr;
}

/// Reads the fault in either version; every field takes its first occurrence.
bool sFaultChildren(soap* soap, SOAP_ENV__Fault& fault)
{
    return sChildren(soap, [&](std::string_view name, bool& ok) {
        const auto text = [&](char*& field, bool qualified) {
            ok = !field && (field = sText(soap, qualified)) != nullptr;
            return !field || ok;
        };
        if (name == "faultcode" && !fault.faultcode)
            return text(fault.faultcode, true);
        if (name == "faultstring" && !fault.faultstring)
            return text(fault.faultstring, false);
        if (name == "faultactor" && !fault.faultactor)
            return text(fault.faultactor, false);
        if (name == "Node" && !fault.node)
            return text(fault.node, false);
        if (name == "Role" && !fault.role)
            return text(fault.role, false);
        if (name == "detail" && !fault.detail)
            return ok = (fault.detail = sDetail(soap)) != nullptr, true;
        if (name == "Detail" && !fault.detail12)
            return ok = (fault.detail12 = sDetail(soap)) != nullptr, true;
        if (name == "Code" && !fault.code)
            return ok = (fault.code = sCode(soap)) != nullptr, true;
        if (name == "Reason" && !fault.reason)
            return ok = (fault.reason = sReason(soap)) != nullptr, true;
        return false;
    });
}

bool sIsVersion2(const soap* soap)
{
    return soap->version == 2;
}

} // namespace

// Only the protocol calls these two, so they stay inside the library; the runtime imports those
// below.
void soap_header(soap* soap)
{
    if (!soap->header)
        soap->header = sNew<SOAP_ENV__Header>(soap);
}

void soap_fault(soap* soap)
{
    if (!soap->fault && !(soap->fault = sNew<SOAP_ENV__Fault>(soap)))
        return;
    if (sIsVersion2(soap) && !soap->fault->code)
        soap->fault->code = sNew<SOAP_ENV__Code>(soap);
    if (sIsVersion2(soap) && !soap->fault->reason)
        soap->fault->reason = sNew<SOAP_ENV__Reason>(soap);
}

VYR_QEL_RUNTIME_IMPORT const char** soap_faultcode(soap* soap)
{
    soap_fault(soap);
    if (sIsVersion2(soap) && soap->fault->code)
        return const_cast<const char**>(&soap->fault->code->value);
    return const_cast<const char**>(&soap->fault->faultcode);
}

/// Under SOAP 1.1 there is no subcode, and the fault code stands in its place.
VYR_QEL_RUNTIME_IMPORT const char** soap_faultsubcode(soap* soap)
{
    soap_fault(soap);
    if (!sIsVersion2(soap) || !soap->fault->code)
        return soap_faultcode(soap);
    if (!soap->fault->code->subcode)
        soap->fault->code->subcode = sNew<SOAP_ENV__Code>(soap);
    return const_cast<const char**>(&soap->fault->code->subcode->value);
}

VYR_QEL_RUNTIME_IMPORT const char** soap_faultstring(soap* soap)
{
    soap_fault(soap);
    if (sIsVersion2(soap) && soap->fault->reason)
        return const_cast<const char**>(&soap->fault->reason->text);
    return const_cast<const char**>(&soap->fault->faultstring);
}

VYR_QEL_RUNTIME_IMPORT const char** soap_faultdetail(soap* soap)
{
    soap_fault(soap);
    SOAP_ENV__Detail*& detail = sIsVersion2(soap) ? soap->fault->detail12 : soap->fault->detail;
    if (!detail)
        detail = sNew<SOAP_ENV__Detail>(soap);
    return const_cast<const char**>(&detail->content);
}

VYR_QEL_RUNTIME_IMPORT const char* soap_fault_subcode(soap* soap)
{
    return *soap_faultsubcode(soap);
}

VYR_QEL_RUNTIME_IMPORT const char* soap_fault_string(soap* soap)
{
    return *soap_faultstring(soap);
}

VYR_QEL_RUNTIME_IMPORT const char* soap_fault_detail(soap* soap)
{
    return *soap_faultdetail(soap);
}

/// Marks what a typed detail reaches; a detail of text has nothing to mark.
VYR_QEL_RUNTIME_IMPORT void soap_serializefault(soap* soap)
{
    if (!soap->fault)
        return;
    for (const SOAP_ENV__Detail* detail : {soap->fault->detail, soap->fault->detail12})
        if (detail && detail->value)
            soap_markelement(soap, detail->value, detail->type);
}

VYR_QEL_RUNTIME_IMPORT void soap_serializeheader(soap*) {}

/// Reads the header: it has no entries of ours, so each is skipped, unless it must be understood.
VYR_QEL_RUNTIME_IMPORT int soap_getheader(soap* soap)
{
    soap->part = SOAP_IN_HEADER;
    if (!soap_element_begin_in(soap, "SOAP-ENV:Header", 0, nullptr)) {
        soap_header(soap);
        while (soap->body && !soap_peek_element(soap) && skip(soap)) {
        }
        if (endOfChildren(soap) || !soap->body)
            soap_element_end_in(soap, soap->body ? "SOAP-ENV:Header" : nullptr);
    }
    soap->part = SOAP_END_HEADER;
    return soap->error;
}

VYR_QEL_RUNTIME_IMPORT int soap_putheader(soap* soap)
{
    if (!soap->version || !soap->header)
        return SOAP_OK;
    soap->part = SOAP_IN_HEADER;
    if (soap_element_begin_out(soap, "SOAP-ENV:Header", -1, nullptr) ||
        soap_element_end_out(soap, "SOAP-ENV:Header"))
        return soap->error;
    soap->part = SOAP_END_HEADER;
    return SOAP_OK;
}

VYR_QEL_RUNTIME_IMPORT int soap_getfault(soap* soap)
{
    if (soap_element_begin_in(soap, "SOAP-ENV:Fault", 0, nullptr))
        return soap->error;
    auto* fault = sNew<SOAP_ENV__Fault>(soap);
    if (!fault)
        return soap->error = SOAP_EOM;
    if (soap->body &&
        (!sFaultChildren(soap, *fault) || soap_element_end_in(soap, "SOAP-ENV:Fault")))
        return soap->error;
    soap->fault = fault;
    return SOAP_OK;
}

/// Writes the fault in the context's version; its detail is sent as its typed value or as the
/// text it holds.
VYR_QEL_RUNTIME_IMPORT int soap_putfault(soap* soap)
{
    soap_fault(soap);
    const auto text = [soap](const char* tag, const char* value) {
        if (!value)
            return SOAP_OK;
        if (soap_element_begin_out(soap, tag, -1, nullptr) || sendText(soap, value))
            return soap->error;
        return soap_element_end_out(soap, tag);
    };
    const auto detailOf = [&](const char* tag, const SOAP_ENV__Detail* detail) {
        if (!detail || !detail->value)
            return text(tag, detail ? detail->content : nullptr);
        if (soap_element_begin_out(soap, tag, -1, nullptr) ||
            soap_putelement(soap, detail->value, kTypedDetailTag, -1, detail->type))
            return soap->error;
        return soap_element_end_out(soap, tag);
    };
    const SOAP_ENV__Fault& fault = *soap->fault;
    if (soap_element_begin_out(soap, "SOAP-ENV:Fault", -1, nullptr))
        return soap->error;
    if (sIsVersion2(soap)) {
        if (soap_element_begin_out(soap, "SOAP-ENV:Code", -1, nullptr) ||
            text("SOAP-ENV:Value", fault.code->value) ||
            soap_element_end_out(soap, "SOAP-ENV:Code") ||
            soap_element_begin_out(soap, "SOAP-ENV:Reason", -1, nullptr) ||
            text("SOAP-ENV:Text", fault.reason->text) ||
            soap_element_end_out(soap, "SOAP-ENV:Reason") ||
            detailOf("SOAP-ENV:Detail", fault.detail12))
            return soap->error;
    } else if (text("faultcode", fault.faultcode) || text("faultstring", fault.faultstring) ||
               text("faultactor", fault.faultactor) || detailOf("detail", fault.detail)) {
        return soap->error;
    }
    return soap_element_end_out(soap, "SOAP-ENV:Fault");
}
