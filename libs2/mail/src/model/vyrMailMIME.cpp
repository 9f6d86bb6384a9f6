// The message model's records: raw pieces, ownership and freeing, and the accessors.

#include "model/vyrMailMIMEModel.h"
#include "support/vyrMailFailure.h"

#include <vyr/sdk/memory.h>

#include <cstdlib>
#include <cstring>

namespace VYRMail {

// Implements who owns the bytes of a message and how its tree of parts is linked, freed and read.
// A `Piece` is a span with an ownership tag that decides how its destructor releases it; a
// `RawText` holds one such piece directly and switches to a heap list, whose pointer it keeps
// inside that same piece, once a second one cannot be joined. Messages own their top part and
// parts own their children, so deleting a message takes the tree with it. The C accessors lend
// pointers into these records and answer a null argument with null or zero.
Piece Piece::borrowed(std::string_view bytes)
{
    Piece piece;
    piece.data_ = bytes.data();
    piece.length_ = length32(bytes.size());
    return piece;
}

Piece Piece::copied(std::string_view bytes)
{
    const uint32_t length = length32(bytes.size());
    // The sum is made in 64 bits: a length of 4294967295 asks for 4294967296 bytes, where 32-bit
    // arithmetic would wrap to 0. The extra byte holds the terminator, so even an empty copy has
    // storage.
    auto* data = static_cast<char*>(std::malloc(length + uint64_t{1}));
    if (!data)
        fail(kVYRError_OutOfMemory, "piece not copied");
    // An empty view may have a null data pointer, which must not be passed to memcpy.
    if (length)
        std::memcpy(data, bytes.data(), length);
    data[length] = '\0';
    return adopted(data, length, Ownership::Malloc);
}

Piece Piece::copiedOrBorrowed(std::string_view bytes, bool copy)
{
    return copy ? copied(bytes) : borrowed(bytes);
}

// Takes over the storage, so the tag has to match its allocator: Malloc is released with free,
// SDKData with VYRFreeData, and Borrowed is not released at all.
Piece Piece::adopted(const char* data, uint32_t length, Ownership ownership)
{
    Piece piece;
    piece.data_ = data;
    piece.length_ = length;
    piece.ownership_ = ownership;
    return piece;
}

// Leaves the source empty and Borrowed, so its destructor releases nothing and the bytes keep a
// single owner.
Piece::Piece(Piece&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), length_(std::exchange(other.length_, 0)),
      ownership_(std::exchange(other.ownership_, Ownership::Borrowed))
{}

Piece& Piece::operator=(Piece&& other) noexcept
{
    if (this != &other) {
        // Carries the previous storage out of this object and releases it at the end of the block,
        // after the new values are in place.
        Piece old(std::move(*this));
        data_ = std::exchange(other.data_, nullptr);
        length_ = std::exchange(other.length_, 0);
        ownership_ = std::exchange(other.ownership_, Ownership::Borrowed);
    }
    return *this;
}

// Borrowed bytes are left alone, and so is the list tag of `RawText`: a piece that carries a list
// pointer does not free it, which is why `RawText::clear` has to.
Piece::~Piece()
{
    auto* data = const_cast<char*>(data_);
    if (ownership_ == Ownership::Malloc)
        std::free(data);
    else if (ownership_ == Ownership::SDKData && data)
        VYRFreeData(data);
}

RawText& RawText::operator=(RawText&& other) noexcept
{
    if (this != &other) {
        // Has to come first: assigning over a piece that carries a list pointer would drop the
        // pointer without deleting the list. The move then hands over either form, since the tag
        // travels with the pointer.
        clear();
        one_ = std::move(other.one_);
    }
    return *this;
}

void RawText::clear()
{
    if (List* many = list()) {
        // Turns the piece back into a plain empty one before the list goes, so it never holds a
        // pointer to a deleted list.
        one_.data_ = nullptr;
        one_.length_ = 0;
        one_.ownership_ = Ownership::Borrowed;
        delete many;
    }
    // Releases the storage of a single owned piece; after the list branch it has nothing left to
    // release.
    one_ = Piece();
}

void RawText::append(Piece piece)
{
    // Empty pieces are dropped, so they neither force a list nor separate two pieces that could be
    // joined.
    if (piece.empty())
        return;
    List* many = list();
    Piece* last = many ? &many->back() : one_.empty() ? nullptr : &one_;
    // A borrowed piece that continues the one before joins it, so a text read by reference
    // stays one piece.
    if (last && piece.ownership() == Ownership::Borrowed &&
        last->ownership() == Ownership::Borrowed) {
        const auto before = last->view();
        // Joins only if the new bytes begin exactly where the last ones end: bytes 0 to 10
        // followed by 10 to 25 of one buffer become a single piece of 25. Owned pieces are
        // excluded because each has its own allocation to release.
        if (before.data() + before.size() == piece.view().data()) {
            *last = Piece::borrowed({before.data(), before.size() + piece.view().size()});
            return;
        }
    }
    if (!last) {
        one_ = std::move(piece);
        return;
    }
    // The second piece that cannot be joined changes the form: both move into a new list. `one_`
    // is empty after its move, so its fields can be overwritten with the list pointer without
    // losing storage.
    if (!many) {
        auto made = std::make_unique<List>();
        made->push_back(std::move(one_));
        made->push_back(std::move(piece));
        one_.data_ = reinterpret_cast<const char*>(made.release());
        one_.length_ = 0;
        // Marks `data_` as a list pointer rather than text; from here on `list()` finds the list
        // and the length of 0 carries no meaning.
        one_.ownership_ = kList;
        return;
    }
    many->push_back(std::move(piece));
}

bool RawText::empty() const
{
    return size() == 0;
}

// Adds up the pieces on each call, in 64 bits because several 32-bit lengths can exceed 32 bits
// together.
uint64_t RawText::size() const
{
    uint64_t total = 0;
    for (const auto& piece : pieces())
        total += piece.view().size();
    return total;
}

std::string RawText::joined() const
{
    std::string text;
    // Reserving the total first avoids reallocating as the pieces are appended.
    text.reserve(size());
    for (const auto& piece : pieces())
        text += piece.view();
    return text;
}

void PartDeleter::operator()(VYRMailPart* part) const
{
    VYRMailFreePart(part);
}

void MessageDeleter::operator()(VYRMailMessage* message) const
{
    VYRMailDeleteMessage(message);
}

} // namespace VYRMail

