// The public KMS manager over the core's.

#include "qel/internal/KMSManager.h"
#include "qel/api/Translate.h"

#include <vyr/qel/kms.hpp>

namespace VYR::qel {

KMSManager::KMSManager(const Connection& connection)
    : impl(api::translated([&] { return new internal::KMSManager(*connection.getImpl()); }))
{}

KMSManager::~KMSManager()
{
    delete impl;
}

MAK* KMSManager::createMAK(const char* name)
{
    return api::translated([&] { return api::owned<MAK>(impl->createMAK(api::textIn(name))); });
}

MAK* KMSManager::createMAK(const unsigned short* name)
{
    return api::translated([&] { return api::owned<MAK>(impl->createMAK(api::textIn(name))); });
}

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

VerificationResult* KMSManager::verifyCertificate(VYRKeyDBObj* key)
{
    return api::translated(
        [&] { return api::owned<VerificationResult>(impl->verifyCertificate(key)); });
}

} // namespace VYR::qel
