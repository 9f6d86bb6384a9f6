// The public encode and decode options and results over the core's.

#include "qel/api/Walk.h"
#include "qel/internal/DecodeOptions.h"
#include "qel/internal/DecodeResult.h"
#include "qel/internal/EncodeOptions.h"
#include "qel/internal/EncodeResult.h"
#include "qel/internal/MEKSeries.h"

#include <vyr/qel/coding.hpp>

namespace VYR::qel {

namespace {

using EncodeWalk = api::Walk<EncodeResult::EncodeEntry, internal::EncodeResultIterator>;
using DecodeWalk = api::Walk<DecodeResult::DecodeEntry, internal::DecodeResultIterator>;

/// As api::viewOf, for a core object that may be absent: then no view is made, null is returned
/// and the next call asks again.
template <class View, class Peek>
View* sViewIfAny(View*& slot, Peek&& peek)
{
    return api::translated([&]() -> View* {
        if (!slot) {
            auto* core = peek();
            if (!core)
                return nullptr;
            slot = new View(core, false);
        }
        return slot;
    });
}

} // namespace

EncodeOptions::EncodeOptions() : impl(api::translated([] { return new internal::EncodeOptions(); }))
{}

EncodeOptions::~EncodeOptions()
{
    delete impl;
}

void EncodeOptions::setHashAlgorithm(VYRHashAlgorithm_ hash)
{
    api::translated([&] { impl->setHashAlgorithm(hash); });
}

void EncodeOptions::setCipherAlgorithm(VYRCipherAlgorithm_ cipher)
{
    api::translated([&] { impl->setCipherAlgorithm(cipher); });
}

void EncodeOptions::setDetachedSignature(bool detached)
{
    api::translated([&] { impl->setDetachedSignature(detached); });
}

void EncodeOptions::setEncodeOutputFormat(EncodeOutputFormat format)
{
    api::translated([&] { impl->setEncodeOutputFormat(format); });
}

void EncodeOptions::setSignatureCreationMAK(const MAK& mak)
{
    api::translated([&] { impl->setSignatureCreationMAK(*mak.getImpl()); });
}

void EncodeOptions::setSignatureCreationMAKSubKey(const MAK& mak, const VYRKeyID& keyID)
{
    api::translated([&] { impl->setSignatureCreationMAKSubKey(*mak.getImpl(), keyID); });
}

void EncodeOptions::setSignatureCreationMAKUsage(const MAK& mak, unsigned int usage)
{
    api::translated([&] { impl->setSignatureCreationMAKUsage(*mak.getImpl(), usage); });
}

void EncodeOptions::setSignatureCreationMAKCustomUsage(const MAK& mak, const char* usage)
{
    api::translated(
        [&] { impl->setSignatureCreationMAKCustomUsage(*mak.getImpl(), api::textIn(usage)); });
}

void EncodeOptions::setSignatureCreationMAKCustomUsage(const MAK& mak, const unsigned short* usage)
{
    api::translated(
        [&] { impl->setSignatureCreationMAKCustomUsage(*mak.getImpl(), api::textIn(usage)); });
}

void EncodeOptions::setEncryptionMEK(const MEK& mek)
{
    api::translated([&] { impl->setEncryptionMEK(*mek.getImpl()); });
}

void EncodeOptions::addEncryptionMAK(const MAK& mak)
{
    api::translated([&] { impl->addEncryptionMAK(*mak.getImpl()); });
}

void EncodeOptions::addEncryptionMAKSubKey(const MAK& mak, const VYRKeyID& keyID)
{
    api::translated([&] { impl->addEncryptionMAKSubKey(*mak.getImpl(), keyID); });
}

void EncodeOptions::addEncryptionMAKUsage(const MAK& mak, unsigned int usage)
{
    api::translated([&] { impl->addEncryptionMAKUsage(*mak.getImpl(), usage); });
}

void EncodeOptions::addEncryptionMAKCustomUsage(const MAK& mak, const char* usage)
{
    api::translated([&] { impl->addEncryptionMAKCustomUsage(*mak.getImpl(), api::textIn(usage)); });
}

void EncodeOptions::addEncryptionMAKCustomUsage(const MAK& mak, const unsigned short* usage)
{
    api::translated([&] { impl->addEncryptionMAKCustomUsage(*mak.getImpl(), api::textIn(usage)); });
}

DecodeOptions::DecodeOptions() : impl(api::translated([] { return new internal::DecodeOptions(); }))
{}

DecodeOptions::~DecodeOptions()
{
    delete impl;
}

void DecodeOptions::setDecryptOnServer(bool onServer)
{
    api::translated([&] { impl->setDecryptOnServer(onServer); });
}

void DecodeOptions::setPassthroughIfUnrecognized(bool pass)
{
    api::translated([&] { impl->setPassthroughIfUnrecognized(pass); });
}

void DecodeOptions::setAnnotationType(AnnotationType type)
{
    api::translated([&] { impl->setAnnotationType(type); });
}

void DecodeOptions::setDecodeInputFormat(DecodeInputFormat format)
{
    api::translated([&] { impl->setDecodeInputFormat(format); });
}

void DecodeOptions::setDetachedSignatureData(const unsigned char* bytes, unsigned long size)
{
    api::translated([&] { impl->setDetachedSignatureData(bytes, size); });
}

void DecodeOptions::addSignatureVerificationMAK(const MAK& mak)
{
    api::translated([&] { impl->addSignatureVerificationMAK(*mak.getImpl()); });
}

void DecodeOptions::setDecryptionMEK(const MEK& mek)
{
    api::translated([&] { impl->setDecryptionMEK(*mek.getImpl()); });
}

void DecodeOptions::addDecryptionMAK(const MAK& mak)
{
    api::translated([&] { impl->addDecryptionMAK(*mak.getImpl()); });
}

EncodeResult::EncodeEntry::~EncodeEntry()
{
    delete data;
    delete recipientMAKs;
    delete recipients;
    delete signatureMAK;
}

Data* EncodeResult::EncodeEntry::peekData()
{
    return api::viewOf(data, [&] { return impl->peekData(); });
}

int EncodeResult::EncodeEntry::getStatus()
{
    return api::translated([&] { return impl->getStatus(); });
}

bool EncodeResult::EncodeEntry::wasEncrypted()
{
    return api::translated([&] { return impl->wasEncrypted(); });
}

bool EncodeResult::EncodeEntry::wasSigned()
{
    return api::translated([&] { return impl->wasSigned(); });
}

int EncodeResult::EncodeEntry::getEncodingFormat()
{
    return api::translated([&] { return impl->getEncodingFormat(); });
}

MAKList* EncodeResult::EncodeEntry::peekRecipientMAKList()
{
    return api::viewOf(recipientMAKs, [&] { return impl->peekRecipientMAKList(); });
}

StringList* EncodeResult::EncodeEntry::peekRecipientList()
{
    return api::viewOf(recipients, [&] { return impl->peekRecipientList(); });
}

MAK* EncodeResult::EncodeEntry::peekSignatureMAK()
{
    return api::viewOf(signatureMAK, [&] { return impl->peekSignatureMAK(); });
}

EncodeResult::EncodeResultIterator::EncodeResultIterator(const EncodeResult& result)
    : impl(api::iteratorOver<internal::EncodeResultIterator>(result))
{}

EncodeResult::EncodeResultIterator::~EncodeResultIterator()
{
    delete impl;
}

bool EncodeResult::EncodeResultIterator::hasNext()
{
    return EncodeWalk::hasNext(impl);
}

bool EncodeResult::EncodeResultIterator::hasPrevious()
{
    return EncodeWalk::hasPrevious(impl);
}

EncodeResult::EncodeEntry* EncodeResult::EncodeResultIterator::next()
{
    return EncodeWalk::next(impl);
}

EncodeResult::EncodeEntry* EncodeResult::EncodeResultIterator::previous()
{
    return EncodeWalk::previous(impl);
}

EncodeResult::~EncodeResult()
{
    if (owns)
        delete impl;
}

DecodeResult::DecodeEntry::~DecodeEntry()
{
    delete data;
    delete decryptionMAK;
    delete decryptionMEK;
    delete verificationMAK;
    delete encryptedKeyIDs;
}

Data* DecodeResult::DecodeEntry::peekData()
{
    return api::viewOf(data, [&] { return impl->peekData(); });
}

bool DecodeResult::DecodeEntry::wasEncrypted()
{
    return api::translated([&] { return impl->wasEncrypted(); });
}

bool DecodeResult::DecodeEntry::wasSymmetricEncrypted()
{
    return api::translated([&] { return impl->wasSymmetricEncrypted(); });
}

bool DecodeResult::DecodeEntry::wasSigned()
{
    return api::translated([&] { return impl->wasSigned(); });
}

KeyIDList* DecodeResult::DecodeEntry::peekEncryptedKeyIDs()
{
    return api::viewOf(encryptedKeyIDs, [&] { return impl->peekEncryptedKeyIDs(); });
}

int DecodeResult::DecodeEntry::getDecryptionStatus()
{
    return api::translated([&] { return impl->getDecryptionStatus(); });
}

VYRCipherAlgorithm_ DecodeResult::DecodeEntry::getEncryptionCipherAlgorithm()
{
    return api::translated([&] { return impl->getEncryptionCipherAlgorithm(); });
}

String DecodeResult::DecodeEntry::getSuggestedOutputFilename()
{
    return api::translated([&] { return api::textOut(impl->getSuggestedOutputFilename()); });
}

const VYRKeyID& DecodeResult::DecodeEntry::getDecryptionKeyID()
{
    return api::translated([&]() -> const VYRKeyID& { return impl->getDecryptionKeyID(); });
}

const VYRKeyID& DecodeResult::DecodeEntry::getDecryptionSubkeyID()
{
    return api::translated([&]() -> const VYRKeyID& { return impl->getDecryptionSubkeyID(); });
}

MAK* DecodeResult::DecodeEntry::peekDecryptionMAK()
{
    return sViewIfAny(decryptionMAK, [&] { return impl->peekDecryptionMAK(); });
}

MEK* DecodeResult::DecodeEntry::peekDecryptionMEK()
{
    return api::viewOf(decryptionMEK, [&] { return impl->peekDecryptionMEK(); });
}

int DecodeResult::DecodeEntry::getSignatureVerificationStatus()
{
    return api::translated([&] { return impl->getSignatureVerificationStatus(); });
}

VYRHashAlgorithm_ DecodeResult::DecodeEntry::getSignatureHashAlgorithm()
{
    return api::translated([&] { return impl->getSignatureHashAlgorithm(); });
}

int32_t DecodeResult::DecodeEntry::getSignatureCreationTime()
{
    return api::translated([&] { return static_cast<int32_t>(impl->getSignatureCreationTime()); });
}

const VYRKeyID& DecodeResult::DecodeEntry::getSignatureVerificationKeyID()
{
    return api::translated(
        [&]() -> const VYRKeyID& { return impl->getSignatureVerificationKeyID(); });
}

const VYRKeyID& DecodeResult::DecodeEntry::getSignatureVerificationSubkeyID()
{
    return api::translated(
        [&]() -> const VYRKeyID& { return impl->getSignatureVerificationSubkeyID(); });
}

MAK* DecodeResult::DecodeEntry::peekSignatureVerificationMAK()
{
    return sViewIfAny(verificationMAK, [&] { return impl->peekSignatureVerificationMAK(); });
}

DecodeResult::DecodeResultIterator::DecodeResultIterator(const DecodeResult& result)
    : impl(api::iteratorOver<internal::DecodeResultIterator>(result))
{}

DecodeResult::DecodeResultIterator::~DecodeResultIterator()
{
    delete impl;
}

bool DecodeResult::DecodeResultIterator::hasNext()
{
    return DecodeWalk::hasNext(impl);
}

bool DecodeResult::DecodeResultIterator::hasPrevious()
{
    return DecodeWalk::hasPrevious(impl);
}

DecodeResult::DecodeEntry* DecodeResult::DecodeResultIterator::next()
{
    return DecodeWalk::next(impl);
}

DecodeResult::DecodeEntry* DecodeResult::DecodeResultIterator::previous()
{
    return DecodeWalk::previous(impl);
}

DecodeResult::~DecodeResult()
{
    if (owns)
        delete impl;
}

} // namespace VYR::qel
