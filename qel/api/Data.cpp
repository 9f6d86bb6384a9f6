// The public byte buffer over the core's Data.

#include "qel/internal/Data.h"

#include <vyr/qel/base.hpp>

namespace VYR::qel {

Data::~Data()
{
    if (owns)
        delete impl;
}

uint32_t Data::getSize() const
{
    return static_cast<uint32_t>(impl->getSize());
}

const unsigned char* Data::peekData() const
{
    return impl->peekData();
}

} // namespace VYR::qel
