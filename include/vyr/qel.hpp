// The C++ interface of the key service client, in namespace VYR::qel. Failures are the public
// exceptions of this interface; objects that a call returns belong to the caller.

#pragma once

#include <vyr/qel/base.hpp>
#include <vyr/qel/certificates.hpp>
#include <vyr/qel/connection.hpp>
#include <vyr/qel/kms.hpp>
#include <vyr/qel/lists.hpp>
#include <vyr/qel/mak.hpp>
#include <vyr/sdk.h>