// The members are destroyed after this body has run, so emptying the children and then the
// sections here puts both ahead of the part's strings, whatever the order of declaration.
VYRMailPart::~VYRMailPart()
{
    // Children first, from the last, while this part's texts still exist.
    while (!children.empty())
        children.pop_back();
    while (!sections.empty())
        sections.pop_back();
}

using namespace VYRMail;

void VYRMailDeleteMessage(VYRMailMessage* message)
{
    delete message;
}

// Detaches nothing: a part that a message or a parent still owns must not be passed here, or it
// would be freed a second time with its owner.
void VYRMailFreePart(VYRMailPart* part)
{
    delete part;
}

VYRMailHeaders* VYRMailPeekMessageHeaders(const VYRMailMessage* message)
{
    return message ? message->headers.get() : nullptr;
}

VYRMailPart* VYRMailPeekMessageTopPart(const VYRMailMessage* message)
{
    return message ? message->topPart.get() : nullptr;
}

// With a null message nothing is taken over and the part stays with the caller. Otherwise the
// message owns the part from here on; a null part just empties the slot.
void VYRMailSetMessageTopPart(VYRMailMessage* message, VYRMailPart* part)
{
    if (!message)
        return;
    VYRMailSetPartMessage(part, message);
    // The previous top part is the caller's to free or keep.
    (void)message->topPart.release();
    // Because the slot was released first, this deletes nothing, and setting the part that is
    // already on top leaves it intact with one owner.
    message->topPart.reset(part);
}

// Updates the back pointer in the part and, recursively, in its multipart children. Ownership and
// parent links stay as they are, and the parts of an embedded message keep pointing to that
// message.
void VYRMailSetPartMessage(VYRMailPart* part, VYRMailMessage* message)
{
    if (!part)
        return;
    part->message = message;
    for (const auto& child : part->children)
        VYRMailSetPartMessage(child->child.get(), message);
}

