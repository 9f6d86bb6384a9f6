// Parameters of the parse tree decoded to UTF-8, and the effective disposition and file name.

#include "mime/vyrMIMELibTree.h"

#include "common/owned.h"

#include <vyr/mail/message.h>

using namespace VYRMail;

namespace {

// Decodes parameters of the Content-Type and Content-Disposition fields to UTF-8 and works out one
// disposition and file name for a part. The exported functions choose a parameter list by passing
// a ParametersOf function, and sDecoded fetches the list and decodes from it. Decoded text is held
// in a Text until it is released to the caller, who then owns it.
constexpr const char* kDefaultDisposition = "inline";

using Text = VYR::Malloced<char>;

using ParametersOf = int32_t (*)(VYRMIMEPart*, VYRMIMEHeaderFieldParameter**);

/// The decoded value of a parameter of the list that `parametersOf` gives; NULL when absent.
Text sDecoded(VYRMIMEPart& part, ParametersOf parametersOf, const char* name)
{
    VYRMIMEHeaderFieldParameter* first = nullptr;
    check(parametersOf(&part, &first), "parameters");
    if (!first)
        return nullptr; // a field without parameters lacks this one too
    Text value;
    check(VYRMailDecodeHeaderParameter(nullptr, first, name, VYR::out(value), nullptr),
          "decode parameter");
    return value;
}

/// As sDecoded, but a failure is no file name.
Text sFileName(VYRMIMEPart& part, ParametersOf parametersOf, const char* name)
{
    try {
        // Failures of this kind count as "no name", so that a malformed parameter still lets the
        // caller try another source.
        return sDecoded(part, parametersOf, name);
    } catch (const VYRException&) {
        return nullptr;
    }
}

int32_t sDecodeParameter(VYRMIMEPart* part, ParametersOf parametersOf, const char* name,
                         char** value)
{
    return guarded([&] {
        clearOut(value);
        require(part && name, "null part or name");
        Text decoded = sDecoded(*part, parametersOf, name);
        // Absence gets its own error code, so success always means that the parameter was found.
        if (!decoded)
            return failed(kVYRError_MIMEParameterNotFound, "no such parameter");
        // If the caller passes no output, the decoded text is freed with `decoded`, and the call
        // just tells whether the parameter exists.
        if (value)
            *value = decoded.release();
        return int32_t{kVYRError_NoErr};
    });
}

} // namespace

extern "C" {

int32_t VYRMIMEDecodeMIMEHeaderFieldParameter(VYRMIMEHeaderFieldParameter* first, const char* name,
                                              char** value, char** language)
{
    return guarded(
        [&] { return VYRMailDecodeHeaderParameter(nullptr, first, name, value, language); });
}

int32_t VYRMIMEPartDecodeContentTypeParameterValue(VYRMIMEPart* part, const char* name,
                                                   char** value)
{
    return sDecodeParameter(part, VYRMIMEPartPeekContentTypeParameters, name, value);
}

int32_t VYRMIMEPartDecodeContentDispositionParameterValue(VYRMIMEPart* part, const char* name,
                                                          char** value)
{
    return sDecodeParameter(part, VYRMIMEPartPeekContentDispositionParameters, name, value);
}

int32_t VYRMIMEPartGetDispositionAndFilename(VYRMIMEPart* part, const char** disposition,
                                             char** filename)
{
    clearOut(disposition, filename);
    // Declared outside the guarded block, so that a name already found is still handed out when
    // the block ends with an error.
    Text name;
    const int32_t result = guarded([&] {
        require(part, "null part");
        const char* found = nullptr;
        const int32_t code = VYRMIMEPartPeekContentDispositionField(part, nullptr, &found);
        // A missing field counts as "inline" and is no error.
        if (code == kVYRError_MatchNotFound) {
            found = kDefaultDisposition;
        } else if (code == kVYRError_NoErr) {
            name = sFileName(*part, VYRMIMEPartPeekContentDispositionParameters, "filename");
        }
        // The "name" of Content-Type is the second choice. A part without Content-Disposition but
        // with name=a.txt gives "inline" and "a.txt".
        if (filename && !name)
            name = sFileName(*part, VYRMIMEPartPeekContentTypeParameters, "name");
        // Other errors are returned only after the search for a name, so the caller can get a file
        // name together with an error code.
        if (code != kVYRError_NoErr && code != kVYRError_MatchNotFound)
            return code;
        give(disposition, found);
        return int32_t{kVYRError_NoErr};
    });
    if (filename)
        *filename = name.release();
    return result;
}

} // extern "C"
