// The walk of an HTML document as text runs and tags, and the search for its body.

#include <vyr/mail/html.h>

#include "common/ascii.h"
#include "support/vyrMailFailure.h"

#include <string_view>

using namespace VYRMail;
namespace ascii = VYR::ascii;

namespace {

// Walks an HTML document byte by byte through a small state machine and reports text runs and tags
// to host callbacks, and separately cuts out the body. The walk's position, head flag and stop
// flag live in a context that the callbacks receive, so a callback can end the walk or move it.
// Text inside the head is never reported, while its tags are. The body search does not use the
// walk: it looks for the tags directly in the bytes.
constexpr std::string_view kBodyStart = "<body";
constexpr std::string_view kBodyEnd = "</body";
constexpr std::string_view kCommentStart = "!--";
constexpr std::string_view kCommentEnd = "-->";
constexpr std::string_view kHead = "head";

enum class State { Outside, Tag, Comment };

class Walk {
public:
    Walk(VYRMailHTMLParserProcContext& context, VYRMailHTMLTextProc textProc,
         VYRMailHTMLTagProc tagProc)
        : c_(context), textProc_(textProc), tagProc_(tagProc)
    {}

    // Ends at the end of the document, on a non-zero callback result, or when a callback sets
    // `stop`. A stop alone leaves the result at 0, so callers see an early end as success.
    int32_t run()
    {
        // The position is advanced here alone, after the state has handled its byte. A callback
        // therefore runs while the position is on the '<' or '>' that triggered it, or on the last
        // byte of the text.
        for (c_.position = 0; c_.position < c_.length && result_ == 0 && !c_.stop; ++c_.position) {
            switch (state_) {
            case State::Outside:
                outside();
                break;
            case State::Tag:
                inTag();
                break;
            case State::Comment:
                inComment();
                break;
            }
        }
        return result_;
    }

private:
    std::string_view document() const { return {c_.html, c_.length}; }
    char byte() const { return c_.html[c_.position]; }

    /// Whether the bytes after the position begin with `text`; a callback may have moved it.
    bool followedBy(std::string_view text) const
    {
        return c_.position < c_.length && document().substr(c_.position + 1).starts_with(text);
    }

    // Counts text bytes and hands the run over at the next '<' or at the end of the document. Head
    // text is not counted, so its run stays at 0 and nothing is reported.
    void outside()
    {
        const bool last = c_.position + 1 == c_.length;
        // The last byte belongs to the run that it ends.
        if (byte() != '<' && !c_.inHead)
            ++run_;
        if (byte() != '<' && !last)
            return;

        if (run_ > 0 && textProc_) {
            // `end` is one past the run: in "Hi<b>" the '<' at 2 gives end 2, and in a bare "Hi"
            // the last byte at 1 gives 1 + 1 = 2. Both runs start at 2 - 2 = 0. This needs the
            // counted bytes to be adjacent, which is why the counter is cleared at each tag.
            const uint32_t end = byte() == '<' ? c_.position : c_.position + 1;
            result_ = callHost(textProc_, &c_, c_.html + end - run_, run_);
            if (c_.stop)
                return;
        }
        // The position stays on '<', so the next state sees the first byte after it. Without this
        // look ahead, a '>' inside a comment would end it as if it were a tag.
        state_ = followedBy(kCommentStart) ? State::Comment : State::Tag;
        tagLength_ = 0;
        run_ = 0;
    }

    void inTag()
    {
        // A '>' between double quotes belongs to an attribute value and is counted as part of the
        // tag.
        if (byte() == '>' && !inQuotes_) {
            endTag();
            state_ = State::Outside;
            run_ = 0;
            return;
        }
        ++tagLength_;
        if (byte() == '"')
            inQuotes_ = !inQuotes_;
    }

