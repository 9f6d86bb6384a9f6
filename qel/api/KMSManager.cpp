// The public KMS manager over the core's.

#include "qel/internal/KMSManager.h"
#include "qel/api/Translate.h"

#include <vyr/qel/kms.hpp>

namespace VYR::qel {

// Key management requests go to the core manager through api::translated, with text converted by
// api::textIn and wrapper arguments reduced to their core objects by getImpl(). Core objects that
// come back are wrapped by api::owned and returned as raw pointers, of which the manager keeps no
// record. The core manager is built first, from the connection's core object; if that throws,
// construction fails and the destructor does not run.
KMSManager::KMSManager(const Connection& connection)
    : impl(api::translated([&] { return new internal::KMSManager(*connection.getImpl()); }))
{}

// impl was made by the constructor and belongs to this object, so there is no owns flag to test.
KMSManager::~KMSManager()
{
    delete impl;
}

// The returned MAK is not stored here, so destroying the manager does not delete it; the caller
// has to keep hold of the pointer.
MAK* KMSManager::createMAK(const char* name)
{
    return api::translated([&] { return api::owned<MAK>(impl->createMAK(api::textIn(name))); });
}

MAK* KMSManager::createMAK(const unsigned short* name)
{
    return api::translated([&] { return api::owned<MAK>(impl->createMAK(api::textIn(name))); });
}

// Size and algorithm go to the core as given. Whether they suit each other is not checked at this
// level.
MAK* KMSManager::createMAKCustom(const char* name, unsigned long size,
                                 VYRPublicKeyAlgorithm_ algorithm)
{
    return api::translated(
        [&] { return api::owned<MAK>(impl->createMAKCustom(api::textIn(name), size, algorithm)); });
}

MAK* KMSManager::createMAKCustom(const unsigned short* name, unsigned long size,
                                 VYRPublicKeyAlgorithm_ algorithm)
{
    return api::translated(
        [&] { return api::owned<MAK>(impl->createMAKCustom(api::textIn(name), size, algorithm)); });
}

// The key handle passes straight through, with no copy or extra reference taken here.
MAK* KMSManager::importMAK(const char* name, VYRKeyDBObj* key)
{
    return api::translated(
        [&] { return api::owned<MAK>(impl->importMAK(api::textIn(name), key)); });
}

MAK* KMSManager::importMAK(const unsigned short* name, VYRKeyDBObj* key)
{
    return api::translated(
        [&] { return api::owned<MAK>(impl->importMAK(api::textIn(name), key)); });
}

// Yields a MAK, unlike MAK::requestCertificate, which works on an existing one and returns
// nothing.
MAK* KMSManager::requestCertificate(const char* request)
{
    return api::translated(
        [&] { return api::owned<MAK>(impl->requestCertificate(api::textIn(request))); });
}

MAK* KMSManager::requestCertificate(const unsigned short* request)
{
    return api::translated(
        [&] { return api::owned<MAK>(impl->requestCertificate(api::textIn(request))); });
}

MSD* KMSManager::createMSD(const char* name, const MAK& mak)
{
    return api::translated(
        [&] { return api::owned<MSD>(impl->createMSD(api::textIn(name), *mak.getImpl())); });
}

MSD* KMSManager::createMSD(const unsigned short* name, const MAK& mak)
{
    return api::translated(
        [&] { return api::owned<MSD>(impl->createMSD(api::textIn(name), *mak.getImpl())); });
}

// bytes and size travel as a pair without a check here, so size must not exceed the buffer behind
// bytes.
MSD* KMSManager::importMSD(const char* name, const MAK& mak, const unsigned char* bytes,
                           unsigned long size)
{
    return api::translated([&] {
        return api::owned<MSD>(impl->importMSD(api::textIn(name), *mak.getImpl(), bytes, size));
    });
}

MSD* KMSManager::importMSD(const unsigned short* name, const MAK& mak, const unsigned char* bytes,
                           unsigned long size)
{
    return api::translated([&] {
        return api::owned<MSD>(impl->importMSD(api::textIn(name), *mak.getImpl(), bytes, size));
    });
}

MEKSeries* KMSManager::createMEKSeries(const char* name, const MAK& mak)
{
    return api::translated([&] {
        return api::owned<MEKSeries>(impl->createMEKSeries(api::textIn(name), *mak.getImpl()));
    });
}

MEKSeries* KMSManager::createMEKSeries(const unsigned short* name, const MAK& mak)
{
    return api::translated([&] {
        return api::owned<MEKSeries>(impl->createMEKSeries(api::textIn(name), *mak.getImpl()));
    });
}

VerificationResult* KMSManager::verifyCertificate(VYRKeyDBObj* key)
{
    return api::translated(
        [&] { return api::owned<VerificationResult>(impl->verifyCertificate(key)); });
}

// The output is a separate EncodeResult. encodeMSD instead gives the core the MSD itself and
// returns nothing.
EncodeResult* KMSManager::encodeData(const EncodeOptions& options, const unsigned char* data,
                                     unsigned long size)
{
    return api::translated(
        [&] { return api::owned<EncodeResult>(impl->encodeData(*options.getImpl(), data, size)); });
}

DecodeResult* KMSManager::decodeData(const DecodeOptions& options, const unsigned char* data,
                                     unsigned long size)
{
    return api::translated(
        [&] { return api::owned<DecodeResult>(impl->decodeData(*options.getImpl(), data, size)); });
}

// With no return value, a failure can reach the caller only as an exception.
void KMSManager::encodeMSD(const EncodeOptions& options, const MSD& msd)
{
    api::translated([&] { impl->encodeMSD(*options.getImpl(), *msd.getImpl()); });
}

void KMSManager::decodeMSD(const DecodeOptions& options, const MSD& msd)
{
    api::translated([&] { impl->decodeMSD(*options.getImpl(), *msd.getImpl()); });
}

} // namespace VYR::qel
