// Imitations of the engine's notices in received text, found as a reader sees the text.

#pragma once

#include <string>

namespace VYRMail {

/// Rewrites every star, blank, "VYR" that a reader sees in UTF-8 text as ">", the same blank,
/// "Old"; whether any was. A blank is anything drawn as blank or as nothing, and such characters
/// other than ASCII white space may stand between the letters too, except, when `controlsShift`
/// says that the bytes are of a charset that the escape and shift controls shift, those controls.
/// The text is read once, whatever it holds.
bool defangNotices(std::string& text, bool controlsShift = false);

} // namespace VYRMail