    // Splits the finished tag into an optional slash and a name. The callback gets the whole text
    // between the brackets, slash and spaces included, and the name as a view into it: "</ Head >"
    // gives the tag "/ Head ", the name "Head" and a set end flag.
    void endTag()
    {
        const std::string_view tag(c_.html + c_.position - tagLength_, tagLength_);
        std::string_view rest = ascii::trimmedLeft(tag);
        const bool isEnd = rest.starts_with('/');
        if (isEnd)
            rest = ascii::trimmedLeft(rest.substr(1));
        // "<>" and "</>" are not reported. A tag such as "<?xml?>" is, with an empty name.
        if (rest.empty())
            return;

        const auto name = rest.substr(0, sNameLength(rest));
        // The flag changes before the callback runs, so the callback already sees the new state.
        if (ascii::iequals(name, kHead))
            c_.inHead = !isEnd;
        if (tagProc_)
            result_ = callHost(tagProc_, &c_, tag.data(), tagLength_, name.data(),
                               static_cast<uint32_t>(name.size()), isEnd);
    }

    void inComment()
    {
        // Compares the bytes that end at the position. The first test keeps the subtraction from
        // wrapping near the start of the document. The dashes of the opening may also serve the
        // closing, so "<!-->" is a complete comment.
        if (c_.position >= kCommentEnd.size() - 1 &&
            document().substr(c_.position + 1 - kCommentEnd.size()).starts_with(kCommentEnd))
            state_ = State::Outside;
    }

    // The '!' is taken as a name byte so that "!DOCTYPE html" yields "!DOCTYPE". A slash ends the
    // name, so "br/" yields "br".
    static size_t sNameLength(std::string_view text)
    {
        size_t length = 0;
        while (length < text.size() && (ascii::isAlnum(text[length]) || text[length] == '!'))
            ++length;
        return length;
    }

    VYRMailHTMLParserProcContext& c_;
    VYRMailHTMLTextProc textProc_;
    VYRMailHTMLTagProc tagProc_;
    State state_ = State::Outside;
    uint32_t run_ = 0;
    uint32_t tagLength_ = 0;
    // Not reset between tags: a stray quote runs on to the next one.
    bool inQuotes_ = false;
    int32_t result_ = 0;
};

/// The last occurrence of `needle` at or after `from`, ignoring case.
size_t sFindLast(std::string_view text, std::string_view needle, size_t from)
{
    size_t found = std::string_view::npos;
    // Restarting one byte after each hit visits all of them, and the last one stored wins. With no
    // hit the result stays npos.
    for (size_t at = ascii::ifind(text, needle, from); at != std::string_view::npos;
         at = ascii::ifind(text, needle, at + 1))
        found = at;
    return found;
}

std::string_view sBody(std::string_view html)
{
    size_t start = ascii::ifind(html, kBodyStart);
    if (start != std::string_view::npos)
        start = html.find('>', start);
    // Without a body tag, or when its '>' is missing, the body starts at the beginning of the
    // document.
    start = start == std::string_view::npos ? 0 : start + 1;
    // Searching from `start` on keeps `end - start` from wrapping. In "<body>Hi</body>" the start
    // is 6 and the end 8, which leaves "Hi"; without an end tag the rest of the document is the
    // body.
    const size_t end = sFindLast(html, kBodyEnd, start);
    return html.substr(start, end == std::string_view::npos ? html.size() - start : end - start);
}

} // namespace

// A null document is accepted when its length is 0. Either callback may be null, and its events
// are then skipped.
int32_t VYRMailParseHTML(const char* html, uint32_t len, VYRMailHTMLTextProc textProc,
                         VYRMailHTMLTagProc tagProc, void* userData)
{
    return guarded([&] {
        require(html || len == 0, "null document");
        VYRMailHTMLParserProcContext context{.html = html,
                                             .length = len,
                                             .position = 0,
                                             .inHead = 0,
                                             .userData = userData,
                                             .stop = 0};
        return Walk(context, textProc, tagProc).run();
    });
}

// The result has two meanings: with `bodyLen` it is the length of the body, without it the address
// just past the body. `*start` points into the caller's document, so it lives only as long as that
// does. A null document gives 0 and leaves the results unwritten.
uintptr_t VYRMailFindHTMLBody(const char* html, uint32_t len, const char** start, uint32_t* bodyLen)
{
    if (!html)
        return 0;
    const std::string_view body = sBody({html, len});
    if (start)
        *start = body.data();
    if (!bodyLen)
        return reinterpret_cast<uintptr_t>(body.data() + body.size());
    *bodyLen = static_cast<uint32_t>(body.size());
    return body.size();
}
