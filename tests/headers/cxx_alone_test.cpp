// The C++ interface's umbrella, on its own, declares what its members return and take: the named
// values of decoding and of key usages, and the core object behind every iterator.

#include <vyr/qel.hpp>

#include <gtest/gtest.h>

namespace {

template <class Iterator>
concept LendsItsCore = requires(const Iterator& iterator)
{
    iterator.getImpl();
};

TEST(PublicCxxHeader, DeclaresTheValuesAndCoresOfItsMembers)
{
    static_assert(kVYRqelDecryptionStatus_Failed == 2);
    static_assert(kVYRqelSignatureStatus_KeyNotFound == 2);
    static_assert(kVYRqelKeyUsage_EncryptAndSign == 15);
    static_assert(kVYRqelEncodeMAKSelector_Usage == 2);

    using namespace VYR::qel;
    static_assert(LendsItsCore<StringList::StringListIterator>);
    static_assert(LendsItsCore<KeyIDList::KeyIDListIterator>);
    static_assert(LendsItsCore<AttributeValueList::AttributeValueListIterator>);
    static_assert(LendsItsCore<MAKList::MAKListIterator>);
    static_assert(LendsItsCore<CertificateRequestList::CertificateRequestListIterator>);
    static_assert(LendsItsCore<MAKSearchResult::MAKSearchResultIterator>);
}

} // namespace
