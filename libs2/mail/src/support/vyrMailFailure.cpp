// The journal entry that every failure site writes.

#include "support/vyrMailFailure.h"

#include <cstdio>
#include <string_view>
#include <utility>

namespace VYRMail {

namespace {

// Records a failure in the journal and, for fail(), then throws the exception for its code. The
// name shown is that of the failing function or, inside a lambda, the boundary function that
// BoundaryName stored for this thread.
constexpr size_t kLabelCapacity = 256;

thread_local const char* gBoundaryFunction = nullptr;

const char* sFunctionName(const Site& site)
{
    const bool isLambda = std::string_view(site.function).starts_with("operator()");
    // In a lambda the compiler's function name is only "operator()", which would tell a reader
    // nothing.
    return isLambda && gBoundaryFunction ? gBoundaryFunction : site.function;
}

} // namespace

const char* BoundaryName::exchange(const char* function)
{
    return std::exchange(gBoundaryFunction, function);
}

int32_t failed(int32_t code, const char* reason, Site site) noexcept
{
    if (!isJournaling())
        return code;

    // On the stack, since the failure may be that memory ran out.
    char label[kLabelCapacity];
    // A longer label is cut to 255 characters and still terminated.
    std::snprintf(label, sizeof label, "%s %s", sFunctionName(site), reason);
    JournalNode::add("here")
        .set(kVYRDBG_Integer, "line", site.line, kVYRDBG_Text, "file", site.file, kVYRDBG_Text,
             "label", label)
        .integer("vyr-err", code);
    return code;
}

void fail(int32_t code, const char* reason, Site site)
{
    failed(code, reason, site);
    VYRException::Throw(sFunctionName(site), site.line, code,
                        VYRException::GetStringForError(code));
}

} // namespace VYRMail
