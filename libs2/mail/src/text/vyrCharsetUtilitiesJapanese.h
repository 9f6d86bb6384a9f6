// The rules for Japanese mail that the system's converter does not have.

#pragma once

#include <string>
#include <string_view>

namespace VYRMail::japanese {

/// Whether a text in "iso-2022-jp" designates a set that only the ISO-2022-JP-2 decoder knows.
bool hasIso2022Jp2Designations(std::string_view text);

/// An ISO-2022-JP text whose JIS X 0208 designations are those of JIS X 0213 plane 1, so that the
/// JIS X 0213 decoder reads the standard text and the vendor characters of row 13 alike.
std::string asJisX0213(std::string_view text);

/// ISO-2022-JP-3 output in the designations of plain ISO-2022-JP. Fails with
/// kVYRError_CharsetConversionFailed when it holds a character that JIS X 0208 leaves empty, or a
/// set that ISO-2022-JP lacks.
std::string asJisX0208(std::string_view text);

/// Fails with kVYRError_CharsetConversionFailed unless a Shift_JISX0213 text holds only the
/// characters that Shift-JIS readers know, and read alike: not the bytes of the backslash and the
/// tilde, which some read as the yen sign and the overline.
void checkShiftJis(std::string_view text);

/// Fails with kVYRError_CharsetConversionFailed unless an ISO-2022-JP-2 text designates only the
/// sets of ISO-2022-JP-1 (ASCII, JIS X 0201 Roman, JIS X 0208 and JIS X 0212), which its readers
/// know.
void checkIso2022Jp1(std::string_view text);

} // namespace VYRMail::japanese