VYRMailMessage* VYRMailPeekPartMessage(const VYRMailPart* part)
{
    return part ? part->message : nullptr;
}

VYRMailPart* VYRMailPeekPartParent(const VYRMailPart* part)
{
    return part ? part->parent : nullptr;
}

const char* VYRMailPeekPartType(const VYRMailPart* part)
{
    return part ? part->type.c_str() : nullptr;
}

const char* VYRMailPeekPartSubtype(const VYRMailPart* part)
{
    return part ? part->subtype.c_str() : nullptr;
}

const char* VYRMailPeekPartTransferEncoding(const VYRMailPart* part)
{
    return part ? part->transferEncoding.c_str() : nullptr;
}

unsigned char VYRMailGetPartIsAttachmentFlag(const VYRMailPart* part)
{
    return part && part->attachment;
}

// Null stands for a part without a file name as well as for a null part.
const char* VYRMailPeekPartFilenameUTF8(const VYRMailPart* part)
{
    return part && part->fileName ? part->fileName->c_str() : nullptr;
}

VYRMailHeaders* VYRMailPeekPartHeaders(const VYRMailPart* part)
{
    return part ? part->headers.get() : nullptr;
}

VYRMailPartKind VYRMailGetPartKind(const VYRMailPart* part)
{
    return part ? part->kind : 0;
}

// Lends the embedded message, which the part continues to own; parts of another kind give null.
VYRMailMessage* VYRMailPeekEmbeddedMessagePartMessage(const VYRMailPart* part)
{
    return part && part->kind == kVYRMailPartKind_RFC822Message ? part->embedded.get() : nullptr;
}

uint32_t VYRMailGetPartMultipartCount(const VYRMailPart* part)
{
    return part && part->kind == kVYRMailPartKind_Multipart
               ? static_cast<uint32_t>(part->children.size())
               : 0;
}

// One comparison covers a null part, a part that is not a multipart and an index past the end,
// since the count is 0 in the first two cases. With two children, index 2 fails 2 < 2 and gives
// null.
VYRMailPart* VYRMailPeekPartMultipartSubPart(const VYRMailPart* part, uint32_t index)
{
    return index < VYRMailGetPartMultipartCount(part) ? part->children[index]->child.get()
                                                      : nullptr;
}

// Null for a part that is not text; for a text part the charset is whatever `VYRMailIsPartText`
// reports.
const char* VYRMailPeekPartCharset(const VYRMailPart* part)
{
    const char* charset = nullptr;
    return part && VYRMailIsPartText(part, nullptr, &charset) ? charset : nullptr;
}

VYRMailAnnoList* VYRMailPeekEmbeddedMessageAnnoList(const VYRMailPart* part)
{
    return part && part->kind == kVYRMailPartKind_RFC822Message ? part->embeddedAnnotations.get()
                                                                : nullptr;
}

VYRMailAnnoList* VYRMailPeekMultipartAnnoList(const VYRMailPart* part)
{
    return part && part->kind == kVYRMailPartKind_Multipart ? part->multipartAnnotations.get()
                                                            : nullptr;
}

unsigned char VYRMailIsPartDoomed(const VYRMailPart* part)
{
    return part && part->doomed;
}

// Only sets or clears the mark; the part stays in the tree and its pointers remain valid.
int32_t VYRMailDoomPart(VYRMailPart* part, unsigned char flag)
{
    if (!part)
        return kVYRError_BadParams;
    part->doomed = flag != 0;
    return kVYRError_NoErr;
}

const char* VYRMailPeekHeaderName(const VYRMailHeader* header)
{
    return header ? header->name.c_str() : nullptr;
}

const char* VYRMailPeekHeaderValue_VYRMailHeaderRef(const VYRMailHeader* header)
{
    return header ? header->value.c_str() : nullptr;
}

const char* VYRMailPeekPartHeaderValue(const VYRMailHeader* header)
{
    return VYRMailPeekHeaderValue_VYRMailHeaderRef(header);
}

const char* VYRMailPeekPartHeaderParameterValue(const VYRMailHeaderParameter* parameter)
{
    return parameter ? parameter->value.c_str() : nullptr;
}
