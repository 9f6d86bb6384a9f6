// Media types by file-name extension, for naming and typing attachments.

#include "common/ascii.h"
#include "support/vyrMailFailure.h"

#include <vyr/mail/encodings.h>

#include <algorithm>
#include <iterator>
#include <string_view>

using namespace VYRMail;
using VYR::ascii::iequals;

namespace {

struct MediaType {
    const char* type;
    const char* subtype;
    const char* extension;
};

/// Searched in order; the first match wins.
constexpr MediaType kContentTypeToExtensionTable[] = {
    {"application", "andrew-inset", "ez"},
    {"application", "mac-binhex40", "hqx"},
    {"application", "mac-compactpro", "cpt"},
    {"application", "msword", "doc"},
    {"application", "oda", "oda"},
    {"application", "pdf", "pdf"},
    {"application", "postscript", "ps"},
    {"application", "smil", "smi"},
    {"application", "vnd.mif", "mif"},
    {"application", "vnd.ms-excel", "xls"},
    {"application", "vnd.ms-powerpoint", "ppt"},
    {"application", "vnd.wap.wbxml", "wbxml"},
    {"application", "vnd.wap.wmlc", "wmlc"},
    {"application", "vnd.wap.wmlscriptc", "wmlsc"},
    {"application", "x-bcpio", "bcpio"},
    {"application", "x-cdlink", "vcd"},
    {"application", "x-chess-pgn", "pgn"},
    {"application", "x-cpio", "cpio"},
    {"application", "x-csh", "csh"},
    {"application", "x-director", "dcr"},
    {"application", "x-dvi", "dvi"},
    {"application", "x-futuresplash", "spl"},
    {"application", "x-gtar", "gtar"},
    {"application", "x-hdf", "hdf"},
    {"application", "x-javascript", "js"},
    {"application", "x-java-jnlp-file", "jnlp"},
    {"application", "x-koan", "skp"},
    {"application", "x-latex", "latex"},
    {"application", "x-netcdf", "nc"},
    {"application", "x-sh", "sh"},
    {"application", "x-shar", "shar"},
    {"application", "x-shockwave-flash", "swf"},
    {"application", "x-stuffit", "sit"},
    {"application", "x-sv4cpio", "sv4cpio"},
    {"application", "x-sv4crc", "sv4crc"},
    {"application", "x-tar", "tar"},
    {"application", "x-tcl", "tcl"},
    {"application", "x-tex", "tex"},
    {"application", "x-texinfo", "texinfo"},
    {"application", "x-troff", "tr"},
    {"application", "x-troff-man", "man"},
    {"application", "x-troff-me", "me"},
    {"application", "x-troff-ms", "ms"},
    {"application", "x-ustar", "ustar"},
    {"application", "x-wais-source", "src"},
    {"application", "xhtml+xml", "xhtml"},
    {"application", "zip", "zip"},
    {"audio", "basic", "snd"},
    {"audio", "midi", "midi"},
    {"audio", "mpeg", "mp3"},
    {"audio", "x-aiff", "aif"},
    {"audio", "x-mpegurl", "m3u"},
    {"audio", "x-pn-realaudio", "ram"},
    {"audio", "x-pn-realaudio-plugin", "rpm"},
    {"audio", "x-realaudio", "ra"},
    {"audio", "x-wav", "wav"},
    {"chemical", "x-pdb", "pdb"},
    {"chemical", "x-xyz", "xyz"},
    {"image", "bmp", "bmp"},
    {"image", "gif", "gif"},
    {"image", "ief", "ief"},
    {"image", "jpeg", "jpg"},
    {"image", "pict", "pict"},
    {"image", "png", "png"},
    {"image", "tiff", "tiff"},
    {"image", "vnd.djvu", "djvu"},
    {"image", "vnd.wap.wbmp", "wbmp"},
    {"image", "x-cmu-raster", "ras"},
    {"image", "x-macpaint", "pntg"},
    {"image", "x-portable-anymap", "pnm"},
    {"image", "x-portable-bitmap", "pbm"},
    {"image", "x-portable-graymap", "pgm"},
    {"image", "x-portable-pixmap", "ppm"},
    {"image", "x-quicktime", "qtif"},
    {"image", "x-rgb", "rgb"},
    {"image", "x-xbitmap", "xbm"},
    {"image", "x-xpixmap", "xpm"},
    {"image", "x-xwindowdump", "xwd"},
    {"model", "iges", "iges"},
    {"model", "mesh", "mesh"},
    {"model", "vrml", "vrml"},
    {"text", "calendar", "ics"},
    {"text", "css", "css"},
    {"text", "html", "html"},
    {"text", "plain", "txt"},
    {"text", "richtext", "rtx"},
    {"text", "rtf", "rtf"},
    {"text", "sgml", "sgml"},
    {"text", "tab-separated-values", "tsv"},
    {"text", "vnd.wap.wml", "wml"},
    {"text", "vnd.wap.wmlscript", "wmls"},
    {"text", "x-setext", "etx"},
    {"text", "xml", "xml"},
    {"video", "mp4", "mp4"},
    {"video", "mpeg", "mpg"},
    {"video", "quicktime", "mov"},
    {"video", "vnd.mpegurl", "mxu"},
    {"video", "x-dv", "dv"},
    {"video", "x-msvideo", "avi"},
    {"video", "x-sgi-movie", "movie"},
    {"x-conference", "x-cooltalk", "ice"},
};

static_assert(std::size(kContentTypeToExtensionTable) == 101);

const MediaType* sFirst(auto&& matches)
{
    const auto found = std::ranges::find_if(kContentTypeToExtensionTable, matches);
    return found == std::end(kContentTypeToExtensionTable) ? nullptr : found;
}

} // namespace

int32_t VYRMailContentTypeForExtension(const char* ext, const char** type, const char** subtype)
{
    return guarded([&] {
        require(ext && type && subtype);
        std::string_view extension(ext);
        if (extension.starts_with('.'))
            extension.remove_prefix(1);
        const MediaType* row =
            sFirst([&](const MediaType& known) { return iequals(extension, known.extension); });
        *type = row ? row->type : nullptr;
        *subtype = row ? row->subtype : nullptr;
        return row ? kVYRError_NoErr : failed(kVYRError_ItemNotFound, "no media type");
    });
}

const char* VYRMailExtensionForContentType(const char* type, const char* subtype)
{
    if (!type || !subtype)
        return nullptr;
    const MediaType* row = sFirst([&](const MediaType& known) {
        return iequals(type, known.type) && iequals(subtype, known.subtype);
    });
    return row ? row->extension : nullptr;
}
