"""Reads the JSON results of the benchmark programs and prints every measured ratio beside its
target, misses marked. A target that no result measures is listed as not measured."""

import json
import math
import sys

# (what is measured, how, arguments, the largest value that meets the target)
# Times are the CPU time of the benchmark's thread, which other load on the machine disturbs far
# less than the time on the clock; both sides of a ratio run on that one thread.
# "ratio" divides the time of one benchmark by another's, "clock" does the same with the times on
# the clock (for a side that runs in another process or waits on a server thread), "counter"
# reads a counter of one benchmark, and "doubling" gives the growth of the time when the size
# doubles, fitted over all sizes of one benchmark family (see sDoubling). A target without a limit
# is reported only.
TARGETS = [
    ("parse a small message: tree / GMime", "ratio", ("BM_ParseSmall_Tree", "BM_ParseSmall_GMime"), 0.5),
    ("parse a large message: tree / GMime", "ratio", ("BM_ParseLarge_Tree", "BM_ParseLarge_GMime"), 0.5),
    ("build a small model: model / GMime", "ratio", ("BM_BuildSmall_Model", "BM_BuildSmall_GMime"), 0.5),
    ("build a large model: model / GMime", "ratio", ("BM_BuildLarge_Model", "BM_BuildLarge_GMime"), 0.5),
    ("decode every leaf, small: model / GMime", "ratio", ("BM_DecodeSmall_Model", "BM_DecodeSmall_GMime"), 1.0),
    ("decode every leaf, large: model / GMime", "ratio", ("BM_DecodeLarge_Model", "BM_DecodeLarge_GMime"), 1.0),
    ("write back, small: model / GMime", "ratio", ("BM_WriteSmall_Model", "BM_WriteSmall_GMime"), 0.5),
    ("write back, large: model / GMime", "ratio", ("BM_WriteLarge_Model", "BM_WriteLarge_GMime"), 0.5),
    ("Base64 decoding: engine / GMime", "ratio", ("BM_Base64Decode", "BM_GMimeBase64Decode"), 1.0),
    ("quoted-printable decoding: engine / GMime", "ratio",
     ("BM_QuotedPrintableDecode", "BM_GMimeQuotedPrintableDecode"), 1.0),
    ("header text of unclosed words, per doubling", "doubling", ("BM_DecodeUnclosedWords",), 2.5),
    ("byte list of many pieces, per doubling", "doubling", ("BM_ByteListOfPieces",), 2.5),
    ("many header fields, per doubling", "doubling", ("BM_ManyHeaderFields",), 2.5),
    ("one address listed many times, per doubling", "doubling", ("BM_OneAddressManyTimes",), 2.5),
    ("a file name of many segments, per doubling", "doubling", ("BM_NameOfManySegments",), 2.5),
    ("armor beginnings without an end, per doubling", "doubling",
     ("BM_ArmorBeginningsWithoutEnd",), 2.5),
    ("the spoof scan over many paragraph tags, per doubling", "doubling",
     ("spoofScanOfParagraphTags",), 2.5),
    ("the spoof scan over many styled paragraphs, per doubling", "doubling",
     ("BM_SpoofScanOfStyles",), 2.5),
    ("notices of many separately signed parts, per doubling", "doubling",
     ("BM_NoticesOfSeparatelySignedParts",), 2.5),
    ("many detached-signature files, per doubling", "doubling", ("detachedSignatureFiles",), 2.5),
    ("signing skipped for many detached-signature files, per doubling", "doubling",
     ("signingSkipOfSignatureFiles",), 2.5),
    ("the header fields of a decrypted entity, per doubling", "doubling",
     ("BM_DecryptedHeaderFields",), 2.5),
    ("the header fields of a promoted message, per doubling", "doubling",
     ("BM_PromotedHeaderFields",), 2.5),
    ("armor lines without a tail in the crypto layer, per doubling", "doubling",
     ("BM_ArmorHeadersWithoutTail",), 2.5),
    ("clear-signed beginnings without a signature, per doubling", "doubling",
     ("BM_ClearSignedWithoutSignature",), 2.5),
    ("removing many children through an iterator, per doubling", "doubling",
     ("BM_RemoveManyChildren",), 2.5),
    ("deleting many doomed children, per doubling", "doubling", ("BM_DeleteManyDoomedChildren",), 2.5),
    ("dissolving many children into a multipart, per doubling", "doubling",
     ("BM_FlattenManyChildren",), 2.5),
    ("dissolving many children into a slot, per doubling", "doubling",
     ("BM_ReplaceWithManyChildren",), 2.5),
    ("compact notices of many sets that list long names, per doubling", "doubling",
     ("BM_CompactNoticesOfLongNames",), 2.5),
    ("compact notices of the most sets, output per byte of input", "counter",
     ("BM_CompactNoticesOfLongNames/1024", "output_per_input"), None),
    ("the summary of many signers over many parts, per doubling of the signers", "doubling",
     ("BM_SummaryOfManySigners",), 2.5),
    ("the summary of 512 signers over 8,192 parts, peak bytes per part", "counter",
     ("BM_SummaryOfManySignersPeakMemory/512/iterations:1", "peak_per_part"), 2000.0),
    ("a long file name set in segments, per doubling", "doubling", ("BM_SetLongFileName",), 2.5),
    ("the model of 16 MiB of header fields, peak bytes per header byte", "counter",
     ("BM_HeaderFieldsPeakMemory/iterations:1", "peak_per_header_byte"), 4.0),
    ("a passing failure site / a plain check", "ratio",
     ("BM_Check<failureSite>/1", "BM_Check<plainCheck>/1"), 2.0),
    ("an answer of many attributes on one element, per doubling", "doubling",
     ("BM_AnswerOfManyAttributes",), 2.5),
    ("an answer of many namespace declarations, per doubling", "doubling",
     ("BM_AnswerOfManyDeclarations",), 2.5),
    ("an answer of many elements of 60 attributes each, per doubling", "doubling",
     ("BM_AnswerOfManyElementsWithAttributes",), 2.5),
    ("cookie lines after lines that the runtime reads as none, per doubling", "doubling",
     ("BM_CookieLinesAfterLinesReadOtherwise",), 2.5),
    ("a kept-alive call / a bare exchange", "counter",
     ("BM_KeptAliveCallAgainstBareExchange", "call_per_bare"), 2.0),
    ("live heap growth over 10,000 calls with faults, bytes", "counter",
     ("BM_LiveHeapOverCallsWithFaults/iterations:1", "heap_growth_bytes"), 10000.0),
    ("copy a key / read it again", "ratio", ("BM_CopyKey", "BM_ImportKey"), 0.1),
    ("a passphrase of the largest count / the bare hashing", "ratio",
     ("BM_PassphraseOfTheLargestCount", "BM_HashOfTheLargestCount"), 1.25),
    ("decode after meeting 1,000 keys / in a fresh context", "ratio",
     ("BM_DecodeAfterMeeting1000Keys", "BM_DecodeInFreshContext"), 1.0),
    ("2,000 sections of a stranger after meeting 1,000 keys / fresh", "ratio",
     ("BM_StrangersSectionsAfterMeeting1000Keys", "BM_StrangersSectionsInFreshContext"), 1.1),
    ("reading a key of many user IDs, per doubling", "doubling", ("BM_ImportKeyOfManyUserIDs",), 2.5),
    ("copying a key of many user IDs, per doubling", "doubling", ("BM_CopyKeyOfManyUserIDs",), 2.5),
    ("the primary user ID of a key of many, per doubling", "doubling",
     ("BM_PrimaryUserIDOfManyUserIDs",), 2.5),
    ("encrypt 64 MiB to a MAK: client / RNP alone", "ratio",
     ("BM_EncodeData/iterations:5", "BM_RNPAlone/iterations:5"), 1.25),
    ("encrypt 64 MiB to a MAK: client / gpg -z0, on the clock", "clock",
     ("BM_EncodeData/iterations:5", "BM_GpgNoCompression/iterations:5"), 0.75),
    ("peak memory of that encode, per byte of input", "counter",
     ("BM_EncodeDataPeakMemory/iterations:1", "peak_per_input"), 3.0),
    ("decrypt those 64 MiB: client / gpg --decrypt, on the clock", "clock",
     ("BM_DecodeData/iterations:5", "BM_GpgDecrypt/iterations:5"), 0.75),
    ("peak memory of that decode, per byte of input", "counter",
     ("BM_DecodeDataPeakMemory/iterations:1", "peak_per_input"), 3.0),
    ("encrypt 64 MiB: client / bare OpenSSL (RSA, AES-256-CFB, SHA-1)", "clock",
     ("BM_EncodeData/iterations:5", "BM_OpenSSLEncryptWork/iterations:5"), None),
    ("decrypt 64 MiB: client / bare OpenSSL (RSA, AES-256-CFB, SHA-1)", "clock",
     ("BM_DecodeData/iterations:5", "BM_OpenSSLDecryptWork/iterations:5"), None),
    ("sign and encrypt a 4 KiB mail: client / gpg, on the clock", "clock",
     ("BM_ProtectMail/real_time", "BM_GpgProtectMail/real_time"), 0.3),
    ("decode that mail: client / gpg, on the clock", "clock",
     ("BM_OpenMail/real_time", "BM_GpgOpenMail/real_time"), 0.3),
    ("sign and encrypt a mail: client / bare OpenSSL (RSA sign and encrypt, CFB, SHA-1)", "clock",
     ("BM_ProtectMail/real_time", "BM_OpenSSLProtectWork/real_time"), None),
    ("decode that mail: client / bare OpenSSL (RSA decrypt and verify, CFB, SHA-1)", "clock",
     ("BM_OpenMail/real_time", "BM_OpenSSLOpenWork/real_time"), None),
]

