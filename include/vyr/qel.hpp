// The C++ interface of the key service client, in namespace VYR::qel. Failures are the public
// exceptions of this interface; objects that a call returns belong to the caller.

#pragma once

#include <vyr/qel/base.hpp>
#include <vyr/qel/certificates.hpp>
#include <vyr/qel/coding.hpp>
#include <vyr/qel/connection.hpp>
#include <vyr/qel/consumers.hpp>
#include <vyr/qel/filters.hpp>
#include <vyr/qel/kms.hpp>
#include <vyr/qel/lists.hpp>
#include <vyr/qel/mak.hpp>
#include <vyr/qel/mek.hpp>
#include <vyr/qel/mekseries.hpp>
#include <vyr/qel/msd.hpp>
#include <vyr/qel/searches.hpp>
#include <vyr/sdk.h>
