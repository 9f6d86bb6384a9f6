// Cases that the C and the C++ interface must answer alike, for the tests of both to run.

#pragma once

#include <vyr/sdk/errors.h>

#include <cstdint>

namespace VYR::test::faces {

/// A server fault's detail, and the code that either interface reports for it.
struct FaultCase {
    int32_t detail;
    int32_t code;
};

inline constexpr FaultCase kServerFaults[] = {
    {kVYRError_ItemNotFound, kVYRError_ItemNotFound},
    {kVYRError_BadPassphrase, kVYRError_BadPassphrase},
    {0, kVYRError_ServerRequestFailed}, // a detail of 0 would read as success
};

/// Public-key algorithms that a custom MAK is refused with kVYRError_UnsupportedAlgorithm for,
/// before anything is sent.
inline constexpr int kRefusedAlgorithms[] = {-1, 18, 19, 0x7FFFFFFF};

/// The in-place steps on an MSD that holds a document, in the order both interfaces take them,
/// with the code of each. After a refused step the MSD holds what it held before.
enum class MSDStep {
    SignDetached, ///< a detached signature cannot stand in place of the data
    Seal,         ///< encrypt to the MAK
    Open,         ///< decrypt with the MAK: the document again
    OpenPlain,    ///< neither encrypted nor signed: refused
};

struct MSDCase {
    MSDStep step;
    int32_t code;
};

inline constexpr MSDCase kMSDSteps[] = {
    {MSDStep::SignDetached, kVYRError_BadParams},
    {MSDStep::Seal, 0},
    {MSDStep::Open, 0},
    {MSDStep::OpenPlain, kVYRError_CorruptData},
};

} // namespace VYR::test::faces