SECONDS_PER_UNIT = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
# Where the results keep every repetition of each benchmark, by name.
SAMPLES = "<samples>"


def growthFilter():
    """A --benchmark_filter that picks the benchmark families of the growth rows."""
    families = [arguments[0] for _, kind, arguments, _ in TARGETS if kind == "doubling"]
    return "^(" + "|".join(families) + ")/"


def sReadResults(paths):
    """Every plain measurement of every file, by name (the mean when repeated), and every single
    repetition of each, by name, under the key SAMPLES."""
    runs = {}
    samples = {}
    for path in paths:
        with open(path, encoding="utf-8") as file:
            for run in json.load(file)["benchmarks"]:
                if run.get("error_occurred") or "cpu_time" not in run:
                    continue
                name = run.get("run_name", run["name"])
                if run.get("run_type") == "aggregate":
                    if run.get("aggregate_name") == "mean":
                        runs[name] = run
                    continue
                samples.setdefault(name, []).append(sSeconds(run))
                runs.setdefault(name, run)
    runs[SAMPLES] = samples
    return runs


def sSeconds(run):
    return run["cpu_time"] * SECONDS_PER_UNIT[run.get("time_unit", "ns")]


def sRatio(runs, measured, reference):
    return sSeconds(runs[measured]) / sSeconds(runs[reference])


