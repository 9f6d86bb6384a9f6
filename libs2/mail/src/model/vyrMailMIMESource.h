// The text that a build reads: the caller's bytes, and the buffer that the parse tree works in.

#pragma once

#include "model/vyrMailMIMEModel.h"

#include <vyr/mail/mime.h>

#include <memory>

namespace VYRMail {

/// The parse tree replaces the 8-bit bytes of header fields by '?' in its buffer. A build never
/// writes to the caller's bytes: when they hold such bytes, the tree works in a private copy, from
/// which header pieces are taken; body pieces always come from the caller's bytes.
class Source {
public:
    Source(VYRContext* context, const char* data, uint32_t length, bool copy);

    /// Over a buffer that a caller's parse tree already works in.
    enum InPlaceTag { InPlace };
    Source(VYRContext* context, char* data, uint32_t length, bool copy, InPlaceTag);

    VYRContext* context() const { return context_; }
    bool copy() const { return copy_; }
    /// The buffer for the parse tree.
    char* parsed() const { return parsed_; }
    uint32_t length() const { return length_; }

    /// A piece of header text at `at` in the parsed buffer, as the '?' left it.
    Piece header(const char* at, size_t length) const;
    /// A piece of body text at `at` in the parsed buffer, as the caller wrote it.
    Piece body(const char* at, size_t length) const;

private:
    VYRContext* context_;
    const char* original_;
    char* parsed_;
    uint32_t length_;
    bool copy_;
    std::unique_ptr<char[]> private_;
};

/// Owns a parse tree.
struct MIMEMessageDeleter {
    void operator()(VYRMIMEMessage* tree) const { VYRMIMEFreeMessage(tree); }
};
using MIMEMessageOwner = std::unique_ptr<VYRMIMEMessage, MIMEMessageDeleter>;

/// A parse tree over (data, length) of the source's parsed buffer.
MIMEMessageOwner parseTree(const Source& source, char* data, uint32_t length);

/// Converts the header fields of a parse-tree part, from `first` on, into records added to the
/// list (appended, or replacing those of the same name).
void convertHeaderFields(const Source& source, VYRMIMEPart* part, VYRMIMEHeaderField* first,
                         VYRMailHeaders* headers, bool append, bool notify);

/// Builds a message from a parse-tree part (NULL: an empty text/plain leaf).
MessageOwner buildMessage(const Source& source, VYRMIMEPart* top,
                          const VYRMailAnnotation* annotation, uint32_t budget);

/// Builds a message from text of the source's parsed buffer.
MessageOwner buildMessageFromText(const Source& source, char* data, uint32_t length,
                                  const VYRMailAnnotation* annotation, uint32_t budget);

/// Builds a detached part from a parse-tree part (NULL: an empty text/plain leaf).
PartOwner buildPart(const Source& source, VYRMIMEPart* from, const VYRMailAnnotation* annotation,
                    uint32_t budget);

/// The nesting budget of every public builder.
constexpr uint32_t kBuildBudget = 100;

} // namespace VYRMail