def sClockRatio(runs, measured, reference):
    return runs[measured]["real_time"] / runs[reference]["real_time"] * (
        SECONDS_PER_UNIT[runs[measured].get("time_unit", "ns")]
        / SECONDS_PER_UNIT[runs[reference].get("time_unit", "ns")])


def sCounter(runs, name, counter):
    return runs[name][counter]


def sDoubling(runs, family):
    """The growth of the time per doubling of the size, fitted over every size of a family.

    Each size counts with the least time of all its repetitions (in all result files), which other
    load on the machine can only make longer; a straight line through the logarithms of time and
    size, fitted by least squares over all sizes, gives the exponent of the growth, and the
    growth per doubling is 2 to that power. One disturbed pair of sizes thus moves the verdict
    little, where the largest growth between two neighbours followed every disturbance."""
    samples = runs[SAMPLES]
    points = sorted((int(name.split("/")[1]), min(times)) for name, times in samples.items()
                    if name.startswith(family + "/") and name.split("/")[1].isdigit())
    if len(points) < 2:
        raise KeyError(family)
    xs = [math.log2(size) for size, _ in points]
    ys = [math.log2(seconds) for _, seconds in points]
    meanX = sum(xs) / len(xs)
    meanY = sum(ys) / len(ys)
    spread = sum((x - meanX) ** 2 for x in xs)
    slope = sum((x - meanX) * (y - meanY) for x, y in zip(xs, ys)) / spread
    return 2 ** slope


MEASURES = {"ratio": sRatio, "clock": sClockRatio, "counter": sCounter, "doubling": sDoubling}


def main(paths):
    runs = sReadResults(paths)
    met = measured = 0
    print(f"\n{'measured':>12}  {'target':>10}  verdict   what")
    for what, kind, arguments, limit in TARGETS:
        try:
            value = MEASURES[kind](runs, *arguments)
        except (KeyError, ZeroDivisionError):
            bound = '-' if limit is None else '<= ' + format(limit, 'g')
            print(f"{'-':>12}  {bound:>10}  not run   {what}")
            continue
        if limit is None:
            print(f"{value:>12.4g}  {'-':>10}  {'reported':<8}  {what}")
            continue
        measured += 1
        verdict = "met" if value <= limit else "MISSED"
        met += value <= limit
        print(f"{value:>12.4g}  {'<= ' + format(limit, 'g'):>10}  {verdict:<8}  {what}")
    targets = sum(limit is not None for *_, limit in TARGETS)
    print(f"\n{met} of {measured} measured targets met, {targets - measured} not run.")


if __name__ == "__main__":
    if sys.argv[1:] == ["--growth-filter"]:
        print(growthFilter())
    else:
        main(sys.argv[1:])
